#include "userfileopen.h"

#include "safefilewriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file of this kind cannot be read as a list, or empty for a regular file.
QString kindProblem(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return QCoreApplication::translate("ListWindows", "It is a folder.");
    if (!S_ISREG(status.st_mode))
        return SafeFileWriter::notRegularFileText();
    return {};
}

} // namespace

QString openUserFile(QFile &file, const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return systemText(errno);
    if (QString problem = kindProblem(status); !problem.isEmpty())
        return problem;
    // Not blocking, and taking no terminal as the controlling one, should the name
    // have become a FIFO or a device since.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemText(errno);
    QString problem;
    if (::fstat(fd, &status) != 0)
        problem = systemText(errno);
    else
        problem = kindProblem(status);
    // A regular file is read as usual from here on.
    if (problem.isEmpty() && ::fcntl(fd, F_SETFL, 0) != 0)
        problem = systemText(errno);
    if (problem.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        problem = file.errorString();
    if (!problem.isEmpty()) {
        if (!file.isOpen())
            ::close(fd);
        return problem;
    }
    return {};
}
