// The records shared on a lab server: a real PostgreSQL server that the test
// starts in a temporary folder (pgserver.h), reached through the same API the
// program uses. An outage is the server stopped, not a stand-in.
#include "connectionprobe.h"
#include "labserver.h"
#include "localstore.h"
#include "pgserver.h"
#include "records.h"
#include "recordschema.h"
#include "recordsfixture.h"
#include "recordsql.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace recordsfixture;
using namespace std::chrono_literals;

namespace {

// What a Records object said, by ticket, and how its state went.
struct Watch {
    // Each test that uses a Watch makes it before start(), so that no early signal is missed. A
    // second result for the same ticket replaces the first, while states and password requests are
    // kept in full, so a test can look back at a state that has since passed.
    explicit Watch(Records &records)
    {
        QObject::connect(&records, &Records::written,
                         [this](const WriteResult &r) { written[r.ticket] = r; });
        QObject::connect(&records, &Records::found,
                         [this](const HistoryResult &r) { found[r.ticket] = r; });
        QObject::connect(&records, &Records::stateChanged,
                         [this](const RecordsState &s) { states.push_back(s); });
        QObject::connect(&records, &Records::passwordNeeded,
                         [this](const QString &why) { passwordAsked << why; });
    }
    // A ticket with no answer yet, or with any status but Written, makes this false, so a failed
    // write shows up as waitUntil running out of time. An empty list of tickets counts as written.
    bool allWritten(const std::vector<quint64> &tickets) const
    {
        return std::all_of(tickets.begin(), tickets.end(), [&](quint64 t) {
            const auto it = written.find(t);
            return it != written.end() && it->second.status == WriteResult::Status::Written;
        });
    }
    std::map<quint64, WriteResult> written;
    std::map<quint64, HistoryResult> found;
    std::vector<RecordsState> states;
    QStringList passwordAsked;
};

// Short delays keep the tests quick: the longest one set here, 400 ms, is below the fixed pauses
// of 500 and 1000 ms in which the tests check that retries change nothing.
OutboxSender::Policy quickRetries()
{
    OutboxSender::Policy p;
    p.firstRetry = 100ms;
    p.longestRetry = 400ms;
    return p;
}

Records::Config labConfig(const ServerSettings &server, const QString &localPath,
                          const QString &station = QStringLiteral("Bench 1"))
{
    Records::Config config;
    config.localPath = localPath;
    config.settings.place = RecordsSettings::Place::LabServer;
    config.settings.server = server;
    config.settings.stationName = station;
    config.local.durability = LocalStore::Durability::ProgramCrash;
    config.sending = quickRetries();
    return config;
}

// Every record on the server, in the order it arrived there.
std::vector<Record> serverRecords(const ServerSettings &server)
{
    // A failed connection and a missing table both give an empty list. Callers therefore check the
    // size before they look at single records, and historyFromTheServer can call this repeatedly
    // while the stations are still making the tables.
    LabServer lab;
    if (!lab.connect(server, {}, false).ok)
        return {};
    QSqlQuery q(lab.database());
    // The order by id lets the tests compare row i with the i-th record sent.
    q.exec(QStringLiteral("SELECT %1 FROM records ORDER BY id").arg(recordsql::selectList()));
    std::vector<Record> out;
    while (q.next())
        out.push_back(recordsql::recordFromRow(q));
    return out;
}

// A block of SQL from the README, found by the line that names it.
QString readmeSql(const QString &title)
{
    QFile f(QStringLiteral(TINTRIX_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // The words of the title, wherever the lines break.
    QStringList words = title.split(QLatin1Char(' '));
    // Each word is escaped so that punctuation in a title is matched literally, then the words are
    // joined with \s+: "in any database" becomes in\s+any\s+database, which also matches where the
    // README wraps the line.
    for (QString &word : words)
        word = QRegularExpression::escape(word);
    const QRegularExpressionMatch found =
        QRegularExpression(words.join(QStringLiteral("\\s+"))).match(text);
    if (!found.hasMatch())
        return {};
    const qsizetype at = found.capturedStart();
    const qsizetype start = text.indexOf(QStringLiteral("```sql\n"), at);
    // The opening fence with its line break is 7 characters long, so start + 7 is the first
    // character of the SQL. If no opening fence was found, start is -1 and this search begins at
    // 6; its result doesn't matter, because the check below tests start as well.
    const qsizetype end = text.indexOf(QStringLiteral("```"), start + 7);
    if (start < 0 || end < 0)
        return {};
    // With start at 100 and end at 150 this takes 43 characters, from 107 to 149, including the
    // line break before the closing fence.
    return text.mid(start + 7, end - start - 7);
}

} // namespace

// The tests share one server process but not their data: most take a new database from
// freshDatabase(). A test that stops the server has to start it again, because the ones after it
// use the same process. Roles belong to the whole server, so a role made in one test still exists
// in the next.
class RecordsServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveSessionAndDownloadArriveOnce();
    void serverStoppedInTheMiddle();
    void queueSentThreeTimesLeavesOneEach();
    void serverGoneInTheMiddleOfABatch();
    void upgradeFromVersion1();
    void newerServerRefusedUntouched();
    void passwordAskedOnceKeptInMemory();
    void stationRolesFromTheReadme();
    void historyFromTheServer();
    void testConnectionTellsTheVersion();

private:
    ServerSettings freshDatabase();

    std::unique_ptr<PgServer> m_server;
    int m_databases = 0;
};

void RecordsServerTest::initTestCase()
{
    qputenv("PGPASSFILE", "/nonexistent/pgpass"); // no password but the ones given here
    m_server = std::make_unique<PgServer>();
    // Skipping in initTestCase skips all the tests of the class, so a PC without PostgreSQL
    // reports a skip and not a row of failures.
    if (!m_server->ok())
        QSKIP(qPrintable(QStringLiteral("No PostgreSQL server: %1").arg(m_server->problem())));
}

ServerSettings RecordsServerTest::freshDatabase()
{
    // The counter goes up before it is used, so the names run lab1, lab2 and so on, and no test
    // meets the tables of another.
    const QString name = QStringLiteral("lab%1").arg(++m_databases);
    // A failure here only prints a warning, since a helper that returns a value can't use QVERIFY.
    // The test then fails at its first check that needs the database.
    if (!m_server->createDatabase(name))
        qWarning("%s", qPrintable(m_server->problem()));
    return m_server->settings(name);
}

void RecordsServerTest::liveSessionAndDownloadArriveOnce()
{
    const ServerSettings server = freshDatabase();
    QTemporaryDir dir;
    Records records(labConfig(server, dir.filePath("records.sqlite")));
    Watch watch(records);
    records.start();

    const std::vector<Sent> live = sentBlocks(40);
    Logger logger;
    logLive(logger, records, live);

    const std::vector<Sent> stored = sentBlocks(255, 11);
    SimulatedMeter meter;
    std::vector<Bytes> blocks;
    for (const Sent &s : stored)
        blocks.push_back(s.block());
    meter.setRecords(blocks);
    VirtualClock clock(meter);
    // The whole download goes in as one call and gets one ticket, unlike the live readings, whose
    // tickets logLive gathers in the logger.
    const quint64 download = records.record(downloadedRecords(meter, clock, 1766000000000));
    std::vector<quint64> tickets = logger.tickets;
    tickets.push_back(download);

    QVERIFY(waitUntil([&] { return watch.allWritten(tickets); }));
    // Written speaks only of this PC's own store; serverStoppedInTheMiddle gets it with the server
    // down. The arrival on the server needs this second wait, after which nothing is left in the
    // queue.
    QVERIFY(
        waitUntil([&] { return records.state().waiting == 0 && records.state().serverReachable; }));
    QCOMPARE(records.statusText(), QStringLiteral("Records: lab server"));

    const std::vector<Record> onServer = serverRecords(server);
    QCOMPARE(onServer.size(), 295u);
    for (std::size_t i = 0; i < onServer.size(); ++i) {
        QCOMPARE(onServer[i].key.sequence, qint64(i + 1));
        // The 40 live readings were recorded first and the 255 from the meter's memory after them,
        // 295 in all. Row 39 is live[39], row 40 is stored[0] and row 294 is stored[254], which is
        // memory record 255 because those are counted from 1.
        const Sent &sent = i < 40 ? live[i] : stored[i - 40];
        QString why;
        QVERIFY2(holds(onServer[i], sent, &why),
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(why)));
    }
    QCOMPARE(onServer[40].source.origin, RecordOrigin::Memory);
    QCOMPARE(onServer[294].source.memoryRecord, 255);
    QCOMPARE(onServer[0].stationName, QStringLiteral("Bench 1"));
}

void RecordsServerTest::serverStoppedInTheMiddle()
{
    const ServerSettings server = freshDatabase();
    QTemporaryDir dir;
    Records records(labConfig(server, dir.filePath("records.sqlite")));
    Watch watch(records);
    records.start();
    const std::vector<Sent> sent = sentBlocks(80, 3);
    // The index i counts from 0 and the record's number from 1. As this is the station's only
    // source of records, record i also gets sequence i + 1, which the check at the end relies on.
    const auto logOne = [&](int i) {
        return records.record({recordOf(decodeMeasurementBlock(sent[std::size_t(i)].block()),
                                        RecordOrigin::Live, i + 1, QStringLiteral("Outage"))});
    };
    std::vector<quint64> tickets;
    for (int i = 0; i < 30; ++i)
        tickets.push_back(logOne(i));
    QVERIFY(waitUntil([&] { return watch.allWritten(tickets); }));
    // The queue has to be empty before the server stops. Only then is the number waiting later
    // exactly the 50 records logged during the outage, 80 less these 30.
    QVERIFY(
        waitUntil([&] { return records.state().waiting == 0 && records.state().serverReachable; }));

    QVERIFY(m_server->stop());
    // Logging goes on: each reading is recorded on this PC at once and waits.
    for (int i = 30; i < 80; ++i) {
        tickets.push_back(logOne(i));
        // The short wait runs the event loop, so signals and timers are handled between readings,
        // as in a real session.
        QTest::qWait(5);
    }
    QVERIFY(waitUntil([&] { return watch.allWritten(tickets); }));
    QVERIFY(waitUntil([&] { return records.state().waiting == 50; }));
    QCOMPARE(records.statusText(), QStringLiteral("Records: 50 waiting"));
    QVERIFY(!records.state().serverReachable);
    QVERIFY2(records.state().problem.contains(QStringLiteral("cannot be reached")),
             qPrintable(records.state().problem));

    QVERIFY(m_server->start());
    // Nothing is called on records after the restart: the sender has to find the server again by
    // its own retries.
    QVERIFY(
        waitUntil([&] { return records.state().waiting == 0 && records.state().serverReachable; }));
    QCOMPARE(records.statusText(), QStringLiteral("Records: lab server"));
    // Once each, in order: arrival order is the station's order.
    const std::vector<Record> onServer = serverRecords(server);
    QCOMPARE(onServer.size(), 80u);
    for (std::size_t i = 0; i < onServer.size(); ++i) {
        QCOMPARE(onServer[i].key.sequence, qint64(i + 1));
        QString why;
        QVERIFY2(holds(onServer[i], sent[i], &why), qPrintable(why));
    }
    // The count of waiting records rose while the server was away.
    QVERIFY(std::any_of(watch.states.begin(), watch.states.end(),
                        [](const RecordsState &s) { return s.waiting > 10; }));
}

void RecordsServerTest::queueSentThreeTimesLeavesOneEach()
{
    // This test sends through LabServer directly, without Records or an outbox, so that the very
    // same keys can be sent again.
    const ServerSettings server = freshDatabase();
    std::vector<Record> batch;
    for (const Sent &s : sentBlocks(250)) {
        batch.push_back(recordOf(decodeMeasurementBlock(s.block()), RecordOrigin::Live,
                                 int(batch.size()) + 1, QStringLiteral("Thrice")));
        // The record is already in the batch here, so size() gives 1 for the first one. The number
        // passed to recordOf above is worked out before the push and needs the + 1 to give the
        // same value. The station id is fixed, which makes every round carry identical keys.
        batch.back().key = {QStringLiteral("7d1f1c3e-0000-4000-8000-000000000001"),
                            qint64(batch.size())};
        batch.back().stationName = QStringLiteral("Bench 1");
    }
    LabServer lab;
    QVERIFY2(lab.connect(server, {}).ok, "connect");
    std::vector<int> arrived;
    for (int round = 0; round < 3; ++round) {
        // Starting from -1 sets a count that send() never filled in apart from a true 0, which is
        // what the later rounds expect.
        int n = -1;
        const StoreProblem problem = lab.send(batch, 100, &n);
        QVERIFY2(!problem, qPrintable(problem.message));
        arrived.push_back(n);
    }
    // All 250 are new in the first round. In the next two the server already has every key, and
    // that counts as 0 arrivals, not as an error.
    QCOMPARE(arrived, (std::vector<int>{250, 0, 0}));
    QCOMPARE(serverRecords(server).size(), 250u);
}

void RecordsServerTest::serverGoneInTheMiddleOfABatch()
{
    const ServerSettings server = freshDatabase();
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // 500 records waiting before the server is first reached.
    {
        LocalStore local;
        QVERIFY(local.open(path, {}).ok());
        std::vector<Record> batch;
        for (const Sent &s : sentBlocks(500))
            batch.push_back(recordOf(decodeMeasurementBlock(s.block()), RecordOrigin::Live,
                                     int(batch.size()) + 1, QStringLiteral("Batch")));
        // These records go into the store without passing through Records, so the names are filled
        // in by hand.
        for (Record &r : batch)
            r.stationName = r.operatorName = QStringLiteral("x");
        // The records must be stored as waiting for the server, not just saved: the test later
        // counts all 500 in the queue of a Records object opened on this file. The block ends here
        // so that the store is closed before then.
        QCOMPARE(local.write(batch, true).newCount, 500);
    }
    // The server takes its time over record 250, half way through the
    // sender's one transaction of 500, long enough to be stopped then.
    LabServer owner;
    // Connecting first makes the tables, which the trigger needs to exist.
    QVERIFY(owner.connect(server, {}).ok);
    QSqlQuery q(owner.database());
    // The trigger runs before each row goes in and returns NEW, so the row is kept; returning NULL
    // would drop it silently. Only sequence 250 sleeps, for two seconds, with 249 rows already
    // inserted but not committed.
    QVERIFY(q.exec(QStringLiteral(
        "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN IF NEW.seq = 250 THEN PERFORM pg_sleep(2); END IF; RETURN NEW; END$$")));
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER slow BEFORE INSERT ON records "
                                  "FOR EACH ROW EXECUTE FUNCTION slow()")));
    owner.close();

    Records::Config config = labConfig(server, path);
    // The chunk has to cover the whole queue. With chunks of 100, records 1 to 200 would be
    // committed before record 250 slept, and the server would not be empty after the restart.
    config.sending.chunk = 500;
    Records records(config);
    records.start();
    // This asks over a connection of its own whether some session is inside pg_sleep, which shows
    // that the batch is half done. psql returns text, hence the comparison with "1".
    const auto sleeping = [&] {
        return m_server->psql(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                             "WHERE wait_event = 'PgSleep'")) == QLatin1String("1");
    };
    QVERIFY(waitUntil(sleeping, 10000));
    QVERIFY(m_server->stop());
    QVERIFY(waitUntil([&] { return !records.state().problem.isEmpty(); }));
    QCOMPARE(records.state().waiting, 500); // the batch rolled back; all still wait

    QVERIFY(m_server->start());
    // The sender may already be trying again, but the trigger is still there, so a new batch also
    // takes at least two seconds before it can commit. A count made right after the restart
    // therefore sees only what the stopped transaction left behind: nothing.
    QCOMPARE(m_server->psql(QStringLiteral("SELECT count(*) FROM records"), server.database),
             QStringLiteral("0"));
    // The longer limit leaves room for reconnecting and for the trigger's second sleep.
    QVERIFY(waitUntil([&] { return records.state().waiting == 0; }, 30000));
    const std::vector<Record> onServer = serverRecords(server);
    QCOMPARE(onServer.size(), 500u);
    // 500 rows with 500 different sequence numbers mean that none is missing and none came twice.
    std::set<qint64> keys;
    for (const Record &r : onServer)
        keys.insert(r.key.sequence);
    QCOMPARE(keys.size(), 500u);
}

void RecordsServerTest::upgradeFromVersion1()
{
    const ServerSettings server = freshDatabase();
    const std::vector<Sent> sent = sentBlocks(4);
    {
        LabServer lab;
        // The tables must not be made at the current version here, because the next step makes
        // them at version 1 by hand.
        QVERIFY(lab.connect(server, {}, false).ok);
        QSqlDatabase db = lab.database();
        const recordschema::SchemaCheck v1 =
            recordschema::prepareSchema(db, SqlDialect::PostgreSQL, false, 1);
        QCOMPARE(v1.now, 1);
        QSqlQuery insert(db);
        // One statement takes all four rows. The loop binds the values of each record in turn, and
        // the single exec() after it inserts them together. The version 1 column list is used for
        // both the statement and the count given to bindRecord, so the two agree.
        QVERIFY(insert.prepare(
            recordsql::insertStatement(recordschema::recordColumnsOfVersion1(), 4, true)));
        for (int i = 0; i < 4; ++i) {
            Record r = recordOf(decodeMeasurementBlock(sent[std::size_t(i)].block()),
                                RecordOrigin::Memory, i + 1, QStringLiteral("Old"));
            r.key = {QStringLiteral("old-station"), i + 1};
            r.stationName = r.operatorName = QStringLiteral("v1");
            recordsql::bindRecord(insert, r, int(recordschema::recordColumnsOfVersion1().size()));
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    // A station of this version upgrades it on its first connection.
    LabServer lab;
    const LabServer::Connection c = lab.connect(server, {});
    QVERIFY2(c.ok, qPrintable(c.problem));
    // versionFound is what the connection met before it upgraded; the version read from the
    // database below is what it left.
    QCOMPARE(c.versionFound, 1);
    QSqlDatabase db = lab.database();
    QCOMPARE(recordschema::readVersion(db), recordschema::kVersion);
    QVERIFY(c.searchIndex);

    Record r = recordOf(decodeMeasurementBlock(sent[0].block()), RecordOrigin::Live, 9,
                        QStringLiteral("New"));
    r.key = {QStringLiteral("new-station"), 1};
    r.sampleName = QStringLiteral("Sample A");
    // The new record carries a sample name and a judgement, to show that the upgraded table holds
    // both. The four old rows must read back with their values intact and no judgement.
    r.judgement = RecordJudgement{QStringLiteral("std"), 2, QStringLiteral("fail"),
                                  QStringLiteral("dE*ab 3.1 > 2.0")};
    // send() returns a problem that is true when something went wrong, so the negation means
    // success.
    QVERIFY(!lab.send({r}));
    const std::vector<Record> all = serverRecords(server);
    QCOMPARE(all.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        QString why;
        QVERIFY2(holds(all[std::size_t(i)], sent[std::size_t(i)], &why), qPrintable(why));
        QVERIFY(!all[std::size_t(i)].judgement);
    }
    QCOMPARE(all[4].sampleName, r.sampleName);
    QCOMPARE(all[4].judgement, r.judgement);
}

void RecordsServerTest::newerServerRefusedUntouched()
{
    const ServerSettings server = freshDatabase();
    {
        LabServer lab;
        QVERIFY(lab.connect(server, {}).ok);
        // The number must be above the version this program knows. When kVersion rises, this 3 and
        // the version texts expected in this test and in testConnectionTellsTheVersion have to
        // move with it.
        QVERIFY(QSqlQuery(lab.database())
                    .exec(QStringLiteral("UPDATE schema_version SET version = 3")));
    }
    const QString before = m_server->dump(server.database);
    // This makes sure the dump really holds the tables; two empty dumps would also be equal at the
    // end.
    QVERIFY(before.contains(QStringLiteral("CREATE TABLE public.records")));

    QTemporaryDir dir;
    Records records(labConfig(server, dir.filePath("records.sqlite")));
    Watch watch(records);
    records.start();
    std::vector<quint64> tickets;
    for (const Sent &s : sentBlocks(5))
        tickets.push_back(records.record(
            {recordOf(decodeMeasurementBlock(s.block()), RecordOrigin::Live, 1, "J")}));
    QVERIFY(waitUntil([&] { return watch.allWritten(tickets); }));
    // The refusal concerns the server only: the five records are written on this PC as usual and
    // stay in the queue.
    QVERIFY(waitUntil(
        [&] { return records.state().waiting == 5 && !records.state().problem.isEmpty(); }));
    const QString problem = records.state().problem;
    QVERIFY2(problem.contains(QStringLiteral("has version 3")), qPrintable(problem));
    QVERIFY(problem.contains(QStringLiteral("version 2 at most")));
    QVERIFY(problem.contains(QStringLiteral("Nothing was written")));
    QTest::qWait(1000); // retries meanwhile
    QCOMPARE(m_server->dump(server.database), before);
}

void RecordsServerTest::passwordAskedOnceKeptInMemory()
{
    ServerSettings server = freshDatabase();
    const QString secret = QStringLiteral("s3cret-of-bench-2");
    // Owning the database lets the role make the tables, which its first successful connection has
    // to do.
    m_server->psql(
        QStringLiteral("CREATE ROLE bench_pw LOGIN PASSWORD '%1' IN ROLE password_users; "
                       "GRANT ALL ON DATABASE %2 TO bench_pw; "
                       "ALTER DATABASE %2 OWNER TO bench_pw")
            .arg(secret, server.database));
    server.user = QStringLiteral("bench_pw");
    QTemporaryDir dir;
    Records records(labConfig(server, dir.filePath("records.sqlite")));
    Watch watch(records);
    records.start();
    const quint64 t = records.record({recordOf(Reading{}, RecordOrigin::Live, 1, "J")});
    QVERIFY(waitUntil([&] { return watch.allWritten({t}) && records.state().waiting == 1; }));
    QVERIFY(waitUntil([&] { return !watch.passwordAsked.isEmpty(); }));
    QVERIFY2(watch.passwordAsked.front().contains(QStringLiteral("no password supplied")),
             qPrintable(watch.passwordAsked.front()));

    QTest::qWait(500);                       // retries meanwhile
    QCOMPARE(watch.passwordAsked.size(), 1); // asked once, not at every retry

    // A wrong one is refused, and asked for again, once.
    records.setPassword(QStringLiteral("wrong"));
    QVERIFY(waitUntil([&] {
        return records.state().problem.contains(QStringLiteral("password authentication failed"));
    }));
    QCOMPARE(records.state().waiting, 1);
    // The count includes the first request, so 2 means that the refused password led to one more.
    QVERIFY(waitUntil([&] { return watch.passwordAsked.size() == 2; }));
    QTest::qWait(500);
    QCOMPARE(watch.passwordAsked.size(), 2);

    records.setPassword(secret);
    QVERIFY(
        waitUntil([&] { return records.state().waiting == 0 && records.state().serverReachable; }));
    // Every state sent during the test is searched, since the problem text is shown to the user
    // and must not give the password away.
    for (const RecordsState &s : watch.states)
        QVERIFY(!s.problem.contains(secret));
    // server now names the role that needs a password, so the check connects with the default
    // settings instead.
    QCOMPARE(serverRecords(m_server->settings(server.database)).size(), 1u);

    // libpq's own password file works without asking.
    QTemporaryDir home;
    const QString pgpass = home.filePath("pgpass");
    QFile f(pgpass);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password, and the stars match anything, so the
    // line fits whatever port and database the test uses.
    f.write(QStringLiteral("*:*:*:bench_pw:%1\n").arg(secret).toUtf8());
    f.close();
    // On Unix libpq ignores a password file that the group or others can read, so the file is
    // limited to its owner.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
    LabServer lab;
    const LabServer::Connection c = lab.connect(server, {});
    // The variable belongs to the whole process. It is put back before the check, because a
    // failing QVERIFY leaves the function at once and later tests would then find this file.
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    QVERIFY2(c.ok, qPrintable(c.problem));
}

void RecordsServerTest::stationRolesFromTheReadme()
{
    // The administrator's SQL as the README gives it, run as it says.
    const QString roles = readmeSql(QStringLiteral("As a superuser, in any database"));
    const QString schema = readmeSql(QStringLiteral("As a superuser, in the database tintrix"));
    // The three blocks have to run in order: roles first, then the schema, and the grants only
    // after the owner's first connection, because they need tables that don't exist before it.
    const QString grants = readmeSql(QStringLiteral("once Tintrix has made its tables"));
    QVERIFY(!roles.isEmpty() && !schema.isEmpty() && !grants.isEmpty());
    bool ok = false;
    m_server->psql(roles, QStringLiteral("postgres"), &ok);
    QVERIFY2(ok, qPrintable(m_server->problem()));
    m_server->psql(schema, QStringLiteral("tintrix"), &ok);
    QVERIFY2(ok, qPrintable(m_server->problem()));

    ServerSettings owner =
        m_server->settings(QStringLiteral("tintrix"), QStringLiteral("tintrix_owner"));
    ServerSettings station =
        m_server->settings(QStringLiteral("tintrix"), QStringLiteral("bench1"));
    // A station before the owner's first start is told who can make the tables.
    {
        LabServer lab;
        const LabServer::Connection c = lab.connect(station, {});
        QVERIFY(!c.ok);
        QVERIFY2(c.problem.contains(QStringLiteral("as the role that owns them")),
                 qPrintable(c.problem));
    }
    {
        LabServer lab;
        const LabServer::Connection c = lab.connect(owner, {});
        QVERIFY2(c.ok, qPrintable(c.problem));
        QVERIFY(c.searchIndex); // pg_trgm is trusted: the database's owner may add it
    }
    m_server->psql(grants, QStringLiteral("tintrix"), &ok);
    QVERIFY2(ok, qPrintable(m_server->problem()));

    // A station sends, and finds; it changes and deletes nothing, and makes no tables.
    LabServer lab;
    const LabServer::Connection c = lab.connect(station, {});
    QVERIFY2(c.ok, qPrintable(c.problem));
    Record r = recordOf(Reading{}, RecordOrigin::Live, 1, QStringLiteral("Roles"));
    r.key = {QStringLiteral("station-of-bench-1"), 1};
    r.stationName = r.operatorName = QStringLiteral("bench1");
    QVERIFY(!lab.send({r}));
    QVERIFY(!lab.send({r})); // again: nothing new, no error
    QCOMPARE(lab.search({}).records.size(), 1u);
    QSqlQuery q(lab.database());
    // Each statement has to fail for lack of privilege and not for another reason, such as a
    // typing error, so the SQLSTATE is compared as well. Each runs in a transaction of its own, so
    // one refusal doesn't spoil the next.
    for (const QString &sql :
         {QStringLiteral("UPDATE records SET job = 'changed'"),
          QStringLiteral("DELETE FROM records"),
          QStringLiteral("INSERT INTO schema_version (version) VALUES (99)"),
          QStringLiteral("UPDATE schema_version SET version = 99"),
          QStringLiteral("CREATE TABLE mine (a int)"), QStringLiteral("DROP TABLE records")}) {
        QVERIFY2(!q.exec(sql), qPrintable(sql));
        QCOMPARE(q.lastError().nativeErrorCode(),
                 QStringLiteral("42501")); // insufficient privilege
    }

    // An owner that may make tables but not extensions: no trigram index, and
    // the text search still answers.
    m_server->psql(QStringLiteral("CREATE DATABASE plain;\nCREATE ROLE plain_owner LOGIN;"));
    // The right is given on the schema only. Adding even a trusted extension takes the CREATE
    // right on the database, which this role lacks.
    m_server->psql(QStringLiteral("GRANT CREATE ON SCHEMA public TO plain_owner"),
                   QStringLiteral("plain"));
    LabServer plain;
    const LabServer::Connection p = plain.connect(
        m_server->settings(QStringLiteral("plain"), QStringLiteral("plain_owner")), {});
    QVERIFY2(p.ok, qPrintable(p.problem));
    QVERIFY(!p.searchIndex);
    r.job = QStringLiteral("Found by text");
    QVERIFY(!plain.send({r}));
    HistoryFilter byText;
    // The capitals, and a phrase that starts inside "Found by text", show that the search ignores
    // case and matches within the field without the index.
    byText.text = QStringLiteral("BY TEXT");
    QCOMPARE(plain.search(byText).records.size(), 1u);
}

void RecordsServerTest::historyFromTheServer()
{
    const ServerSettings server = freshDatabase();
    QTemporaryDir dir1, dir2;
    // Separate local files make these two stations, each with its own queue, though both run in
    // one process.
    Records one(labConfig(server, dir1.filePath("records.sqlite"), QStringLiteral("Bench 1")));
    Records two(labConfig(server, dir2.filePath("records.sqlite"), QStringLiteral("Bench 2")));
    Watch watch(one);
    one.start();
    two.start();
    for (int i = 0; i < 3; ++i) {
        one.record({recordOf(Reading{}, RecordOrigin::Live, i, QStringLiteral("Shared job"))});
        two.record({recordOf(Reading{}, RecordOrigin::Live, i, QStringLiteral("Shared job"))});
    }
    QVERIFY(waitUntil([&] { return serverRecords(server).size() == 6; }));

    HistoryFilter filter;
    filter.job = QStringLiteral("Shared job");
    const quint64 t = one.search(filter);
    QVERIFY(waitUntil([&] { return watch.found.count(t) > 0; }));
    QVERIFY(watch.found[t].fromServer);
    QCOMPARE(watch.found[t].records.size(), 6u); // both stations'

    // The server away: this PC's own records answer, and the result says why.
    QVERIFY(m_server->stop());
    const quint64 u = one.search(filter);
    QVERIFY(waitUntil([&] { return watch.found.count(u) > 0; }, 30000));
    // The server comes back before the results are checked, so a failing check below doesn't leave
    // it stopped for the next test.
    QVERIFY(m_server->start());
    QVERIFY(!watch.found[u].fromServer);
    // Only the three records of Bench 1 are in its own store; the other three were known to it
    // through the server alone.
    QCOMPARE(watch.found[u].records.size(), 3u);
    QVERIFY(watch.found[u].problem.startsWith(QStringLiteral("Only this PC's records")));
}

void RecordsServerTest::testConnectionTellsTheVersion()
{
    const ServerSettings server = freshDatabase();
    ConnectionReport r = testConnection(server, {});
    QVERIFY(r.connected);
    // Version 0 stands for a database without the tables, which is a successful connection all the
    // same.
    QCOMPARE(r.version, 0);
    QVERIFY2(r.text.contains(QStringLiteral("no Tintrix tables yet")), qPrintable(r.text));
    // to_regclass gives NULL for a name that doesn't exist, where a plain query on the table would
    // end in an error.
    QCOMPARE(
        m_server->psql(QStringLiteral("SELECT to_regclass('records') IS NULL"), server.database),
        QStringLiteral("t")); // a test makes nothing

    LabServer lab;
    QVERIFY(lab.connect(server, {}).ok);
    r = testConnection(server, {});
    QCOMPARE(r.version, recordschema::kVersion);
    QVERIFY2(r.text.contains(QStringLiteral("have version 2")), qPrintable(r.text));

    QVERIFY(
        QSqlQuery(lab.database()).exec(QStringLiteral("UPDATE schema_version SET version = 5")));
    r = testConnection(server, {});
    QVERIFY(r.newer);
    QVERIFY2(r.text.contains(QStringLiteral("has version 5")), qPrintable(r.text));

    // Asked through the probe, as the Preferences window asks: the answer comes later.
    ServerSettings nobody = server;
    nobody.user = QStringLiteral("nobody_here");
    ConnectionProbe probe;
    std::optional<ConnectionReport> answer;
    QObject::connect(&probe, &ConnectionProbe::finished,
                     [&](const ConnectionReport &report) { answer = report; });
    probe.start(nobody, {});
    // The answer arrives through a signal, so the optional stays empty until the probe has
    // finished, whether or not the connection worked.
    QVERIFY(waitUntil([&] { return answer.has_value(); }));
    QVERIFY(!answer->connected);
    QVERIFY2(answer->text.contains(QStringLiteral("nobody_here")), qPrintable(answer->text));
}

// This main makes a QCoreApplication without a GUI, which gives the signals, timers and waits
// above their event loop.
QTEST_GUILESS_MAIN(RecordsServerTest)
#include "tst_records_server.moc"
