/*
 * Moves records from this PC's outbox to the lab server and reports each step. Calls from outside
 * and the retry timer lead into run(), which opens whichever connection is missing, then sends a
 * chunk and removes it from the outbox, over and over until none is left. A failure ends the pass
 * with a report and starts the timer, and the next pass reads the outbox anew.
 */
#include "outboxsender.h"

#include <QThread>
#include <QTimer>

OutboxSender::OutboxSender(QString localPath, LocalStore::Options options, ServerSettings server,
                           Policy policy)
    : m_localPath(std::move(localPath)), m_options(std::move(options)), m_server(std::move(server)),
      m_policy(policy), m_retry(new QTimer(this)), m_nextRetry(policy.firstRetry)
{
    // Single-shot, as each failure sets the next pause itself. Being a child, the timer moves
    // along when this object is moved to another thread.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &OutboxSender::run);
}

OutboxSender::~OutboxSender() = default;

void OutboxSender::start()
{
    run();
}

void OutboxSender::wake()
{
    if (!m_retry->isActive()) {
        run();
        return;
    }
    // Pausing after a failure: only the count moves on.
    SenderReport now = m_last;
    if (m_local.isOpen())
        now.waiting = m_local.outboxCount();
    tell(now);
}

void OutboxSender::setPassword(const QString &password)
{
    m_password = password;
    // Left running, the timer would start another pass after this one.
    m_retry->stop();
    m_nextRetry = m_policy.firstRetry;
    run();
}

void OutboxSender::reattach()
{
    // run() attaches only when m_local is closed. The server connection stays as it is.
    m_local.close();
    m_retry->stop();
    run();
}

void OutboxSender::stop()
{
    m_retry->stop();
    m_lab.close();
    m_local.close();
}

void OutboxSender::retryLater()
{
    // Waits the present pause, then doubles it for the next failure: by default 500, 1000, 2000,
    // 4000, 8000, 16000 ms, then 30000 rather than 32000.
    m_retry->start(m_nextRetry);
    m_nextRetry = std::min(m_nextRetry * 2, m_policy.longestRetry);
}

void OutboxSender::tell(SenderReport next)
{
    // m_told lets the first report out even if it equals the blank m_last; afterwards only changes
    // are emitted.
    if (m_told && next == m_last)
        return;
    m_told = true;
    m_last = next;
    emit report(m_last);
}

void OutboxSender::run()
{
    // A slot connected directly to report() could call back into here; the inner call returns at
    // once.
    if (m_running)
        return;
    m_running = true;
    // Clears the flag on every way out of run().
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{m_running};

    SenderReport now;
    if (!m_local.isOpen()) {
        if (const StoreProblem problem = m_local.attach(m_localPath, m_options)) {
            now.waiting = -1;
            now.problem = problem.message;
            tell(now);
            retryLater();
            return;
        }
    }
    StoreProblem localProblem;
    now.waiting = m_local.outboxCount(&localProblem);
    if (!m_lab.isOpen()) {
        const LabServer::Connection connection = m_lab.connect(m_server, m_password);
        if (!connection.ok) {
            now.problem = connection.problem;
            now.needsPassword = connection.needsPassword;
            now.newer = connection.newer;
            tell(now);
            if (connection.newer)
                m_nextRetry = m_policy.longestRetry;
            retryLater();
            return;
        }
    }
    // Interruption is looked at between chunks only, so a chunk that was sent is still taken out
    // of the outbox first.
    while (!QThread::currentThread()->isInterruptionRequested()) {
        const std::vector<Record> chunk = m_local.outboxChunk(m_policy.chunk, &localProblem);
        if (localProblem) {
            now.connected = true;
            now.problem = localProblem.message;
            tell(now);
            retryLater();
            return;
        }
        if (chunk.empty())
            break;
        if (const StoreProblem problem = m_lab.send(chunk, m_policy.perStatement)) {
            // Rolled back on the server; the records stay in the outbox.
            now.connected = false;
            now.problem = problem.message;
            tell(now);
            retryLater();
            return;
        }
        std::vector<qint64> sent;
        sent.reserve(chunk.size());
        for (const Record &record : chunk)
            sent.push_back(record.key.sequence);
        // Should this fail or the program end here, the records go again and
        // the server keeps the copies it has.
        if (const StoreProblem problem = m_local.removeFromOutbox(sent)) {
            now.problem = problem.message;
            tell(now);
            retryLater();
            return;
        }
        now = {};
        now.connected = true;
        now.waiting = m_local.outboxCount(&localProblem);
        tell(now);
    }
    // Reached only without a failure: one that comes after some chunks went through keeps the
    // lengthened pause.
    m_nextRetry = m_policy.firstRetry;
    now = {};
    now.connected = true;
    now.waiting = m_local.outboxCount(&localProblem);
    tell(now);
}
