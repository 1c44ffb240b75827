#include "safefilewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;
// Room left in a file name for the temporary file's suffix.
constexpr qsizetype kMaxBaseName = 240;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The end of a chain of links: the path and, when something is there, what it is.
struct LinkEnd {
    QByteArray path;
    bool exists = false;
    struct stat status {};
    int error = 0; // a link that cannot be followed
};

LinkEnd followLinks(QByteArray path)
{
    LinkEnd end;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.constData(), &end.status) != 0) {
            // Nothing there: the file is made at this path (a missing folder fails then).
            if (errno != ENOENT)
                end.error = errno;
            end.path = path;
            return end;
        }
        if (!S_ISLNK(end.status.st_mode)) {
            end.path = path;
            end.exists = true;
            return end;
        }
        if (hops == kMaxLinks) {
            end.error = ELOOP;
            return end;
        }
        std::array<char, 4096> buffer{};
        const ssize_t length = ::readlink(path.constData(), buffer.data(), buffer.size());
        if (length < 0 || std::size_t(length) >= buffer.size()) {
            end.error = length < 0 ? errno : ENAMETOOLONG;
            return end;
        }
        const QByteArray target(buffer.data(), length);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
}

QByteArray randomSuffix()
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, 'x');
    for (char &c : suffix)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return suffix;
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString &fileName) : m_fileName(fileName), m_target(fileName)
{
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

QString SafeFileWriter::notRegularFileText()
{
    return QCoreApplication::translate("SafeFileWriter", "It is not a regular file.");
}

QString SafeFileWriter::earlierFileText(bool writtenInPlace)
{
    return writtenInPlace
               ? QCoreApplication::translate("SafeFileWriter",
                                             "The file was being written in place, as its "
                                             "folder takes no new files, so it may now be "
                                             "incomplete.")
               : QCoreApplication::translate("SafeFileWriter",
                                             "Any earlier file of that name is unchanged.");
}

bool SafeFileWriter::fail(const QString &reason)
{
    setErrorString(reason);
    return false;
}

bool SafeFileWriter::failWithErrno(int error)
{
    return fail(systemText(error));
}

bool SafeFileWriter::open(OpenMode mode)
{
    if (isOpen() || (mode & ReadWrite) != WriteOnly || (mode & Append))
        return fail(QStringLiteral("Opened twice, or not for writing only"));
    m_writeFailed = false;
    m_inPlace = false;

    const LinkEnd end = followLinks(QFile::encodeName(m_fileName));
    if (end.error != 0)
        return failWithErrno(end.error);
    m_target = QFile::decodeName(end.path);
    // Nothing is opened that is not a regular file: a FIFO would wait for a
    // reader, a device would take the bytes, and a rename would replace either.
    if (end.exists && !S_ISREG(end.status.st_mode))
        return fail(notRegularFileText());
    // As writing in place would be: a file the user may not write stays.
    if (end.exists && ::access(end.path.constData(), W_OK) != 0)
        return failWithErrno(errno);

    // The new file beside the target: with the usual permissions for a new file,
    // with the target's (below) for one that replaces it.
    const QByteArray beside =
        folderOf(end.path) + '/' + baseNameOf(end.path).left(kMaxBaseName) + '.';
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name = beside + randomSuffix();
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      end.exists ? 0600 : 0666);
        if (m_fd >= 0)
            m_temporary = QFile::decodeName(name);
        else if ((error = errno) != EEXIST)
            break;
    }
    if (m_fd < 0) {
        if (!end.exists || (error != EACCES && error != EPERM))
            return failWithErrno(error);
        // A folder that takes no new files: the file itself may still be written.
        // Opened without waiting, should a FIFO have taken its place meanwhile,
        // and for reading too where the user may (see lastBytes()).
        constexpr int kFlags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        m_fd = ::open(end.path.constData(), O_RDWR | kFlags);
        if (m_fd < 0 && errno == EACCES)
            m_fd = ::open(end.path.constData(), O_WRONLY | kFlags);
        if (m_fd < 0)
            return failWithErrno(errno);
        struct stat opened {};
        if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            discard();
            return fail(notRegularFileText());
        }
        if (::fcntl(m_fd, F_SETFL, 0) != 0 || ::ftruncate(m_fd, 0) != 0) {
            const int e = errno;
            discard();
            return failWithErrno(e);
        }
        m_inPlace = true;
    } else if (end.exists) {
        // The replaced file's owner, group and permissions (owner before mode,
        // as a change of owner clears the set-id bits). Only root may give a
        // file away; a group the user belongs to may still be kept.
        if (::fchown(m_fd, end.status.st_uid, end.status.st_gid) != 0)
            (void)!::fchown(m_fd, uid_t(-1), end.status.st_gid);
        if (::fchmod(m_fd, end.status.st_mode & 07777) != 0) {
            const int e = errno;
            discard();
            return failWithErrno(e);
        }
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 SafeFileWriter::readData(char *, qint64)
{
    return -1;
}

qint64 SafeFileWriter::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || m_writeFailed)
        return -1;
    // A write may stop short (a disk that fills): the next one for the rest tells why.
    qint64 left = size;
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_writeFailed = true;
            setErrorString(systemText(errno));
            return -1;
        }
        data += written;
        left -= written;
    }
    return size;
}

QString SafeFileWriter::nameForLibrary() const
{
    if (m_fd < 0)
        return {};
#ifdef Q_OS_LINUX
    // The very file open here, whatever has become of its name meanwhile.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (::access(own.constData(), W_OK) == 0)
        return QFile::decodeName(own);
#endif
    return m_inPlace ? m_target : m_temporary;
}

QString SafeFileWriter::whyWritesFail()
{
    if (m_fd < 0)
        return {};
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        return systemText(errno);
    // A write that stops short is followed by one that tells why; what was
    // written goes again.
    static const std::array<char, 64 * 1024> zeros{};
    const off_t end = status.st_size + off_t(zeros.size());
    QString why;
    for (off_t at = status.st_size; at < end;) {
        const ssize_t written = ::pwrite(m_fd, zeros.data(), std::size_t(end - at), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            why = written < 0 ? systemText(errno) : QString();
            break;
        }
        at += written;
    }
    (void)!::ftruncate(m_fd, status.st_size);
    return why;
}

QByteArray SafeFileWriter::lastBytes(qint64 maxSize) const
{
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return {};
    const qint64 from = std::max<qint64>(0, qint64(status.st_size) - maxSize);
    QByteArray tail(qsizetype(status.st_size - from), Qt::Uninitialized);
    const ssize_t got = ::pread(m_fd, tail.data(), std::size_t(tail.size()), from);
    tail.resize(got < 0 ? 0 : qsizetype(got));
    return tail;
}

bool SafeFileWriter::commit()
{
    if (!isOpen() || m_fd < 0)
        return fail(QStringLiteral("Not open"));
    if (m_writeFailed) {
        const QString problem = errorString();
        discard();
        QIODevice::close();
        return fail(problem);
    }
    const QString problem = [this]() -> QString {
        // On the disk before it takes the target's place; a disk that fills may
        // only say so now.
        if (::fsync(m_fd) != 0)
            return systemText(errno);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return systemText(errno);
        if (m_inPlace)
            return {};
        // Something that is no regular file may have taken the name meanwhile.
        const QByteArray target = QFile::encodeName(m_target);
        struct stat status {};
        if (::lstat(target.constData(), &status) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISLNK(status.st_mode))
            return notRegularFileText();
        if (::rename(QFile::encodeName(m_temporary).constData(), target.constData()) != 0)
            return systemText(errno);
        m_temporary.clear();
        // The rename too, as far as the folder's own record goes.
        const int folder = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            (void)::fsync(folder);
            ::close(folder);
        }
        return {};
    }();
    discard();
    QIODevice::close();
    if (!problem.isEmpty())
        return fail(problem);
    return true;
}

void SafeFileWriter::close()
{
    discard();
    QIODevice::close();
}

void SafeFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(m_temporary, QString())).constData());
}
