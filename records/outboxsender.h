#pragma once

#include "labserver.h"
#include "localstore.h"
#include "recordssettings.h"

#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

// How the sender sees things, after each of its steps.
struct SenderReport {
    int waiting = 0;            // records in the outbox (-1: the outbox cannot be read)
    bool connected = false;     // the lab server took the last step
    QString problem;            // why records wait (the server's or the system's words)
    bool needsPassword = false; // libpq found no password, or the server refused it
    bool newer = false;         // the server's tables are of a newer version: nothing is sent

    friend bool operator==(const SenderReport &, const SenderReport &) = default;
};

// The sender: lives on a thread of its own with its own two connections, one to
// this PC's database and one to the lab server, and sends the outbox, oldest
// first, in transactions of `chunk` records, each record exactly once: its key
// decides on the server (ON CONFLICT DO NOTHING), and it leaves the outbox only
// once the server has committed it. When the server cannot be reached (no
// network, server down, wrong password, TLS refused, a newer version), the
// records wait and the sender tries again after a pause that doubles up to a
// limit; new records, a new password or new settings wake it at once.
// Call its functions on its own thread only (QMetaObject::invokeMethod).
class OutboxSender : public QObject {
    Q_OBJECT
public:
    struct Policy {
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{30000};
        int chunk = 500;        // records per transaction
        int perStatement = 100; // records per INSERT
    };

    OutboxSender(QString localPath, LocalStore::Options options, ServerSettings server,
                 Policy policy);
    ~OutboxSender() override;

    void start();
    // New records are in the outbox: sends them unless a pause after a failure runs.
    void wake();
    // Kept in memory only; tries again at once.
    void setPassword(const QString &password);
    // This PC's database was started afresh: connect to the new one.
    void reattach();
    void stop();

signals:
    void report(const SenderReport &report);

private:
    void run();
    void retryLater();
    void tell(SenderReport next);

    QString m_localPath;
    LocalStore::Options m_options;
    ServerSettings m_server;
    Policy m_policy;
    QString m_password;
    LocalStore m_local;
    LabServer m_lab;
    QTimer *m_retry;
    std::chrono::milliseconds m_nextRetry;
    SenderReport m_last;
    bool m_told = false;
    bool m_running = false;
};

Q_DECLARE_METATYPE(SenderReport)
