// Stations as separate processes (recordschild): four writing into one lab
// server at once, and one killed with SIGKILL in the middle of its writes.
#include "labserver.h"
#include "localstore.h"
#include "pgserver.h"
#include "records.h"
#include "recordsfixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace recordsfixture;

namespace {

// A run of recordschild, and the acknowledgements it printed.
class Child {
public:
    explicit Child(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.start(QStringLiteral(RECORDS_CHILD_PATH), arguments);
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool finished(int ms)
    {
        const bool done = m_process.waitForFinished(ms);
        read();
        return done && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // SIGKILL: no handler, no destructor, no flush runs.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
        read();
    }
    int acknowledged() const { return m_lastAcknowledged; }
    bool said(const QString &word) const { return m_lines.contains(word); }
    QStringList problems() const { return m_lines.filter(QStringLiteral("PROBLEM")); }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            m_lines << line;
            const QStringList f = line.split(QLatin1Char(' '));
            // ACK first last: batches are acknowledged in order.
            if (f.value(0) == QLatin1String("ACK"))
                m_lastAcknowledged = f.value(2).toInt();
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    int m_lastAcknowledged = 0;
};

} // namespace

class RecordsStationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fourStationsAtOnce();
    void writerKilledDuringWrites();

private:
    std::unique_ptr<PgServer> m_server;
};

void RecordsStationsTest::initTestCase()
{
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    m_server = std::make_unique<PgServer>();
    if (!m_server->ok())
        QSKIP(qPrintable(QStringLiteral("No PostgreSQL server: %1").arg(m_server->problem())));
}

void RecordsStationsTest::fourStationsAtOnce()
{
    // Four stations start together on an empty database: they make its tables
    // (taking turns) and each sends its 10,000 records.
    QVERIFY(m_server->createDatabase(QStringLiteral("stations")));
    QTemporaryDir dir;
    std::vector<std::unique_ptr<Child>> children;
    for (int s = 1; s <= 4; ++s)
        children.push_back(std::make_unique<Child>(
            QStringList{"--db", dir.filePath(QStringLiteral("station%1/records.sqlite").arg(s)),
                        "--count", "10000", "--batches", "1,20,50", "--label",
                        QStringLiteral("Station %1").arg(s), "--server", m_server->socketFolder(),
                        "stations", PgServer::superuser(), "--until-sent"}));
    for (auto &child : children) {
        QVERIFY(child->finished(600000));
        QVERIFY(child->said(QStringLiteral("SENT")));
        QCOMPARE(child->acknowledged(), 10000);
    }

    const QString perStation = m_server->psql(
        QStringLiteral("SELECT station_name, count(*), count(DISTINCT seq), min(seq), max(seq), "
                       "count(DISTINCT station_id) FROM records GROUP BY station_name "
                       "ORDER BY station_name"),
        QStringLiteral("stations"));
    QCOMPARE(perStation.split(QLatin1Char('\n')),
             QStringList({"Station 1|10000|10000|1|10000|1", "Station 2|10000|10000|1|10000|1",
                          "Station 3|10000|10000|1|10000|1", "Station 4|10000|10000|1|10000|1"}));
    QCOMPARE(
        m_server->psql(QStringLiteral("SELECT count(*), count(DISTINCT station_id) FROM records"),
                       QStringLiteral("stations")),
        QStringLiteral("40000|4"));
}

void RecordsStationsTest::writerKilledDuringWrites()
{
    // Three runs of one station on one database, each killed at a random
    // moment in the middle of its writes (batches of 1, 7 and 255 records),
    // each with its outbox for a lab server.
    QVERIFY(m_server->createDatabase(QStringLiteral("killed")));
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    const std::vector<Sent> pool = sentBlocks(1000);
    std::vector<int> acknowledged;
    for (int run = 1; run <= 3; ++run) {
        Child child({"--db", path, "--count", "10000000", "--batches", "1,7,255", "--label",
                     QStringLiteral("Run %1").arg(run), "--server", m_server->socketFolder(),
                     "killed", PgServer::superuser()});
        QVERIFY(waitUntil([&] { return child.acknowledged() > 0; }, 30000));
        QTest::qWait(200 + int(QRandomGenerator::global()->bounded(800)));
        child.kill();
        QVERIFY(child.problems().isEmpty());
        acknowledged.push_back(child.acknowledged());
    }

    // Nothing half-written: the database is whole, every record holds exactly
    // what was handed over, the station's numbers have no gap, and every run's
    // records run from 1 without a gap up to at least what it was told was written.
    LocalStore store;
    QVERIFY(store.open(path, {}).ok());
    QSqlQuery check(store.database());
    QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    HistoryFilter all;
    all.limit = 100000000;
    std::vector<Record> records = store.search(all).records;
    std::reverse(records.begin(), records.end());
    std::vector<int> lastOfRun(3, 0);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record &r = records[k];
        QCOMPARE(r.key.sequence, qint64(k + 1));
        const int run = r.job.mid(4).toInt();
        const int i = r.rowText.section(QLatin1Char('\t'), 0, 0).toInt();
        QVERIFY(run >= 1 && run <= 3);
        QCOMPARE(i, lastOfRun[std::size_t(run - 1)] + 1);
        lastOfRun[std::size_t(run - 1)] = i;
        QString why;
        QVERIFY2(holds(r, pool[std::size_t((i - 1) % 1000)], &why), qPrintable(why));
    }
    for (int run = 0; run < 3; ++run)
        qInfo("run %d killed: %d records acknowledged, %d stored", run + 1,
              acknowledged[std::size_t(run)], lastOfRun[std::size_t(run)]);
    for (int run = 0; run < 3; ++run)
        QVERIFY2(lastOfRun[std::size_t(run)] >= acknowledged[std::size_t(run)],
                 qPrintable(QStringLiteral("run %1: %2 stored, %3 acknowledged")
                                .arg(run + 1)
                                .arg(lastOfRun[std::size_t(run)])
                                .arg(acknowledged[std::size_t(run)])));
    const qint64 total = qint64(records.size());
    store.close();

    // The outbox survived the kills: a next run sends what waits, and the
    // server ends with every record once.
    Records::Config config;
    config.localPath = path;
    config.settings.place = RecordsSettings::Place::LabServer;
    config.settings.server = m_server->settings(QStringLiteral("killed"));
    config.sending.firstRetry = std::chrono::milliseconds(100);
    Records next(config);
    next.start();
    QVERIFY(waitUntil([&] { return next.state().serverReachable && next.state().waiting == 0; },
                      60000));
    QCOMPARE(m_server->psql(
                 QStringLiteral("SELECT count(*), count(DISTINCT seq), max(seq) FROM records"),
                 QStringLiteral("killed")),
             QStringLiteral("%1|%1|%1").arg(total));
}

QTEST_GUILESS_MAIN(RecordsStationsTest)
#include "tst_records_stations.moc"
