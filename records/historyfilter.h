#pragma once

#include "record.h"

#include <QString>

#include <optional>
#include <vector>

// What a history search asks for. Every field left empty matches all records;
// the ones given must all match. Records come newest first.
struct HistoryFilter {
    std::optional<qint64> fromMs;  // recorded at or after (UTC, ms since 1970)
    std::optional<qint64> untilMs; // recorded before
    QString job;                   // exactly this job
    QString stationName;           // exactly this station
    QString operatorName;          // exactly this operator
    std::optional<RecordOrigin> origin;
    // Found anywhere in the job, sample name, row text, file name, station or
    // operator, whatever its case; taken as text (no wildcards).
    QString text;
    int limit = 1000;
};

// What a search found: at most the filter's limit of records, newest first.
struct HistoryResult {
    quint64 ticket = 0;
    std::vector<Record> records;
    bool more = false;       // more records match than the limit let through
    bool fromServer = false; // the lab server answered (else this PC's records)
    QString problem;         // why the search failed, or why this PC answered instead
};

Q_DECLARE_METATYPE(HistoryFilter)
Q_DECLARE_METATYPE(HistoryResult)
