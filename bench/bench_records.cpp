// The records database, on this PC (SQLite) and on a lab server (a throwaway
// PostgreSQL started here, as the tests start one):
// - recording one reading: from handing it to Records on the caller's thread to
//   its acknowledgement (on the disk), median and 99th percentile, and what the
//   hand-over itself costs the caller's thread; on the server, one record's
//   transaction as the sender sends it;
// - sending 10,000 waiting records to the server (a start with a full outbox);
// - history searches over 1,000,000 records: a date range and a job, a day,
//   a text found rarely and one found often.
//
// usage: bench_records [records] [folder]
// records: how many the searches run over (1,000,000); folder: where the SQLite
// files go (a scratch folder in /tmp by default: give one on the disk that holds
// the user's data folder to measure that disk).
// Goals: one reading under 2 ms (median) and 10 ms (99th percentile), never on
// the user interface's thread; 10,000 records sent in under 5 s; a date range
// and a job found in under 0.2 s, a text in under 1 s.
#include "labserver.h"
#include "localstore.h"
#include "pgserver.h"
#include "records.h"
#include "recordschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 kStart = 1735689600000; // 2025-01-01 UTC
constexpr qint64 kStep = 63000;          // a record every 63 s: 1,000,000 in two years

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::size_t(p * double(values.size() - 1))];
}

// Record n of a plausible lab: 2,000 jobs of 500 records each, eight
// stations, twenty operators, one record in a hundred with a sample name.
Record plausibleRecord(std::mt19937 &rng, qint64 n)
{
    std::uniform_int_distribution<std::uint32_t> magnitude(0, 120000);
    Reading reading;
    for (int i = 1; i <= value::kCount; ++i) {
        reading.presentBits |= 1u << (i - 1);
        if (i > value::Bs && rng() % 2)
            reading.negativeBits |= 1u << (i - 1);
        reading.magnitude[std::size_t(i - 1)] = magnitude(rng);
    }
    Record r;
    r.recordedAtMs = kStart + n * kStep;
    r.utcOffsetSeconds = 3600;
    r.source.origin = n % 3 ? RecordOrigin::Live : RecordOrigin::Memory;
    if (r.source.origin == RecordOrigin::Memory) {
        r.source.memoryRecord = int(n % 255) + 1;
        r.source.downloadedAtMs = r.recordedAtMs;
    }
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.stationName = QStringLiteral("Bench %1").arg(n % 8 + 1);
    r.operatorName = QStringLiteral("Operator %1").arg(n % 20 + 1);
    r.job = QStringLiteral("Job %1 paint batch").arg(n / 500 + 1, 4, 10, QLatin1Char('0'));
    if (n % 100 == 0)
        r.sampleName = QStringLiteral("Sample %1").arg(n);
    r.reading = reading;
    r.rowText = QString::fromStdString(gridRowText(std::to_string(n % 255 + 1), reading));
    return r;
}

// Runs the event loop until the condition holds (or a minute has passed).
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Latency {
    double medianMs = 0, p99Ms = 0, handOverUs = 0;
};

// One reading at a time, as live logging hands them over, each acknowledged
// before the next.
Latency recordOneByOne(const QString &path, LocalStore::Durability durability, int n)
{
    Records::Config config;
    config.localPath = path;
    config.local.durability = durability;
    Records records(config);
    records.start();
    waitFor([&] { return records.openReport().has_value(); });
    std::mt19937 rng(1);
    std::vector<double> ms, handOver;
    quint64 awaited = 0;
    bool acknowledged = false;
    QObject::connect(&records, &Records::written, [&](const WriteResult &r) {
        if (r.ticket == awaited && r.status == WriteResult::Status::Written)
            acknowledged = true;
    });
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        Record r = plausibleRecord(rng, i);
        r.stampNow();
        acknowledged = false;
        t.start();
        awaited = records.record({r});
        handOver.push_back(double(t.nsecsElapsed()) / 1e3);
        waitFor([&] { return acknowledged; });
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return {percentile(ms, 0.5), percentile(ms, 0.99), percentile(handOver, 0.5)};
}

void fillLocal(LocalStore &store, qint64 count, bool outbox)
{
    std::mt19937 rng(2);
    for (qint64 at = 0; at < count;) {
        std::vector<Record> batch;
        for (int i = 0; i < 10000 && at < count; ++i, ++at)
            batch.push_back(plausibleRecord(rng, at));
        store.write(batch, outbox);
    }
}

void fillServer(LabServer &lab, qint64 count)
{
    std::mt19937 rng(2);
    for (qint64 at = 0; at < count;) {
        std::vector<Record> batch;
        for (int i = 0; i < 5000 && at < count; ++i, ++at) {
            batch.push_back(plausibleRecord(rng, at));
            batch.back().key = {QStringLiteral("bench-station-%1").arg(at % 8 + 1), at + 1};
        }
        if (const StoreProblem p = lab.send(batch, 200))
            std::printf("    send failed: %s\n", qPrintable(p.message));
    }
}

// The searches, each run five times after a first (cold) run; prints the
// first and the median.
template <typename Search> void searches(qint64 count, Search search)
{
    const qint64 end = kStart + count * kStep;
    struct Case {
        const char *name;
        HistoryFilter filter;
    };
    std::vector<Case> cases;
    HistoryFilter f;
    f.fromMs = end - 30LL * 86400000;
    f.untilMs = end;
    f.job = QStringLiteral("Job %1 paint batch").arg(count / 500, 4, 10, QLatin1Char('0'));
    cases.push_back({"a date range (30 days) and a job", f});
    f = {};
    f.fromMs = kStart + count * kStep / 2;
    f.untilMs = f.fromMs.value() + 86400000;
    cases.push_back({"a day", f});
    f = {};
    f.text = QStringLiteral("sample %1").arg(count / 2 / 100 * 100);
    cases.push_back({"a text found once (sample name)", f});
    f.text = QStringLiteral("PAINT batch");
    cases.push_back({"a text found everywhere, 1,000 newest", f});
    f = {};
    f.text = QStringLiteral("operator 7");
    f.fromMs = end - 90LL * 86400000;
    cases.push_back({"a text in the last 90 days", f});
    for (const Case &c : cases) {
        std::vector<double> ms;
        std::size_t found = 0;
        QString problem;
        for (int run = 0; run < 6; ++run) {
            QElapsedTimer t;
            t.start();
            const HistoryResult r = search(c.filter);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            found = r.records.size();
            problem = r.problem;
        }
        const double first = ms.front();
        ms.erase(ms.begin());
        std::printf("    %-40s %8.1f ms first, %8.1f ms median  (%zu found)%s%s\n", c.name, first,
                    percentile(ms, 0.5), found, problem.isEmpty() ? "" : "  ", qPrintable(problem));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    const qint64 count = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 1000000;
    QTemporaryDir scratch(argc > 2
                              ? QString::fromLocal8Bit(argv[2]) + QLatin1String("/bench-XXXXXX")
                              : QDir::tempPath() + QLatin1String("/bench-records-XXXXXX"));
    qputenv("PGPASSFILE", "/nonexistent/pgpass");

    std::printf(
        "Recording one reading on this PC (500 readings, each acknowledged before the next):\n");
    for (const auto &[durability, name] :
         {std::pair{LocalStore::Durability::OnDisk, "on the disk (synchronous=FULL), the default"},
          std::pair{LocalStore::Durability::ProgramCrash, "past a crash (synchronous=NORMAL)"}}) {
        const Latency l =
            recordOneByOne(scratch.filePath(QStringLiteral("one-%1.sqlite").arg(int(durability))),
                           durability, 500);
        std::printf("    %-46s median %6.2f ms, 99th percentile %6.2f ms; the caller's thread "
                    "%5.1f us\n",
                    name, l.medianMs, l.p99Ms, l.handOverUs);
    }

    PgServer server(false); // fsync on: commits reach the disk
    if (!server.ok()) {
        std::printf("No PostgreSQL server: %s\n", qPrintable(server.problem()));
        return 1;
    }
    server.createDatabase(QStringLiteral("one"));
    {
        LabServer lab;
        lab.connect(server.settings(QStringLiteral("one")), {});
        std::mt19937 rng(3);
        std::vector<double> ms;
        for (int i = 0; i < 500; ++i) {
            Record r = plausibleRecord(rng, i);
            r.key = {QStringLiteral("bench"), i + 1};
            QElapsedTimer t;
            t.start();
            lab.send({r});
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("One record sent to the lab server (its own transaction, on the sender's "
                    "thread):\n    median %6.2f ms, 99th percentile %6.2f ms\n",
                    percentile(ms, 0.5), percentile(ms, 0.99));
    }

    // A station that was offline: 10,000 records in its outbox, sent on its next start.
    server.createDatabase(QStringLiteral("waiting"));
    {
        const QString path = scratch.filePath(QStringLiteral("waiting.sqlite"));
        {
            LocalStore store;
            store.open(path, {});
            fillLocal(store, 10000, true);
        }
        Records::Config config;
        config.localPath = path;
        config.settings.place = RecordsSettings::Place::LabServer;
        config.settings.server = server.settings(QStringLiteral("waiting"));
        QElapsedTimer t;
        t.start();
        Records records(config);
        records.start();
        waitFor([&] { return records.state().serverReachable && records.state().waiting == 0; });
        std::printf("Sending 10,000 waiting records to the lab server: %.2f s (from the start, "
                    "connecting included)\n",
                    double(t.elapsed()) / 1e3);
    }

    std::printf("History searches over %lld records, 1,000 newest at most:\n", count);
    {
        const QString path = scratch.filePath(QStringLiteral("history.sqlite"));
        LocalStore store;
        store.open(path, {LocalStore::Durability::ProgramCrash, filesystemcheck::statfsType,
                          std::chrono::milliseconds(10000)});
        QElapsedTimer t;
        t.start();
        fillLocal(store, count, false);
        std::printf(
            "  this PC (SQLite; filled in %.0f s, %.0f MB):\n", double(t.elapsed()) / 1e3,
            double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6);
        searches(count, [&](const HistoryFilter &f) { return store.search(f); });
    }
    {
        server.createDatabase(QStringLiteral("history"));
        const ServerSettings settings = server.settings(QStringLiteral("history"));
        LabServer lab;
        const LabServer::Connection c = lab.connect(settings, {});
        QElapsedTimer t;
        t.start();
        // Loaded without the trigram index, which is made afterwards in one go.
        QSqlQuery(lab.database()).exec(QStringLiteral("DROP INDEX IF EXISTS records_text"));
        fillServer(lab, count);
        const double filled = double(t.elapsed()) / 1e3;
        t.restart();
        if (c.searchIndex)
            QSqlQuery(lab.database())
                .exec(QStringLiteral("CREATE INDEX records_text ON records USING gin (%1 "
                                     "gin_trgm_ops)")
                          .arg(QString::fromLatin1(recordschema::kServerSearchText)));
        QSqlQuery(lab.database()).exec(QStringLiteral("ANALYZE records"));
        std::printf(
            "  the lab server (PostgreSQL; filled in %.0f s, trigram index made in %.0f s):\n",
            filled, double(t.elapsed()) / 1e3);
        searches(count, [&](const HistoryFilter &f) { return lab.search(f); });
        QSqlQuery(lab.database()).exec(QStringLiteral("DROP INDEX records_text"));
        std::printf("  the lab server without pg_trgm:\n");
        searches(count, [&](const HistoryFilter &f) { return lab.search(f); });
    }
    return 0;
}
