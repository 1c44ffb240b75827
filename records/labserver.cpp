/*
 * Talks to the lab's PostgreSQL server through Qt's QPSQL driver: it connects, sends batches of
 * records and searches them. connect() comes first; the settings it stores also name the server in
 * later error messages. The public methods hand the database work to private ones that return
 * before close() runs, so that their local queries and QSqlDatabase copies are gone when the
 * connection is removed. A failed connect(), send() or search() leaves the connection closed, and
 * the caller has to connect again.
 */
#include "labserver.h"

#include "recordschema.h"
#include "recordsql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

QString newConnectionName()
{
    // Qt keeps connection names for the whole process, so each object needs its own; the counter
    // is atomic because objects may be made on several threads. The first gets 1.
    static std::atomic<int> count{0};
    return QStringLiteral("tintrix-records-server-%1").arg(++count);
}

// libpq's options beyond the settings: a bounded wait for the server, and TCP
// keep-alives so that a server that vanishes without a word is noticed within
// about half a minute rather than hours. Constants only: nothing a user types
// ends up here but the checked TLS mode and service name.
const QString kFixedOptions =
    QStringLiteral("connect_timeout=5;application_name=Tintrix;keepalives=1;"
                   "keepalives_idle=10;keepalives_interval=5;keepalives_count=3;"
                   "tcp_user_timeout=30000");

} // namespace

bool asksForPassword(const QString &message)
{
    return message.contains(QLatin1String("no password supplied")) ||
           message.contains(QLatin1String("password authentication failed"));
}

LabServer::LabServer() : m_connection(newConnectionName()) {}

LabServer::~LabServer()
{
    close();
}

QSqlDatabase LabServer::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool LabServer::isOpen() const
{
    return database().isOpen();
}

void LabServer::close()
{
    // The kept statement belongs to this connection, so it has to go before the connection is
    // removed, and a later connection prepares its own. The inner block serves the same end: Qt
    // wants no QSqlDatabase copy alive when removeDatabase() runs.
    m_fullInsert.reset();
    m_fullInsertRows = 0;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// The kind is Io whatever the error. The server's own words are preferred, and the error's general
// text stands in when there are none. The phrase in doing must fit after the server's name, such
// as "cannot be reached".
StoreProblem LabServer::problemOf(const QSqlError &error, const QString &doing)
{
    StoreProblem problem;
    problem.kind = StoreProblem::Kind::Io;
    const QString said = error.databaseText().trimmed().isEmpty() ? error.text().trimmed()
                                                                  : error.databaseText().trimmed();
    problem.message =
        QStringLiteral("The lab server (%1) %2: %3").arg(m_settings.describe(), doing, said);
    return problem;
}

LabServer::Connection LabServer::connect(const ServerSettings &settings, const QString &password,
                                         bool prepareTables)
{
    close();
    // Set before anything can fail, because openAndPrepare() and problemOf() both read m_settings.
    m_settings = settings;
    Connection result = openAndPrepare(password, prepareTables);
    if (!result.ok)
        close();
    return result;
}

LabServer::Connection LabServer::openAndPrepare(const QString &password, bool prepareTables)
{
    Connection result;
    const ServerSettings &settings = m_settings;
    if (const QString problem = settings.problem(); !problem.isEmpty()) {
        result.problem = problem;
        return result;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    if (!db.isValid()) {
        result.problem = QStringLiteral("Qt's PostgreSQL driver is missing (Debian's package "
                                        "libqt6sql6-psql): the lab server cannot be reached.");
        return result;
    }
    // Empty settings are not passed on, so that libpq can take them from its service file, its
    // environment variables or its defaults.
    if (!settings.host.isEmpty())
        db.setHostName(settings.host);
    if (settings.port > 0)
        db.setPort(settings.port);
    if (!settings.database.isEmpty())
        db.setDatabaseName(settings.database);
    if (!settings.user.isEmpty())
        db.setUserName(settings.user);
    if (!password.isEmpty())
        db.setPassword(password);
    // With the mode require and the service lab, the fixed options are followed by
    // ;sslmode=require;service=lab.
    QString options = kFixedOptions + QStringLiteral(";sslmode=") + settings.sslMode;
    if (!settings.service.isEmpty())
        options += QStringLiteral(";service=") + settings.service;
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        result.needsPassword = asksForPassword(error.databaseText() + error.driverText());
        result.problem = problemOf(error, QStringLiteral("cannot be reached")).message;
        return result;
    }
    // Without preparing, the version is only reported: ok is set whatever number is read.
    if (!prepareTables) {
        result.ok = true;
        result.versionFound = recordschema::readVersion(db);
        return result;
    }
    const recordschema::SchemaCheck check =
        recordschema::prepareSchema(db, SqlDialect::PostgreSQL, false);
    result.versionFound = check.found;
    result.searchIndex = check.searchIndex;
    switch (check.outcome) {
    case recordschema::SchemaCheck::Outcome::Current:
        result.ok = true;
        break;
    case recordschema::SchemaCheck::Outcome::Newer:
        result.newer = true;
        result.problem = recordschema::newerVersionMessage(
            QStringLiteral("The lab server's records database (%1)").arg(settings.describe()),
            check.found);
        break;
    case recordschema::SchemaCheck::Outcome::Failed:
        result.problem = QStringLiteral("The lab server (%1) cannot keep records: %2")
                             .arg(settings.describe(), check.problem);
        break;
    }
    return result;
}

StoreProblem LabServer::send(const std::vector<Record> &records, int perStatement, int *arrived)
{
    if (arrived)
        *arrived = 0;
    if (!isOpen())
        return {StoreProblem::Kind::Io, QStringLiteral("The lab server is not connected.")};
    if (records.empty())
        return {};
    int newOnes = 0;
    // A perStatement below 1 is raised to 1, since with 0 no round would take a record and the
    // loop would not advance.
    const std::optional<QSqlError> error =
        sendInTransaction(records, qMax(1, perStatement), &newOnes);
    if (!error) {
        if (arrived)
            *arrived = newOnes;
        return {};
    }
    const StoreProblem problem = problemOf(*error, QStringLiteral("did not take the records"));
    if (isOpen())
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    close(); // reconnect next time: the connection may be half gone
    return problem;
}

// Returns nothing on success, else the first error with the transaction still open; send() then
// rolls it back. With 250 records and 100 to a statement, two rounds use the kept statement and
// the last 50 records get one of their own.
std::optional<QSqlError> LabServer::sendInTransaction(const std::vector<Record> &records,
                                                      int perStatement, int *newOnes)
{
    QSqlDatabase db = database();
    const QStringList &columns = recordschema::recordColumns();
    const int columnCount = int(columns.size());
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN")))
        return begin.lastError();
    for (std::size_t at = 0; at < records.size();) {
        const int rows = int(qMin<std::size_t>(std::size_t(perStatement), records.size() - at));
        // Full statements use one prepared statement; the rest of a batch its own.
        std::unique_ptr<QSqlQuery> shortOne;
        QSqlQuery *insert = nullptr;
        if (rows == perStatement) {
            // Prepared again only for a new connection or another perStatement. If preparing
            // fails, the unusable query stays in m_fullInsert, but send() closes on every error,
            // and that resets it.
            if (!m_fullInsert || m_fullInsertRows != rows) {
                m_fullInsert = std::make_unique<QSqlQuery>(db);
                m_fullInsertRows = rows;
                if (!m_fullInsert->prepare(recordsql::insertStatement(columns, rows, true)))
                    return m_fullInsert->lastError();
            }
            insert = m_fullInsert.get();
        } else {
            shortOne = std::make_unique<QSqlQuery>(db);
            if (!shortOne->prepare(recordsql::insertStatement(columns, rows, true)))
                return shortOne->lastError();
            insert = shortOne.get();
        }
        for (int r = 0; r < rows; ++r)
            recordsql::bindRecord(*insert, records[at + std::size_t(r)], columnCount);
        // Rows already on the server are not counted as affected, so newOnes grows by the new ones
        // only; qMax() keeps out the -1 Qt gives when the number is unknown.
        if (!insert->exec())
            return insert->lastError();
        *newOnes += qMax(0, insert->numRowsAffected());
        at += std::size_t(rows);
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return commit.lastError();
    return std::nullopt;
}

HistoryResult LabServer::search(const HistoryFilter &filter)
{
    HistoryResult result = searchOnce(filter);
    if (!result.problem.isEmpty())
        close();
    return result;
}

HistoryResult LabServer::searchOnce(const HistoryFilter &filter)
{
    HistoryResult result;
    result.fromServer = true;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!recordsql::prepareStatement(query,
                                     recordsql::searchStatement(filter, SqlDialect::PostgreSQL)) ||
        !query.exec()) {
        result.problem = problemOf(query.lastError(), QStringLiteral("could not search")).message;
        return result;
    }
    // One row beyond the limit is enough to know there are more: with a limit of 100, the 101st
    // row sets more and is not kept.
    while (query.next()) {
        if (int(result.records.size()) == filter.limit) {
            result.more = true;
            break;
        }
        result.records.push_back(recordsql::recordFromRow(query));
    }
    return result;
}
