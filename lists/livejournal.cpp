#include "livejournal.h"

#include "journalfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace journalfile;

namespace {

ReadingTime now()
{
    const QDateTime t = QDateTime::currentDateTime();
    ReadingTime time;
    time.year = static_cast<std::int16_t>(t.date().year());
    time.month = static_cast<std::uint8_t>(t.date().month());
    time.day = static_cast<std::uint8_t>(t.date().day());
    time.hour = static_cast<std::uint8_t>(t.time().hour());
    time.minute = static_cast<std::uint8_t>(t.time().minute());
    time.second = static_cast<std::uint8_t>(t.time().second());
    return time;
}

} // namespace

QString journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QLatin1String("/journal");
}

LiveJournal::LiveJournal(QString folder) : m_folder(std::move(folder))
{
    // The moment and the process: two runs at once, or a later run with the
    // same process number, never meet in one file, and names sort by age. A
    // second journal in the same process and millisecond gets a number.
    static int madeHere = 0;
    const qint64 moment = QDateTime::currentMSecsSinceEpoch();
    static qint64 lastMoment = 0;
    madeHere = moment == lastMoment ? madeHere + 1 : 0;
    lastMoment = moment;
    m_path = QStringLiteral("%1/live-%2-%3%4%5")
                 .arg(m_folder)
                 .arg(moment, 13, 10, QLatin1Char('0'))
                 .arg(QCoreApplication::applicationPid())
                 .arg(madeHere ? QStringLiteral("-%1").arg(madeHere) : QString())
                 .arg(QLatin1String(kSuffix));
}

LiveJournal::~LiveJournal()
{
    close();
}

bool LiveJournal::create(QString *problem)
{
    if (!QDir().mkpath(m_folder)) {
        if (problem)
            *problem = QCoreApplication::translate("LiveJournal", "The folder %1 cannot be made.")
                           .arg(m_folder);
        return false;
    }
    // The lock first: a start that finds the file finds it locked.
    m_lock = lockOf(m_path);
    if (!m_lock->tryLock(0)) {
        if (problem)
            *problem = QCoreApplication::translate("LiveJournal", "Its lock %1 cannot be taken.")
                           .arg(m_lock->fileName());
        m_lock.reset();
        return false;
    }
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0600);
    if (m_fd < 0) {
        if (problem)
            *problem = systemReason(errno);
        m_lock.reset();
        return false;
    }
    m_synced = 0;
    m_rowsWritten = 0;
    return true;
}

bool LiveJournal::append(std::span<const journal::Row> rows, QString *problem)
{
    m_waiting.insert(m_waiting.end(), rows.begin(), rows.end());
    if (m_waiting.empty())
        return true;
    if (m_fd < 0 && !create(problem))
        return false;

    // The header goes with the first rows, so a file never holds a header alone.
    std::string text = m_synced == 0 ? journal::headerLine(now()) : std::string();
    int n = m_rowsWritten;
    for (const journal::Row &row : m_waiting)
        text += journal::rowLine(++n, row);

    int error = 0;
    // A line a failed write left behind goes before anything follows it.
    if (m_tailDirty && ::ftruncate(m_fd, off_t(m_synced)) != 0)
        error = errno;
    else
        m_tailDirty = false;
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0 && error == 0) {
        const off_t at = off_t(m_synced) + off_t(data - text.data());
        const ssize_t written = ::pwrite(m_fd, data, left, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            error = written < 0 ? errno : EIO;
        else {
            data += written;
            left -= std::size_t(written);
        }
    }
    // On the disk, not only in the system's cache, before the rows show.
    if (error == 0 && ::fdatasync(m_fd) != 0)
        error = errno;
    if (error != 0) {
        // A line cut short would stand between good lines once the next write
        // succeeds: the file goes back to its last whole line.
        m_tailDirty = ::ftruncate(m_fd, off_t(m_synced)) != 0;
        if (problem)
            *problem = systemReason(error);
        return false;
    }
    if (m_synced == 0)
        syncFolder(m_folder);
    m_synced += static_cast<long long>(text.size());
    m_rowsWritten = n;
    m_waiting.clear();
    return true;
}

void LiveJournal::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_synced = 0;
    m_rowsWritten = 0;
    m_tailDirty = false;
}

void LiveJournal::remove()
{
    m_waiting.clear();
    if (m_fd < 0 && !m_lock)
        return;
    close();
    QFile::remove(m_path);
    syncFolder(m_folder);
    m_lock.reset(); // unlocks, which removes the lock file
}
