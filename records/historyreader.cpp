/*
 * Answers history searches from the lab server if one is set and from this PC's store if the
 * server fails or none is set. Each search emits found once, with the caller's ticket. Connections
 * are opened when first needed and reused until stop().
 */
#include "historyreader.h"

HistoryReader::HistoryReader(QString localPath, LocalStore::Options options,
                             std::optional<ServerSettings> server)
    : m_localPath(std::move(localPath)), m_options(std::move(options)), m_server(std::move(server))
{
}

HistoryReader::~HistoryReader() = default;

void HistoryReader::stop()
{
    m_lab.close();
    m_local.close();
}

void HistoryReader::search(quint64 ticket, const HistoryFilter &filter)
{
    QString serverProblem;
    if (m_server) {
        LabServer::Connection connection;
        connection.ok = m_lab.isOpen();
        // The tables are the sender's to make; a search only reads.
        if (!connection.ok)
            connection = m_lab.connect(*m_server, m_password, false);
        if (connection.ok) {
            HistoryResult result = m_lab.search(filter);
            result.ticket = ticket;
            if (result.problem.isEmpty()) {
                emit found(result);
                return;
            }
            // The reason is kept for the message, and the search goes on in the local store.
            serverProblem = result.problem;
        } else {
            serverProblem = connection.problem;
        }
    }
    HistoryResult result;
    if (!m_local.isOpen()) {
        if (const StoreProblem problem = m_local.attach(m_localPath, m_options))
            result.problem = problem.message;
    }
    // Replaces the whole result, so the ticket and the server's problem have to be filled in
    // afterwards.
    if (m_local.isOpen())
        result = m_local.search(filter);
    result.ticket = ticket;
    // If both sources fail, the text gives the server's reason first, then the local one.
    if (!serverProblem.isEmpty())
        result.problem =
            QStringLiteral("Only this PC's records: %1%2")
                .arg(serverProblem,
                     result.problem.isEmpty() ? QString() : QStringLiteral(" ") + result.problem);
    emit found(result);
}
