#include "journalfiles.h"

#include <QFile>
#include <QLockFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace journalfile {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::unique_ptr<QLockFile> lockOf(const QString &journal)
{
    auto lock = std::make_unique<QLockFile>(journal + QLatin1String(kLockSuffix));
    // A lock is stale only when its process is gone, never for its age: a run
    // may log for days.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace journalfile
