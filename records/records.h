#pragma once

#include "historyfilter.h"
#include "localstore.h"
#include "outboxsender.h"
#include "record.h"
#include "recordssettings.h"
#include "writeresult.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class QThread;
class RecordWriter;
class HistoryReader;

// Where the records go and how many wait, for the main window's status text.
struct RecordsState {
    RecordsSettings::Place place = RecordsSettings::Place::ThisPc;
    bool kept = false;            // this PC's database is open: records are kept
    int waiting = 0;              // records not yet on the lab server
    bool serverReachable = false; // the lab server took the last step
    bool needsPassword = false;
    QString problem; // why records are not kept, or why they wait

    friend bool operator==(const RecordsState &, const RecordsState &) = default;
};

// "Records: this PC", "Records: lab server", "Records: 12 waiting", "Records: off".
QString recordsStatusText(const RecordsState &state);

// The records as the rest of the program sees them. Everything here returns at
// once on the caller's (the user interface's) thread: a batch is handed to the
// writer's thread and acknowledged later by written(), a search answered later
// by found(). The writer writes this PC's database (and its outbox, with a lab
// server); the sender sends the outbox to the lab server; the history searches;
// each on a thread of its own with its own connections.
class Records : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString localPath = defaultRecordsPath();
        RecordsSettings settings;
        LocalStore::Options local;
        OutboxSender::Policy sending;
        std::chrono::milliseconds firstWriteRetry{1000};
    };

    explicit Records(Config config, QObject *parent = nullptr);
    // Writes what was handed over (waiting batches are tried once more), then
    // stops the threads; records not yet sent stay in the outbox for the next run.
    ~Records() override;

    // Opens this PC's database and starts sending; opened() tells how it went.
    void start();

    // Hands a batch to the writer; the records get the station's and the
    // operator's names where they have none, and a time where they have none.
    // Returns the ticket of its written().
    quint64 record(std::vector<Record> records);
    // Adds a data file's rows; `common` gives their job, port and so on.
    quint64 importDataFile(const QString &path, Record common = {});
    quint64 search(const HistoryFilter &filter);

    // The lab server's password for this run, kept in memory only; the sender
    // and the history try again with it at once.
    void setPassword(const QString &password);
    // New settings (from the Preferences window): the sender and the history
    // start again with them.
    void applySettings(const RecordsSettings &settings);

    const RecordsSettings &settings() const { return m_config.settings; }
    QString localPath() const { return m_config.localPath; }
    RecordsState state() const { return m_state; }
    QString statusText() const { return recordsStatusText(m_state); }
    // The last open's report (nullopt until the writer has opened).
    const std::optional<LocalStore::OpenReport> &openReport() const { return m_openReport; }

signals:
    void opened(const LocalStore::OpenReport &report);
    void written(const WriteResult &result);
    void found(const HistoryResult &result);
    void stateChanged(const RecordsState &state);
    // libpq needs a password for the lab server (none found, or refused).
    void passwordNeeded(const QString &why);

private:
    void startRemote();
    void stopRemote();
    void setState(RecordsState state);
    void takeOpened(const LocalStore::OpenReport &report);
    void takeSenderReport(const SenderReport &report);

    Config m_config;
    // The names records get where they bring none (the defaults ask the system).
    QString m_stationName, m_operatorName;
    QString m_password;
    bool m_passwordGiven = false; // since the sender last said it needs one
    quint64 m_nextTicket = 0;
    RecordsState m_state;
    std::optional<LocalStore::OpenReport> m_openReport;
    QThread *m_writerThread = nullptr;
    RecordWriter *m_writer = nullptr;
    QThread *m_senderThread = nullptr;
    OutboxSender *m_sender = nullptr;
    QThread *m_readerThread = nullptr;
    HistoryReader *m_reader = nullptr;
};

Q_DECLARE_METATYPE(RecordsState)
Q_DECLARE_METATYPE(LocalStore::OpenReport)
