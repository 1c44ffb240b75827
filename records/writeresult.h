#pragma once

#include "record.h"

#include <QString>

#include <vector>

// The acknowledgement of one batch given to the records (a live row, a
// download, a data file), delivered later on the caller's thread.
struct WriteResult {
    enum class Status {
        Written,         // stored on this PC (and queued for the lab server where there is one)
        Waiting,         // not stored yet (problem says why): kept in memory and tried
                         // again; a Written for the same ticket follows once it is
        Refused,         // not stored and not kept: problem says why (the list keeps its rows)
        AlreadyRecorded, // a data file whose content was added before: nothing added
        NotADataFile,    // a data file that could not be read as one: nothing added
    };
    quint64 ticket = 0;
    Status status = Status::Refused;
    std::vector<RecordKey> keys; // Written: per record, its key (a new one, or the one it had)
    std::vector<bool> isNew;     // Written: per record, stored now, else already recorded
    int newCount = 0;
    QString problem;
    QString earlierName;    // AlreadyRecorded: the name the file was added under,
    qint64 earlierAtMs = 0; // and when

    int alreadyRecorded() const { return int(isNew.size()) - newCount; }
    // What the list says about the batch: "12 new, 243 already recorded", the
    // reason it is not recorded, and so on.
    QString summary() const;
};

Q_DECLARE_METATYPE(WriteResult)
