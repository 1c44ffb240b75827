#pragma once

#include "filesystemcheck.h"
#include "historyfilter.h"
#include "record.h"
#include "storeproblem.h"

#include <QString>

#include <chrono>
#include <vector>

class QSqlDatabase;

// The records database on this PC: an SQLite file with write-ahead logging,
// readable only by its user (the file and its -wal and -shm files, 0600). One
// object is one connection, used only on the thread that opened it: the writer,
// the sender and the history each have their own.
class LocalStore {
public:
    // How far an acknowledged write has got: onto the disk (synchronous=FULL:
    // it survives a power cut), or to the system (NORMAL: it survives the
    // program's crash; the write-ahead log stays consistent either way).
    enum class Durability { OnDisk, ProgramCrash };

    struct Options {
        Durability durability = Durability::OnDisk;
        filesystemcheck::TypeProbe fileSystemType = filesystemcheck::statfsType;
        std::chrono::milliseconds busyTimeout{10000};
    };

    struct OpenReport {
        enum class Outcome {
            Opened,        // an existing database, upgraded if need be
            Created,       // a new, empty one
            StartedAfresh, // the file was no database or a damaged one: kept as keptAs,
                           // and a new one started in its place
            Refused,       // not opened: problem says why (nothing was written)
        };
        Outcome outcome = Outcome::Refused;
        QString problem; // Refused: why; StartedAfresh: what was wrong with the kept file
        QString keptAs;
        int versionFound = 0;
        bool ok() const { return outcome != Outcome::Refused; }
    };

    LocalStore();
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // The writer's open: makes the folder and the file where they are missing,
    // refuses a folder on a network file system and a database of a newer
    // version (before writing anything to it), sets a file that is not a
    // database or a damaged one aside under a time-stamped name and starts a
    // new one, switches on the write-ahead log, and makes or upgrades the tables
    // to `version` (the current one unless a test wants an older one).
    OpenReport open(const QString &path, const Options &options, int version = -1);
    // Another connection to a database the writer has opened: neither makes nor
    // upgrades nor sets anything aside.
    StoreProblem attach(const QString &path, const Options &options);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    // The station's id, made with the database.
    QString stationId() const { return m_station; }
    // The connection, for tests that look underneath.
    QSqlDatabase database() const;

    // A file that is found damaged after it was opened (a write hit a damaged
    // page): close it, keep it aside and start a new one, as open() does.
    OpenReport startAfresh(const QString &why);

    struct Written {
        std::vector<RecordKey> keys; // per record: its key, new or the one already recorded
        std::vector<bool> isNew;     // per record: stored now (else already recorded)
        int newCount = 0;
        StoreProblem problem; // set: nothing of the batch was stored
        QString earlierName;  // a data file's import: added before, under this name
        qint64 earlierAtMs = 0;
    };
    // Stores the records in one transaction, numbering the new ones on from the
    // station's last number, and puts each new one in the outbox too when asked.
    // A memory record already recorded by this station (the same record number
    // and the same values) is not stored again. Fills in each record's key.
    Written write(std::vector<Record> &records, bool outbox);

    struct Import {
        enum class Outcome { Added, AlreadyRecorded, NotADataFile, Failed };
        Outcome outcome = Outcome::Failed;
        int rows = 0;           // Added: records made
        QString earlierName;    // AlreadyRecorded: the name it was added under,
        qint64 earlierAtMs = 0; // and when
        StoreProblem problem;   // NotADataFile, Failed: why
        std::vector<RecordKey> keys;
    };
    // Adds a data file's rows as records (source: the file's name and the
    // SHA-256 of its content), each with the fields of `common` (job, port,
    // station, operator, time). A file whose content was added before adds nothing.
    Import importDataFile(const QString &filePath, const Record &common, bool outbox);

    // The oldest records waiting in the outbox, at most `limit`.
    std::vector<Record> outboxChunk(int limit, StoreProblem *problem = nullptr);
    // They reached the lab server.
    StoreProblem removeFromOutbox(const std::vector<qint64> &sequences);
    int outboxCount(StoreProblem *problem = nullptr);

    HistoryResult search(const HistoryFilter &filter);

private:
    OpenReport openOrSetAside(const QString &path, const Options &options, int version,
                              bool maySetAside);
    Written writeBatch(std::vector<Record> &records, bool outbox, const QByteArray &newFileHash);
    StoreProblem openConnection(const QString &path, const Options &options);
    // Version, write-ahead log, tables and station of a database just opened.
    StoreProblem prepareOpened(int version, int *found);
    StoreProblem problemOf(const class QSqlError &error) const;
    OpenReport setAside(const QString &why, int version);
    StoreProblem ensureStation();
    bool execute(const QString &sql, StoreProblem *problem);

    QString m_connection;
    QString m_path;
    QString m_station;
    Options m_options;
};
