#pragma once

#include "historyfilter.h"
#include "record.h"
#include "recordssettings.h"
#include "storeproblem.h"

#include <QSqlError>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

// A connection to the lab server's PostgreSQL database, used only on the
// thread that made it (the sender's, the history's, a connection test's).
class LabServer {
public:
    struct Connection {
        bool ok = false;
        QString problem;            // why not, with the server's or libpq's words
        bool needsPassword = false; // libpq found no password, or the server refused it
        int versionFound = 0;       // the tables' version before any upgrade (0: none)
        bool newer = false;         // made by a later Tintrix: refused, nothing written
        bool searchIndex = false;   // the trigram index of the text search is there
    };

    LabServer();
    ~LabServer();
    LabServer(const LabServer &) = delete;
    LabServer &operator=(const LabServer &) = delete;

    // Connects (libpq waits at most 5 s for the server), then brings the tables
    // to the current version when prepareTables (a newer version is refused and
    // the connection closed). An empty password leaves it to libpq's password
    // and service files.
    Connection connect(const ServerSettings &settings, const QString &password,
                       bool prepareTables = true);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    // Sends the records in one transaction, `perStatement` to an INSERT; a
    // record whose key is there already is left as it is. All or nothing: on a
    // failure (the server gone in the middle) the transaction is rolled back
    // and the connection closed. arrived: how many were new to the server.
    StoreProblem send(const std::vector<Record> &records, int perStatement = 100,
                      int *arrived = nullptr);

    HistoryResult search(const HistoryFilter &filter);

private:
    Connection openAndPrepare(const QString &password, bool prepareTables);
    std::optional<QSqlError> sendInTransaction(const std::vector<Record> &records, int perStatement,
                                               int *newOnes);
    HistoryResult searchOnce(const HistoryFilter &filter);
    StoreProblem problemOf(const QSqlError &error, const QString &doing);

    QString m_connection;
    ServerSettings m_settings;
    std::unique_ptr<QSqlQuery> m_fullInsert; // the statement of a full INSERT, kept prepared
    int m_fullInsertRows = 0;
};

// Whether libpq's message means a password is wanted (none was found, or the
// server refused the one given).
bool asksForPassword(const QString &libpqMessage);
