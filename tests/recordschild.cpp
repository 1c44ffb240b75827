// A station for the records tests to run several of, or to kill: it hands
// records to Records as the program does, in batches, and prints each
// acknowledgement as it comes.
//
// usage: recordschild --db PATH --count N [--batches 1,7,255] [--label TEXT]
//                     [--server SOCKET-FOLDER DATABASE USER] [--until-sent]
//
// Record i (from 1) holds the values of recordsfixture::sentBlocks(1000)[(i-1) % 1000],
// its row text starts with i and its job is the label. Batches take the sizes
// given in turn; up to 8 wait for their acknowledgement at a time. Prints
//   OPEN <outcome>
//   ACK <first i> <last i> <first sequence> <last sequence>   (per batch written)
//   PROBLEM <text>                                            (a batch not written)
//   SENT                                                      (--until-sent: the outbox is empty)
// and ends with 0 once every batch is written (and sent, with --until-sent).
#include "records.h"
#include "recordsfixture.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <deque>

using namespace recordsfixture;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString &name, int at = 1) {
        const qsizetype i = args.indexOf(name);
        return i < 0 ? QString() : args.value(i + at);
    };
    const int count = option(QStringLiteral("--count")).toInt();
    QList<int> sizes;
    for (const QString &size :
         option(QStringLiteral("--batches")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << qMax(1, size.toInt());
    if (sizes.isEmpty())
        sizes << 1;
    const QString label = option(QStringLiteral("--label"));
    const bool untilSent = args.contains(QStringLiteral("--until-sent"));

    Records::Config config;
    config.localPath = option(QStringLiteral("--db"));
    config.settings.stationName = label;
    config.settings.operatorName = QStringLiteral("child");
    if (!option(QStringLiteral("--server")).isEmpty()) {
        config.settings.place = RecordsSettings::Place::LabServer;
        config.settings.server.host = option(QStringLiteral("--server"), 1);
        config.settings.server.database = option(QStringLiteral("--server"), 2);
        config.settings.server.user = option(QStringLiteral("--server"), 3);
        config.settings.server.sslMode = QStringLiteral("disable");
        config.sending.firstRetry = std::chrono::milliseconds(100);
        config.sending.longestRetry = std::chrono::milliseconds(1000);
    }
    Records records(config);

    const std::vector<Sent> pool = sentBlocks(1000);
    std::vector<Reading> readings;
    for (const Sent &s : pool)
        readings.push_back(decodeMeasurementBlock(s.block()));

    int next = 1; // the next record to hand over
    int batchNumber = 0;
    int written = 0; // records acknowledged
    bool failed = false;
    std::map<quint64, std::pair<int, int>> outstanding; // ticket: first and last i
    const auto handOver = [&] {
        while (next <= count && outstanding.size() < 8) {
            const int size = std::min(sizes[batchNumber++ % sizes.size()], count - next + 1);
            std::vector<Record> batch;
            for (int i = next; i < next + size; ++i) {
                Record r =
                    recordOf(readings[std::size_t((i - 1) % 1000)], RecordOrigin::Live, i, label);
                batch.push_back(std::move(r));
            }
            outstanding[records.record(std::move(batch))] = {next, next + size - 1};
            next += size;
        }
    };
    const auto finishIfDone = [&] {
        if (written < count && !failed)
            return;
        if (failed) {
            app.exit(1);
            return;
        }
        if (!untilSent || (records.state().waiting == 0 && records.state().serverReachable)) {
            if (untilSent)
                std::printf("SENT\n");
            std::fflush(stdout);
            app.exit(0);
        }
    };
    QObject::connect(&records, &Records::opened, [&](const LocalStore::OpenReport &report) {
        std::printf("OPEN %d %s\n", int(report.outcome), qPrintable(report.problem));
        std::fflush(stdout);
        if (!report.ok())
            app.exit(2);
    });
    QObject::connect(&records, &Records::written, [&](const WriteResult &result) {
        const auto it = outstanding.find(result.ticket);
        if (it == outstanding.end())
            return;
        if (result.status != WriteResult::Status::Written) {
            std::printf("PROBLEM %s\n", qPrintable(result.problem));
            std::fflush(stdout);
            if (result.status != WriteResult::Status::Waiting)
                failed = true;
            finishIfDone();
            return;
        }
        std::printf("ACK %d %d %lld %lld\n", it->second.first, it->second.second,
                    result.keys.front().sequence, result.keys.back().sequence);
        std::fflush(stdout);
        written += it->second.second - it->second.first + 1;
        outstanding.erase(it);
        handOver();
        finishIfDone();
    });
    QObject::connect(&records, &Records::stateChanged,
                     [&](const RecordsState &) { finishIfDone(); });
    records.start();
    handOver();
    return app.exec();
}
