#include "leftjournals.h"

#include "journalfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <tuple>
#include <unistd.h>

using namespace journalfile;

namespace {

// A journal of a full day's logging is a few megabytes; anything far beyond
// that is no journal of ours.
constexpr qint64 kLargestJournal = 512ll * 1024 * 1024;

// Whether a lock that could not be taken was left by a run that has ended: its
// process is gone from this machine. Clearing such a lock writes a file, which
// fails on a full disk, and Qt then reports the lock as held, as for a run that
// goes on.
bool leftByEndedRun(const QLockFile &lock)
{
#ifdef Q_OS_UNIX
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    if (host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    return false;
#endif
}

// A journal's damaged lines in a few words: the first of them, and how many more.
QString describeDamage(const std::vector<std::string> &damage)
{
    constexpr std::size_t kShown = 3;
    QStringList lines;
    for (std::size_t i = 0; i < damage.size() && i < kShown; ++i)
        lines << QString::fromStdString(damage[i]);
    QString text = lines.join(QStringLiteral("; "));
    if (damage.size() > kShown)
        text += QCoreApplication::translate("LiveJournal", "; and %n more", nullptr,
                                            int(damage.size() - kShown));
    return text;
}

bool earlier(const ReadingTime &a, const ReadingTime &b)
{
    return std::tuple(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tuple(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

} // namespace

LeftJournals::LeftJournals(const QString &folder, const QString &ownJournal)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    struct Read {
        Found found;
        journal::Contents contents;
    };
    std::vector<Read> readable;
    const QFileInfoList entries = dir.entryInfoList({QLatin1Char('*') + QLatin1String(kSuffix)},
                                                    QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!ownJournal.isEmpty() && QFileInfo(ownJournal).absoluteFilePath() == path)
            continue;
        std::unique_ptr<QLockFile> lock = lockOf(path);
        if (!lock->tryLock(0)) {
            if (leftByEndedRun(*lock))
                m_unclaimed << path;
            continue; // else its run goes on
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (file.exists())
                keepAside(path, file.errorString());
            continue; // else its run removed it meanwhile
        }
        if (file.size() > kLargestJournal) {
            keepAside(path, QCoreApplication::translate("LiveJournal", "it is too large"));
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            keepAside(path, file.errorString());
            continue;
        }
        file.close();
        journal::Contents contents =
            journal::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        switch (contents.status) {
        case journal::Contents::Status::Damaged:
            keepAside(path, QString::fromStdString(contents.problem));
            continue;
        case journal::Contents::Status::Newer:
            // For that version to offer: left as it is (its lock goes with ours).
            m_newer.push_back({path, contents.version});
            continue;
        case journal::Contents::Status::Ok:
            break;
        }
        const QString damage = describeDamage(contents.damage);
        if (contents.rows.empty()) {
            // Nothing but damage: kept aside. Else its first write was cut short,
            // and no row of it ever showed.
            if (!damage.isEmpty())
                keepAside(path, damage);
            else
                QFile::remove(path);
            continue;
        }
        m_damagedLines += int(contents.damage.size());
        readable.push_back({{path, std::move(lock), damage}, std::move(contents)});
    }

    // Oldest first: the names begin with the moment their run started.
    for (Read &read : readable) {
        for (journal::Row &row : read.contents.rows) {
            const std::optional<ReadingTime> time =
                row.reading && row.reading->takenAt ? row.reading->takenAt : read.contents.started;
            if (time && (!m_first || earlier(*time, *m_first)))
                m_first = time;
            if (time && (!m_last || earlier(*m_last, *time)))
                m_last = time;
            m_rows.push_back(std::move(row));
        }
        m_found.push_back(std::move(read.found));
    }

    // Locks whose journal is gone (a run stopped between the two): stale ones go.
    const QStringList locks = dir.entryList(
        {QLatin1Char('*') + QLatin1String(kSuffix) + QLatin1String(kLockSuffix)}, QDir::Files);
    for (const QString &name : locks) {
        const QString path = dir.absoluteFilePath(name);
        const QString journalPath = path.chopped(int(std::strlen(kLockSuffix)));
        if (QFileInfo::exists(journalPath))
            continue;
        QLockFile stale(path);
        stale.setStaleLockTime(0);
        if (stale.tryLock(0))
            stale.unlock();
    }
}

LeftJournals::~LeftJournals() = default;

bool LeftJournals::rename(const QString &path, QString &keptAs, QString &failure)
{
    QString target = path + QLatin1String(kDamagedSuffix);
    for (int k = 2; QFileInfo::exists(target); ++k)
        target = path + QStringLiteral("-%1").arg(k) + QLatin1String(kDamagedSuffix);
    QFile file(path);
    if (!file.rename(target)) {
        failure = file.errorString();
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    keptAs = target;
    return true;
}

void LeftJournals::keepAside(const QString &path, const QString &problem)
{
    QString keptAs, failure;
    if (rename(path, keptAs, failure)) {
        m_damaged.push_back({keptAs, problem});
        return;
    }
    m_damaged.push_back(
        {path, QCoreApplication::translate("LiveJournal", "%1; it cannot be renamed: %2")
                   .arg(problem, failure)});
}

QStringList LeftJournals::paths() const
{
    QStringList paths;
    for (const Found &found : m_found)
        paths << found.path;
    return paths;
}

QStringList LeftJournals::remove()
{
    QStringList failed;
    for (Found &found : m_found) {
        // What could not be read of it stays on the disk.
        if (!found.damage.isEmpty()) {
            QString keptAs, failure;
            if (rename(found.path, keptAs, failure))
                m_keptAside.push_back({keptAs, found.damage});
            else
                failed << QStringLiteral("%1: %2").arg(found.path, failure);
            found.lock.reset();
            continue;
        }
        QFile file(found.path);
        if (!file.remove())
            failed << QStringLiteral("%1: %2").arg(found.path, file.errorString());
        found.lock.reset();
    }
    if (!m_found.empty())
        syncFolder(QFileInfo(m_found.front().path).absolutePath());
    m_found.clear();
    return failed;
}
