#pragma once

#include "memorydownload.h"
#include "reading.h"
#include "records.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <string>

class StandardJudge;

// --record: the readings a command takes go into the records database as well,
// the one Tintrix keeps (this PC's, and the lab server's where the settings
// name one: there they wait in the outbox until sent, by this run or a later
// one of either program). A live reading is a record of its own, stamped when
// its 'G' went out; a download's records are one batch, each with its record
// number and the download's time, so that downloading the same memory again
// records nothing twice. With a standard, each record carries its verdict.
class RecordKeeper : public QObject {
    Q_OBJECT
public:
    // The database Tintrix keeps: records.sqlite in its data folder.
    static QString tintrixRecordsPath();

    // port: the meter's port as named; job: the records' job.
    RecordKeeper(Records::Config config, QString port, QString job,
                 const StandardJudge *judge = nullptr);
    ~RecordKeeper() override;

    // Opens the database and waits for the answer (a few seconds at most);
    // false with the reason when it cannot keep records (a database of a newer
    // version, a folder on a network file system, no room to make it).
    bool open(std::string &problem);

    void keepLive(const Reading &reading, const std::string &rowText);
    // takenAtMs: when the download was made (UTC, ms since 1970).
    void keepMemory(const MemoryDownload &download, qint64 takenAtMs);

    // Waits until every batch handed over has been answered (up to `longest`);
    // false when one was not recorded. `summary` says what came of them ("12
    // new, 243 already recorded"), or why not.
    bool finish(std::string &summary, std::chrono::milliseconds longest = std::chrono::seconds(20));

private:
    void take(const WriteResult &result);
    Record recordOf(const Reading &reading, const std::string &rowText) const;

    Records m_records;
    QString m_port, m_job;
    const StandardJudge *m_judge;
    std::map<quint64, std::optional<WriteResult>> m_batches; // by ticket: its last answer
};
