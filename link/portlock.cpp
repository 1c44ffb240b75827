/*
 * Finds the live program that holds a serial device by reading the lock files kept for ports, and
 * can add a lock under the device's real name. portHolder widens its search step by step: the lock
 * by the given name, the lock by the name a link leads to, then a scan of the port locks for a
 * process that has the device open. DeviceLock builds its path with the same portLockFilePath, so
 * both agree on where a lock lies.
 */
#include "portlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

// The folders QSerialPort looks at for its locks, in its order.
const QStringList &lockFolders()
{
    static const QStringList folders = {QStringLiteral("/var/lock"),
                                        QStringLiteral("/etc/locks"),
                                        QStringLiteral("/var/spool/locks"),
                                        QStringLiteral("/var/spool/uucp"),
                                        QStringLiteral("/tmp"),
                                        QStringLiteral("/var/tmp"),
                                        QStringLiteral("/var/lock/lockdev"),
                                        QStringLiteral("/run/lock")};
    return folders;
}

std::optional<PortHolder> holderOfLock(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return std::nullopt;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host, application;
    // A pid of zero or less must stop here, since kill would take it for a process group.
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    PortHolder holder{pid, application.toStdString(), host.toStdString(), false};
    holder.otherHost = !host.isEmpty() && host != QSysInfo::machineHostName();
    // A lock left by a process that has ended holds nothing (QSerialPort takes
    // such a lock over); on another host there is no telling.
    if (!holder.otherHost && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;
    return holder;
}

// A program that opened the device under yet another name holds a lock by that
// name: the live holders of every port lock, and whether one has the device open.
std::optional<PortHolder> holderWithDeviceOpen(const QString &own)
{
#ifdef Q_OS_LINUX
    for (const QString &folder : lockFolders()) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("LCK..*")}, QDir::Files)) {
            const auto holder = holderOfLock(dir.filePath(name));
            // A pid from another host means nothing in this machine's /proc.
            if (!holder || holder->otherHost || holder->pid == ::getpid())
                continue;
            // Where this user may not read the process's fd folder the list comes back empty, and
            // that holder is passed over.
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(holder->pid));
            for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
                if (QFileInfo(fds.filePath(fd)).symLinkTarget() == own)
                    return holder;
        }
    }
#else
    (void)own;
#endif
    return std::nullopt;
}

} // namespace

QString portLockFilePath(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    // Done before the prefix goes on, whose slash must stay: /dev/serial/by-id/x becomes
    // /LCK..serial_by-id_x.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString &folder : lockFolders()) {
        const QFileInfo info(folder);
        // A lock already there is found even in a folder that cannot be written; a new one needs
        // write access.
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    // Callers take an empty path as no lock.
    return {};
}

std::optional<PortHolder> portHolder(const QString &device)
{
    if (auto holder = holderOfLock(portLockFilePath(device)))
        return holder;
    // Resolves links; empty when the device does not exist.
    const QString own = QFileInfo(device).canonicalFilePath();
    if (own.isEmpty())
        return std::nullopt;
    if (own != device)
        if (auto holder = holderOfLock(portLockFilePath(own)))
            return holder;
    return holderWithDeviceOpen(own);
}

std::string holderText(const PortHolder &holder)
{
    std::string text =
        (holder.application.empty() ? std::string("a program") : holder.application) + " (pid " +
        std::to_string(holder.pid) + ")";
    if (holder.otherHost)
        text += " on host " + holder.host;
    return text;
}

DeviceLock::DeviceLock(const QString &device)
{
    const QString own = QFileInfo(device).canonicalFilePath();
    if (!own.isEmpty() && own != device) {
        const QString path = portLockFilePath(own);
        if (!path.isEmpty())
            m_lock = std::make_unique<QLockFile>(path);
    }
}

// Defined here, where QLockFile is a complete type; destroying it releases a lock it holds.
DeviceLock::~DeviceLock() = default;

bool DeviceLock::lock()
{
    // Zero means no waiting: a lock held elsewhere fails at once.
    return !m_lock || m_lock->tryLock(0);
}
