// The memory download of 255 records over meter-sim at 19200 baud, through the
// real serial path: the wall time from the "Memory" key press to the last row
// listed, as a ratio of the line's own time for 87 x 255 + 2 bytes (11.56 s), and
// what the download adds to the line's own time (the wall time less the reply's
// time on the line and the handshake's 0.2 s wait); the CPU this program used
// meanwhile, as a percentage of one core, and its wake-ups a second (voluntary
// context switches of all its threads). The key is pressed from the event loop
// at a random moment of the display poll, as a click comes.
//
// Then the same download by tintrix-cli, once the window has let the port go:
// the whole run of the program (its start, hearing the meter, the download and
// writing the records out) and the download's own exchange (from its handshake
// to the last byte, from the program's line log), each against the line's time,
// and the CPU and wake-ups of the program.
//
// usage: bench_download [meter-sim] [runs] [tintrix-cli]   (offscreen unless QT_QPA_PLATFORM says otherwise)
// Goals: at most 1.02 x the line's time, adding at most 0.1 s; at most 0.5 % of one core.
#include "eventloopclock.h"
#include "linelog.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "memorydownload.h"
#include "panelwindow.h"
#include "protocol.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "serialbyteport.h"
#include "session.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long wakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString simPath = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                     : QStringLiteral(METER_SIM_PATH);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    constexpr int kRecords = 255;
    const double lineSeconds =
        double(memoryReplyLength(kRecords)) / double(protocol::kBytesPerSecond);

    const QString cliPath = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                     : QStringLiteral(TINTRIX_CLI_PATH);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    sim.start(simPath, {"--link", link, "--no-lively", "--records", QString::number(kRecords)});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_download: meter-sim did not start (%s)\n", qPrintable(simPath));
        return 1;
    }

    std::vector<double> ratios, added, cpuShares, wakeRates;
    {
        EventLoopClock clock;
        SerialBytePort port(link, QStringLiteral("meter"));
        Session session(port, clock, 0, QStringLiteral("meter"), nullptr,
                        [](QMessageBox::Icon, const QString &text, const QString &) {
                            std::fprintf(stderr, "message: %s\n", qPrintable(text));
                        });
        PanelWindow &panel = session.panel();
        std::string reason;
        if (!session.load(&reason)) {
            std::fprintf(stderr, "bench_download: %s\n", reason.c_str());
            return 1;
        }
        panel.show();
        if (!QTest::qWaitFor([&] { return !session.poll().view().up.text.empty(); }, 5000)) {
            std::fprintf(stderr, "bench_download: the meter is not heard\n");
            return 1;
        }

        std::printf("memory download, %d records = %zu bytes, line time %.3f s\n", kRecords,
                    memoryReplyLength(kRecords), lineSeconds);
        std::printf("%4s %10s %8s %9s %10s %8s %10s\n", "run", "wall s", "ratio", "added s", "CPU s",
                    "CPU %", "wake-ups/s");
        std::mt19937 random(20261218);
        std::uniform_int_distribution<int> moment(0, 300);
        using Steady = std::chrono::steady_clock;
        for (int run = 1; run <= runs; ++run) {
            QTest::qWait(1000); // the display poll running as usual
            // The rows are listed one by one into the Data List: the last one ends the run.
            ReadingListWindow *list = session.lists().showDataList();
            const int rowsBefore = list->rowCount();
            std::optional<Steady::time_point> start, end;
            double cpuStart = 0, cpuEnd = 0;
            long wakeStart = 0, wakeEnd = 0;
            // The program's own event loop, as app.exec() runs it (a loop that sleeps
            // between looks, as QTest's waits do, would delay what the poll hands on).
            QEventLoop loop;
            const QMetaObject::Connection listed =
                QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
                    if (end || list->rowCount() != rowsBefore + kRecords)
                        return;
                    end = Steady::now();
                    cpuEnd = cpuSeconds();
                    wakeEnd = wakeUps();
                    loop.quit();
                });
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            QTimer::singleShot(moment(random), Qt::PreciseTimer, &panel, [&] {
                start = Steady::now();
                cpuStart = cpuSeconds();
                wakeStart = wakeUps();
                panel.pressKey(QStringLiteral("Memory"));
            });
            loop.exec();
            QObject::disconnect(listed);
            if (!start || !end) {
                std::fprintf(stderr, "bench_download: run %d listed %d rows\n", run,
                             list->rowCount() - rowsBefore);
                return 1;
            }

            const double wall = std::chrono::duration<double>(*end - *start).count();
            const double cpu = cpuEnd - cpuStart;
            const long woken = wakeEnd - wakeStart;
            ratios.push_back(wall / lineSeconds);
            added.push_back(wall - lineSeconds -
                            std::chrono::duration<double>(protocol::kHandshakeAttemptWait).count());
            cpuShares.push_back(100.0 * cpu / wall);
            wakeRates.push_back(double(woken) / wall);
            std::printf("%4d %10.3f %8.4f %9.3f %10.3f %8.2f %10.1f\n", run, wall, ratios.back(),
                        added.back(), cpu, cpuShares.back(), wakeRates.back());
            std::fflush(stdout);
        }
        std::printf("median: %.4f x the line's time (goal <= 1.02), adding %.3f s (goal <= 0.1; "
                    "longest %.3f s), %.2f %% of one core (goal <= 0.5 %%), %.1f wake-ups a second\n",
                    median(ratios), median(added), *std::max_element(added.begin(), added.end()),
                    median(cpuShares), median(wakeRates));
    } // the session lets the port go

    std::printf("\ntintrix-cli download --json of the same records\n");
    std::printf("%4s %10s %8s %11s %8s %9s %8s %10s\n", "run", "whole s", "ratio", "exchange s",
                "ratio", "added s", "CPU %", "wake-ups/s");
    std::vector<double> wholeRatios, exchangeRatios, exchangeAdded, cliCpu, cliWake;
    using Steady = std::chrono::steady_clock;
    for (int run = 1; run <= runs; ++run) {
        QTest::qWait(1000);
        const QString log = dir.filePath(QStringLiteral("line-%1.log").arg(run));
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Steady::now();
        cli.start(cliPath, {"--port", link, "--trace", log, "download", "--json"});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "bench_download: tintrix-cli (%s): %s\n", qPrintable(cliPath),
                         cli.readAllStandardError().constData());
            return 1;
        }
        const double whole = std::chrono::duration<double>(Steady::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        const double cpu =
            double(after.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_utime.tv_sec -
                   before.ru_stime.tv_sec) +
            double(after.ru_utime.tv_usec + after.ru_stime.tv_usec - before.ru_utime.tv_usec -
                   before.ru_stime.tv_usec) /
                1e6;
        const long woken = after.ru_nvcsw - before.ru_nvcsw;

        // The exchange, from the line log: the handshake's first 'A' before the
        // 'N' to the last byte that came.
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_download: no line log\n");
            return 1;
        }
        const QByteArray text = file.readAll();
        const auto read = linelog::parse(std::string_view(text.constData(), std::size_t(text.size())));
        constexpr linelog::Micros kNone{-1};
        linelog::Micros handshake = kNone, last = kNone;
        for (const linelog::Entry &e : read.log.entries) {
            if (e.kind == linelog::Kind::Sent && e.bytes == Bytes{'A'} && handshake == kNone)
                handshake = e.monotonic;
            else if (e.kind == linelog::Kind::Sent && e.bytes != Bytes{'A'} && e.bytes != Bytes{'N'})
                handshake = kNone; // the listening poll's keep-alive: no handshake yet
            if (e.kind == linelog::Kind::Received)
                last = e.monotonic;
        }
        if (!read.ok || handshake == kNone || last == kNone) {
            std::fprintf(stderr, "bench_download: the line log has no download\n");
            return 1;
        }
        const double exchange = std::chrono::duration<double>(last - handshake).count();
        wholeRatios.push_back(whole / lineSeconds);
        exchangeRatios.push_back(exchange / lineSeconds);
        exchangeAdded.push_back(exchange - lineSeconds -
                                std::chrono::duration<double>(protocol::kHandshakeAttemptWait).count());
        cliCpu.push_back(100.0 * cpu / whole);
        cliWake.push_back(double(woken) / whole);
        std::printf("%4d %10.3f %8.4f %11.3f %8.4f %9.3f %8.2f %10.1f\n", run, whole,
                    wholeRatios.back(), exchange, exchangeRatios.back(), exchangeAdded.back(),
                    cliCpu.back(), cliWake.back());
        std::fflush(stdout);
    }
    std::printf("median: the whole run %.4f x the line's time; the exchange %.4f x, adding %.3f s "
                "(window: %.3f s); %.2f %% of one core, %.1f wake-ups a second\n",
                median(wholeRatios), median(exchangeRatios), median(exchangeAdded), median(added),
                median(cliCpu), median(cliWake));
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
