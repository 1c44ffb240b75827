/*
 * Stamps, compares and names the records that a station keeps, and turns a record's origin into
 * text and back. stampNow() reads the PC's clock, and equality compares a record field by field.
 * The default names ask the system first and fall back to a fixed text, so neither is empty.
 */
#include "record.h"

#include <QDateTime>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

void Record::stampNow()
{
    // One clock reading serves both fields, so the offset belongs to that very moment even if the
    // clock changes to or from summer time right after. At UTC+2 the offset is 7200.
    const QDateTime now = QDateTime::currentDateTime();
    recordedAtMs = now.toMSecsSinceEpoch();
    utcOffsetSeconds = now.offsetFromUtc();
}

namespace {

bool sameValues(const std::optional<Reading> &a, const std::optional<Reading> &b)
{
    // Two missing readings are equal; a missing one never equals a present one.
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->magnitude == b->magnitude && a->presentBits == b->presentBits &&
                  a->negativeBits == b->negativeBits);
}

} // namespace

// The readings' values count, not their takenAt: the records keep the PC's time
// of the record itself.
bool operator==(const Record &a, const Record &b)
{
    return a.key == b.key && a.recordedAtMs == b.recordedAtMs &&
           a.utcOffsetSeconds == b.utcOffsetSeconds && a.source == b.source && a.port == b.port &&
           a.stationName == b.stationName && a.operatorName == b.operatorName && a.job == b.job &&
           a.sampleName == b.sampleName && sameValues(a.reading, b.reading) &&
           a.rowText == b.rowText && a.replaces == b.replaces && a.judgement == b.judgement;
}

QString defaultStationName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("this PC") : host;
}

QString defaultOperatorName()
{
    // The login name of the process's user, whatever the environment says.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // Reached only when the user database has no entry or no name for this user.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("unknown") : user;
}

QString originText(RecordOrigin origin)
{
    // Live leaves the switch for the final return, which also gives the function a result for a
    // value outside the enum.
    switch (origin) {
    case RecordOrigin::Memory:
        return QStringLiteral("memory");
    case RecordOrigin::File:
        return QStringLiteral("file");
    case RecordOrigin::Live:
        break;
    }
    return QStringLiteral("live");
}

std::optional<RecordOrigin> originFromText(const QString &text)
{
    // Searching with originText() keeps both directions in step. The match is exact: "file" gives
    // File, "File" gives nullopt.
    for (const RecordOrigin origin : {RecordOrigin::Live, RecordOrigin::Memory, RecordOrigin::File})
        if (originText(origin) == text)
            return origin;
    return std::nullopt;
}
