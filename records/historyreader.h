#pragma once

#include "historyfilter.h"
#include "labserver.h"
#include "localstore.h"
#include "recordssettings.h"

#include <QObject>

#include <optional>

// The history's searches, on a thread of their own with their own connections,
// so that a long search holds up neither the writer nor the sender. With a lab
// server the server answers (every station's records); when it cannot be
// reached, this PC's records answer, and the result says why.
// Call its functions on its own thread only (QMetaObject::invokeMethod).
class HistoryReader : public QObject {
    Q_OBJECT
public:
    HistoryReader(QString localPath, LocalStore::Options options,
                  std::optional<ServerSettings> server);
    ~HistoryReader() override;

    void search(quint64 ticket, const HistoryFilter &filter);
    void setPassword(const QString &password) { m_password = password; }
    // This PC's database was started afresh: connect to the new one.
    void reattach() { m_local.close(); }
    void stop();

signals:
    void found(const HistoryResult &result);

private:
    QString m_localPath;
    LocalStore::Options m_options;
    std::optional<ServerSettings> m_server;
    QString m_password;
    LocalStore m_local;
    LabServer m_lab;
};
