/*
 * Feeds batches and data file imports to the local store one at a time, in order of arrival. write
 * and importDataFile append a task to m_tasks and call drain, which gives the front task to
 * attempt until the queue is empty or a task has to wait. Tasks given before open() stay queued,
 * since drain does nothing until m_openReport is set. The retry timer calls drain again after a
 * failure, and finish makes a last pass before closing the store.
 */
#include "recordwriter.h"

#include <QTimer>

#include <numeric>

RecordWriter::RecordWriter(QString path, LocalStore::Options options, bool outbox,
                           std::chrono::milliseconds firstRetry,
                           std::chrono::milliseconds longestRetry)
    : m_path(std::move(path)), m_options(std::move(options)), m_outbox(outbox),
      m_retry(new QTimer(this)), m_firstRetry(firstRetry), m_longestRetry(longestRetry),
      m_nextRetry(firstRetry)
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &RecordWriter::drain);
}

RecordWriter::~RecordWriter() = default;

void RecordWriter::open()
{
    m_openReport = m_store.open(m_path, m_options);
    emit opened(*m_openReport);
    drain();
}

void RecordWriter::write(quint64 ticket, std::vector<Record> records)
{
    Task task;
    task.ticket = ticket;
    task.records = std::move(records);
    // With 99,990 records waiting, a batch of 10 is taken and one of 20 is refused. A single batch
    // above the limit is refused even when the queue is empty. Imports hold no records here and
    // count as 0.
    if (waitingRecords() + task.records.size() > kMaxWaitingRecords) {
        WriteResult result;
        result.ticket = ticket;
        result.status = WriteResult::Status::Refused;
        result.problem = QStringLiteral("%1 records are already waiting to be written, the "
                                        "oldest since the database first failed.")
                             .arg(waitingRecords());
        emit written(result);
        return;
    }
    m_tasks.push_back(std::move(task));
    drain();
}

void RecordWriter::importDataFile(quint64 ticket, const QString &path, const Record &common)
{
    Task task;
    task.ticket = ticket;
    task.importPath = path;
    task.common = common;
    m_tasks.push_back(std::move(task));
    drain();
}

void RecordWriter::finish()
{
    m_retry->stop();
    drain();
    // The drain starts the timer again if a task still has to wait, so a second stop is needed
    // before the store closes.
    m_retry->stop();
    m_store.close();
}

std::size_t RecordWriter::waitingRecords() const
{
    return std::accumulate(m_tasks.begin(), m_tasks.end(), std::size_t(0),
                           [](std::size_t n, const Task &t) { return n + t.records.size(); });
}

void RecordWriter::drain()
{
    // Until open() has run, batches wait for it.
    if (!m_openReport)
        return;
    bool anyQueued = false;
    while (!m_tasks.empty()) {
        Task &task = m_tasks.front();
        const bool queuesRecords = m_outbox;
        QString why;
        if (!attempt(task, &why)) {
            // The oldest waits, and every later one behind it, in order; each
            // is told once that it waits.
            for (Task &behind : m_tasks) {
                // A task is marked once told, so later retries stay silent about it. A batch that
                // arrives during the wait is told when its own call to drain fails at the front
                // task.
                if (behind.reportedWaiting)
                    continue;
                behind.reportedWaiting = true;
                WriteResult result;
                result.ticket = behind.ticket;
                result.status = WriteResult::Status::Waiting;
                result.problem = why;
                emit written(result);
            }
            // A running timer is left alone, so new batches that fail meanwhile neither postpone
            // the retry nor lengthen the delay. With the default times the delays are 1, 2, 4, 8,
            // 16 and then 30 seconds, until a finished task resets them.
            if (!m_retry->isActive()) {
                m_retry->start(m_nextRetry);
                m_nextRetry = std::min(m_nextRetry * 2, m_longestRetry);
            }
            break;
        }
        anyQueued = anyQueued || queuesRecords;
        m_tasks.pop_front();
        m_nextRetry = m_firstRetry;
    }
    if (anyQueued)
        emit queued();
}

bool RecordWriter::attempt(Task &task, QString *waitingBecause)
{
    WriteResult result;
    result.ticket = task.ticket;
    // Returns true although nothing was written: the task is answered and leaves the queue, since
    // waiting would not open the store. drain has made sure that m_openReport is set.
    if (!m_store.isOpen()) {
        result.status = WriteResult::Status::Refused;
        result.problem = m_openReport->problem.isEmpty()
                             ? QStringLiteral("The records database is not open.")
                             : m_openReport->problem;
        emit written(result);
        return true;
    }
    StoreProblem problem;
    // The second try is for a damaged file only; any other problem leaves the loop at once.
    for (int tries = 0; tries < 2; ++tries) {
        if (task.importPath) {
            LocalStore::Import import =
                m_store.importDataFile(*task.importPath, task.common, m_outbox);
            problem = import.problem;
            if (import.outcome == LocalStore::Import::Outcome::Added) {
                result.status = WriteResult::Status::Written;
                result.newCount = import.rows;
                result.keys = std::move(import.keys);
                // Must follow the move of the keys, whose number sets the length of isNew.
                result.isNew.assign(result.keys.size(), true);
            } else if (import.outcome == LocalStore::Import::Outcome::AlreadyRecorded) {
                result.status = WriteResult::Status::AlreadyRecorded;
                result.earlierName = import.earlierName;
                result.earlierAtMs = import.earlierAtMs;
            } else if (import.outcome == LocalStore::Import::Outcome::NotADataFile ||
                       problem.kind == StoreProblem::Kind::Refused) {
                // A file that cannot be read is the file's matter, not the database's.
                result.status = import.outcome == LocalStore::Import::Outcome::NotADataFile
                                    ? WriteResult::Status::NotADataFile
                                    : WriteResult::Status::Refused;
                result.problem = problem.message;
                emit written(result);
                return true;
            }
        } else {
            LocalStore::Written written = m_store.write(task.records, m_outbox);
            problem = written.problem;
            if (!problem) {
                result.status = WriteResult::Status::Written;
                result.keys = std::move(written.keys);
                result.isNew = std::move(written.isNew);
                result.newCount = written.newCount;
            }
        }
        if (!problem) {
            emit written(result);
            return true;
        }
        if (problem.kind != StoreProblem::Kind::Damaged)
            break;
        // A damaged page met in the middle of the run: the file is kept aside,
        // a new one started, and the batch goes into that.
        m_openReport = m_store.startAfresh(problem.message);
        emit opened(*m_openReport);
        // If no fresh file could be opened, problem still holds the damage, which is not a passing
        // kind, so the batch is refused with that message.
        if (!m_openReport->ok())
            break;
    }
    // Only a passing problem keeps the task in the queue, and no result is emitted here because
    // drain tells the waiting ones. Other problems are answered as refused, so that one batch
    // cannot block those behind it.
    if (problem.passing()) {
        *waitingBecause = problem.message;
        return false;
    }
    result.status = WriteResult::Status::Refused;
    result.problem = problem.message;
    emit written(result);
    return true;
}
