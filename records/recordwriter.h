#pragma once

#include "localstore.h"
#include "record.h"
#include "writeresult.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

class QTimer;

// The writer: lives on a thread of its own with its own connection to this
// PC's database, takes batches in the order they were given and answers each
// with a WriteResult. A batch the database cannot take for a passing reason (a
// full disk, a busy or failing file) waits in memory, with every later one
// behind it, and is tried again at each new batch and on a timer; one found in
// a file that turns out damaged goes into a fresh file started in its place.
// Call its functions on its own thread only (QMetaObject::invokeMethod).
class RecordWriter : public QObject {
    Q_OBJECT
public:
    // Batches waiting in memory beyond this many records are refused.
    static constexpr std::size_t kMaxWaitingRecords = 100000;

    RecordWriter(QString path, LocalStore::Options options, bool outbox,
                 std::chrono::milliseconds firstRetry = std::chrono::milliseconds(1000),
                 std::chrono::milliseconds longestRetry = std::chrono::milliseconds(30000));
    ~RecordWriter() override;

    void open();
    void write(quint64 ticket, std::vector<Record> records);
    void importDataFile(quint64 ticket, const QString &path, const Record &common);
    // Whether new records also go into the outbox for the lab server.
    void setOutbox(bool on) { m_outbox = on; }
    // Writes what waits, now; then closes the connection.
    void finish();

signals:
    void opened(const LocalStore::OpenReport &report);
    void written(const WriteResult &result);
    // New records are in the outbox.
    void queued();

private:
    struct Task {
        quint64 ticket = 0;
        std::vector<Record> records;
        std::optional<QString> importPath; // a data file to add instead
        Record common;                     // its records' fields
        bool reportedWaiting = false;
    };
    void drain();
    // true: done with (acknowledged); false: it waits, for the reason given.
    bool attempt(Task &task, QString *waitingBecause);
    std::size_t waitingRecords() const;

    QString m_path;
    LocalStore::Options m_options;
    bool m_outbox;
    LocalStore m_store;
    std::optional<LocalStore::OpenReport> m_openReport;
    std::deque<Task> m_tasks;
    QTimer *m_retry;
    std::chrono::milliseconds m_firstRetry, m_longestRetry, m_nextRetry;
};
