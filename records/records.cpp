/*
 * Directs three workers, each on its own thread: one writes this PC's database, one sends its
 * outbox to the lab server, one searches. Calls from the user interface's thread take a ticket and
 * are queued to a worker, whose signals come back to this object's thread, so the members here are
 * touched by that thread alone and need no lock. The writer lives as long as the object. The
 * searching and sending workers start only after the database has opened, and are replaced when
 * the place or server changes.
 */
#include "records.h"

#include "historyreader.h"
#include "recordwriter.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// How long the end of the program waits for the sender to finish its step: a
// send to a server that has gone silent can take libpq that long to give up.
constexpr auto kSenderStopWait = std::chrono::seconds(3);

// Ends a worker's thread once the worker has run `last` (queued behind every
// call already handed to it), and deletes both when the thread has ended
// within `wait`; past that the thread is left to end on its own.
template <typename Worker, typename Last>
void endThread(QThread *&thread, Worker *&worker, Last last, QDeadlineTimer wait)
{
    // There is no thread when the worker was never made, as with the sender while records stay on
    // this PC.
    if (!thread)
        return;
    // Set directly, not through the queue: a step in progress can poll this flag, while the call
    // queued below has to wait until that step returns.
    thread->requestInterruption();
    // The pointer is copied into the lambda because `worker` refers to the caller's member, which
    // is set to null below, perhaps before the lambda runs.
    QMetaObject::invokeMethod(
        worker,
        [w = worker, last] {
            last(w);
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // wait() is also true for a thread that was never started. Its queued calls, `last` included,
    // then never run and are dropped with the worker.
    if (thread->wait(wait)) {
        delete worker;
        delete thread;
    } else {
        // The worker may still be in use by its thread here, so it can't be deleted directly;
        // finished() comes once the event loop has ended.
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    }
    // These are the caller's own members: null makes later checks such as `if (m_sender)` skip the
    // worker and a second endThread() do nothing.
    worker = nullptr;
    thread = nullptr;
}

} // namespace

QString recordsStatusText(const RecordsState &state)
{
    // The order decides: a closed database hides everything else, and the waiting count matters
    // only with a lab server. Kept, with 12 waiting, gives "Records: 12 waiting"; with 0 waiting,
    // "Records: lab server".
    if (!state.kept)
        return QStringLiteral("Records: off");
    if (state.place == RecordsSettings::Place::ThisPc)
        return QStringLiteral("Records: this PC");
    if (state.waiting > 0)
        return QStringLiteral("Records: %1 waiting").arg(state.waiting);
    return QStringLiteral("Records: lab server");
}

Records::Records(Config config, QObject *parent)
    : QObject(parent), m_config(std::move(config)),
      m_stationName(m_config.settings.effectiveStation()),
      m_operatorName(m_config.settings.effectiveOperator())
{
    // From here on m_config is read, not `config`, which has been moved from. The names above rely
    // on m_config being declared before them.
    m_state.place = m_config.settings.place;
    // Neither the thread nor the writer gets a parent: moveToThread() refuses an object that has
    // one, and endThread() deletes both.
    m_writerThread = new QThread;
    m_writerThread->setObjectName(QStringLiteral("records writer"));
    m_writer = new RecordWriter(m_config.localPath, m_config.local,
                                m_config.settings.place == RecordsSettings::Place::LabServer,
                                m_config.firstWriteRetry);
    m_writer->moveToThread(m_writerThread);
    connect(m_writer, &RecordWriter::opened, this, &Records::takeOpened);
    connect(m_writer, &RecordWriter::written, this, &Records::written);
}

Records::~Records()
{
    // The writer ends first and without a time limit, since its batches exist only in memory until
    // written. What it adds to the outbox is on disk for the next run, so the sender's wait can be
    // short.
    endThread(
        m_writerThread, m_writer, [](RecordWriter *w) { w->finish(); },
        QDeadlineTimer(QDeadlineTimer::Forever));
    stopRemote();
}

void Records::start()
{
    // A second start() while the thread runs would queue a second open().
    if (m_writerThread->isRunning())
        return;
    m_writerThread->start();
    QMetaObject::invokeMethod(m_writer, &RecordWriter::open, Qt::QueuedConnection);
}

quint64 Records::record(std::vector<Record> records)
{
    // Batches, imports and searches draw from one counter, so a ticket names one request of
    // whatever kind. The first is 1.
    const quint64 ticket = ++m_nextTicket;
    // Filled in before queuing, so the time is that of the call and not of a later write. A record
    // that brings its own time keeps its own UTC offset too.
    for (Record &record : records) {
        if (record.stationName.isEmpty())
            record.stationName = m_stationName;
        if (record.operatorName.isEmpty())
            record.operatorName = m_operatorName;
        if (record.recordedAtMs == 0)
            record.stampNow();
    }
    // The batch is moved along, not copied; `mutable` lets the lambda move it on into write().
    QMetaObject::invokeMethod(
        m_writer,
        [w = m_writer, ticket, batch = std::move(records)]() mutable {
            w->write(ticket, std::move(batch));
        },
        Qt::QueuedConnection);
    return ticket;
}

quint64 Records::importDataFile(const QString &path, Record common)
{
    const quint64 ticket = ++m_nextTicket;
    if (common.stationName.isEmpty())
        common.stationName = m_stationName;
    if (common.operatorName.isEmpty())
        common.operatorName = m_operatorName;
    // `common` is stamped once, before the import waits its turn behind earlier batches.
    if (common.recordedAtMs == 0)
        common.stampNow();
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, ticket, path, common] { w->importDataFile(ticket, path, common); },
        Qt::QueuedConnection);
    return ticket;
}

quint64 Records::search(const HistoryFilter &filter)
{
    const quint64 ticket = ++m_nextTicket;
    // m_reader exists only between startRemote() and stopRemote().
    if (!m_reader) {
        // Not open (yet): answered at once, later, as any search is.
        HistoryResult result;
        result.ticket = ticket;
        result.problem = m_state.problem.isEmpty()
                             ? QStringLiteral("The records database is not open yet.")
                             : m_state.problem;
        // Queued so that the caller has its ticket before found() arrives with it.
        QMetaObject::invokeMethod(
            this, [this, result] { emit found(result); }, Qt::QueuedConnection);
        return ticket;
    }
    QMetaObject::invokeMethod(
        m_reader, [r = m_reader, ticket, filter] { r->search(ticket, filter); },
        Qt::QueuedConnection);
    return ticket;
}

void Records::setPassword(const QString &password)
{
    // Kept for the workers that startRemote() makes later; those already running get it through
    // their queues. The flag lets takeSenderReport() ask again if this password is refused.
    m_password = password;
    m_passwordGiven = true;
    if (m_sender)
        QMetaObject::invokeMethod(
            m_sender, [s = m_sender, password] { s->setPassword(password); }, Qt::QueuedConnection);
    if (m_reader)
        QMetaObject::invokeMethod(
            m_reader, [r = m_reader, password] { r->setPassword(password); }, Qt::QueuedConnection);
}

void Records::applySettings(const RecordsSettings &settings)
{
    // Only a new place or server needs new workers. Changed names apply to records handed over
    // from now on; those already queued keep theirs.
    const bool serverChanged =
        settings.place != m_config.settings.place || settings.server != m_config.settings.server;
    m_config.settings = settings;
    m_stationName = settings.effectiveStation();
    m_operatorName = settings.effectiveOperator();
    const bool outbox = settings.place == RecordsSettings::Place::LabServer;
    // Queued behind the batches already handed over, so those are written under the old outbox
    // setting.
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, outbox] { w->setOutbox(outbox); }, Qt::QueuedConnection);
    if (!serverChanged)
        return;
    // What was known of the old server no longer holds; the new sender's first report fills it in.
    // While the database is closed, `problem` says why and is kept.
    RecordsState state = m_state;
    state.place = settings.place;
    state.waiting = 0;
    state.serverReachable = false;
    state.needsPassword = false;
    if (state.kept)
        state.problem.clear();
    setState(state);
    stopRemote();
    // Before a successful open nothing is started here: takeOpened() will do it, with the settings
    // stored above.
    if (m_openReport && m_openReport->ok())
        startRemote();
}

void Records::setState(RecordsState state)
{
    // Callers change a copy of m_state and pass it whole, so one event gives at most one
    // stateChanged(), and a repeated report gives none.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged(m_state);
}

void Records::takeOpened(const LocalStore::OpenReport &report)
{
    // Taken before m_openReport is set, which would make every open look like a later one.
    const bool first = !m_openReport.has_value();
    m_openReport = report;
    RecordsState state = m_state;
    state.kept = report.ok();
    state.problem = report.ok() ? QString() : report.problem;
    setState(state);
    emit opened(report);
    if (!report.ok())
        return;
    // A missing reader also means starting: after a failed first open, a later good one gets here
    // with `first` false.
    if (first || !m_reader) {
        startRemote();
        return;
    }
    // Started afresh in the middle of the run: the others follow to the new file.
    if (m_sender)
        QMetaObject::invokeMethod(m_sender, &OutboxSender::reattach, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        m_reader, [r = m_reader] { r->reattach(); }, Qt::QueuedConnection);
}

void Records::takeSenderReport(const SenderReport &report)
{
    // Example: the first report that needs a password asks; the next one finds needsPassword set
    // and no new password, and stays quiet; after setPassword() a refusal asks once more.
    RecordsState state = m_state;
    // Asked when the server first wants a password, and again when it refuses
    // the one given; not at every retry in between.
    const bool ask = report.needsPassword && (!state.needsPassword || m_passwordGiven);
    // Must follow the computation of `ask`, which reads the flag. It marks the given password as
    // used up.
    if (report.needsPassword)
        m_passwordGiven = false;
    state.waiting = qMax(0, report.waiting);
    state.serverReachable = report.connected;
    state.needsPassword = report.needsPassword;
    state.problem = report.problem;
    setState(state);
    if (ask)
        emit passwordNeeded(report.problem);
}

void Records::startRemote()
{
    const bool lab = m_config.settings.place == RecordsSettings::Place::LabServer;
    m_readerThread = new QThread;
    m_readerThread->setObjectName(QStringLiteral("records history"));
    m_reader = new HistoryReader(m_config.localPath, m_config.local,
                                 lab ? std::optional(m_config.settings.server) : std::nullopt);
    // A direct call is fine here because the reader still belongs to this thread; after
    // moveToThread() calls have to be queued.
    m_reader->setPassword(m_password);
    m_reader->moveToThread(m_readerThread);
    connect(m_reader, &HistoryReader::found, this, &Records::found);
    m_readerThread->start();
    // With records on this PC there is nothing to send: the sender stays null and only the history
    // runs.
    if (!lab)
        return;

    m_senderThread = new QThread;
    m_senderThread->setObjectName(QStringLiteral("records sender"));
    m_sender = new OutboxSender(m_config.localPath, m_config.local, m_config.settings.server,
                                m_config.sending);
    m_sender->moveToThread(m_senderThread);
    connect(m_sender, &OutboxSender::report, this, &Records::takeSenderReport);
    // Each side has its own thread, so the writer's signal is queued to the sender and the writer
    // never waits for a send.
    connect(m_writer, &RecordWriter::queued, m_sender, &OutboxSender::wake);
    m_senderThread->start();
    const QString password = m_password;
    // Queued so that the sender begins its work on its own thread. A password already given takes
    // the place of start(), so the first attempt has it.
    QMetaObject::invokeMethod(
        m_sender,
        [s = m_sender, password] {
            if (password.isEmpty())
                s->start();
            else
                s->setPassword(password);
        },
        Qt::QueuedConnection);
}

void Records::stopRemote()
{
    // A deadline, not a duration: both calls share the three seconds. If the sender takes 2 s to
    // end, the history has 1 s left.
    const QDeadlineTimer wait(
        std::chrono::duration_cast<std::chrono::milliseconds>(kSenderStopWait));
    endThread(
        m_senderThread, m_sender, [](OutboxSender *s) { s->stop(); }, wait);
    endThread(
        m_readerThread, m_reader, [](HistoryReader *r) { r->stop(); }, wait);
}
