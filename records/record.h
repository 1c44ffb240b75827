#pragma once

#include "reading.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

// A record's key, made by the station that recorded it: the station's id (a
// random UUID made with the station's own records database) and the station's
// sequence number, 1, 2, 3, ... without gaps. A record sent twice meets its own
// key and is not stored again; a gap in a station's numbers shows a lost record.
struct RecordKey {
    QString station;
    qint64 sequence = 0;

    bool isNull() const { return station.isEmpty(); }
    friend bool operator==(const RecordKey &, const RecordKey &) = default;
};

// Where a record's reading came from.
enum class RecordOrigin {
    Live,   // a row of live logging
    Memory, // record N of a download of the meter's memory
    File,   // a row of a data file added to the records
};

struct RecordSource {
    RecordOrigin origin = RecordOrigin::Live;
    int memoryRecord = 0;      // Memory: the record's number in the meter, from 1
    qint64 downloadedAtMs = 0; // Memory: when the download was made (UTC, ms since 1970)
    QString fileName;          // File: the data file's name, without its folder
    QByteArray fileSha256;     // File: SHA-256 of the file's content, 64 hex digits

    friend bool operator==(const RecordSource &, const RecordSource &) = default;
};

// The verdict of a record against a standard of the library (empty until a list
// judges against one).
struct RecordJudgement {
    QString standardId;
    int standardRevision = 0;
    QString verdict; // "pass", "warn" or "fail"
    QString rule;    // the rule that decided, as text

    friend bool operator==(const RecordJudgement &, const RecordJudgement &) = default;
};

// One reading kept in the records. Records are never changed or deleted: a
// correction is a new record whose `replaces` names the one it corrects.
struct Record {
    RecordKey key;            // given by the writer when the record is stored
    qint64 recordedAtMs = 0;  // the PC's clock, UTC, ms since 1970
    int utcOffsetSeconds = 0; // the PC's local offset from UTC at that moment
    RecordSource source;
    QString port;         // the meter's port or device
    QString stationName;  // the station's name (its host name unless changed)
    QString operatorName; // who measured (the system user unless changed)
    QString job;
    QString sampleName;
    std::optional<Reading> reading; // the 27 exact values; none for a row known only by its text
    QString rowText;                // the row as listed: 28 fields joined by TABs
    std::optional<RecordKey> replaces;
    std::optional<RecordJudgement> judgement;

    // Sets recordedAtMs and utcOffsetSeconds from the PC's clock now.
    void stampNow();

    friend bool operator==(const Record &, const Record &);
};

// The station's name and the operator's when the user has not named them: the
// host name and the system user's login name.
QString defaultStationName();
QString defaultOperatorName();

// The text of an origin in the database ("live", "memory", "file") and back.
QString originText(RecordOrigin origin);
std::optional<RecordOrigin> originFromText(const QString &text);

Q_DECLARE_METATYPE(Record)
