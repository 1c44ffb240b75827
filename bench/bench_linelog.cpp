// What the line log costs while nobody saves it: the display poll mirroring
// meter-sim at 19200 baud through the real serial path, with the port as it is
// and wrapped in the tracing port that keeps the last ten minutes in memory (as
// Tintrix always runs), in alternating runs; for each, the CPU this program used
// as a percentage of one core and its wake-ups a second (voluntary context
// switches). Then the ring on its own: the time to keep one piece, and what ten
// minutes of a line busy both ways at 1920 bytes a second hold.
//
// usage: bench_linelog [meter-sim] [seconds per run] [runs of each]
#include "displaypoll.h"
#include "eventloopclock.h"
#include "linelog.h"
#include "meterline.h"
#include "serialbyteport.h"
#include "tracingport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Usage {
    double cpu = 0;
    long wakeUps = 0;
};

Usage usageNow()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_nvcsw};
}

// What the main window would be told, dropped.
struct Quiet : PollObserver {
    long frames = 0;
    void pollCountShown(int) override {}
    void panelChanged(const PanelView &) override { ++frames; }
    void rowLogged(const std::string &) override {}
    std::string clockTime() const override { return {}; }
    void linkLost() override {}
    void linkHeard() override {}
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Run {
    double cpuPercent = 0, wakeUpsPerSecond = 0;
    long frames = 0;
    std::size_t logged = 0;
};

Run poll(const QString &link, bool traced, int seconds)
{
    EventLoopClock clock;
    SerialBytePort serial(link, QStringLiteral("meter"));
    LineLogRing ring;
    std::unique_ptr<TracingPort> tracing;
    BytePort *port = &serial;
    if (traced) {
        tracing = std::make_unique<TracingPort>(serial, ring);
        port = tracing.get();
    }
    MeterState state;
    Quiet observer;
    MeterLine line(*port, clock, state);
    DisplayPoll displayPoll(*port, clock, state, observer);
    line.setPollTick([&] { displayPoll.tick(); });
    std::string why;
    if (!port->open(&why)) {
        std::fprintf(stderr, "bench_linelog: %s\n", why.c_str());
        std::exit(1);
    }
    line.startPolling();
    // Settled first: the meter heard, the poll on its beat.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    const Usage before = usageNow();
    const long framesBefore = observer.frames;
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = usageNow();
    line.endPolling();
    return {100.0 * (after.cpu - before.cpu) / wall, double(after.wakeUps - before.wakeUps) / wall,
            observer.frames - framesBefore, ring.entryCount()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString simPath = argc > 1 && *argv[1] ? QString::fromLocal8Bit(argv[1])
                                                 : QStringLiteral(METER_SIM_PATH);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    // Its lines of received bytes are not wanted.
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start(simPath, {"--link", link});
    for (int tries = 0; tries < 50 && !QFileInfo::exists(link); ++tries)
        QThread::msleep(100);
    if (!QFileInfo::exists(link)) {
        std::fprintf(stderr, "bench_linelog: meter-sim did not start (%s)\n", qPrintable(simPath));
        return 1;
    }

    std::printf("display poll over meter-sim (lively, a frame every 120 ms), %d s a run\n",
                seconds);
    std::printf("%4s %-14s %8s %12s %8s %10s\n", "run", "port", "CPU %", "wake-ups/s", "frames",
                "log pieces");
    std::vector<double> cpu[2], wake[2];
    for (int run = 1; run <= runs; ++run) {
        for (const bool traced : {false, true}) {
            const Run r = poll(link, traced, seconds);
            cpu[traced].push_back(r.cpuPercent);
            wake[traced].push_back(r.wakeUpsPerSecond);
            std::printf("%4d %-14s %8.3f %12.1f %8ld %10zu\n", run,
                        traced ? "traced" : "as it is", r.cpuPercent, r.wakeUpsPerSecond,
                        r.frames, r.logged);
            std::fflush(stdout);
        }
    }
    std::printf("median: as it is %.3f %% CPU, %.1f wake-ups/s; traced %.3f %% CPU, %.1f "
                "wake-ups/s\n",
                median(cpu[0]), median(wake[0]), median(cpu[1]), median(wake[1]));

    // The ring alone: ten minutes of a line busy both ways, in 31-byte pieces (as
    // a USB adapter hands them on), and then as many again.
    LineLogRing ring;
    const Bytes piece(31, 0x5A);
    const long pieces = 2L * 600 * 1920 / 31;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < 2 * pieces; ++i) {
        const auto us = linelog::Micros(i * 600'000'000L / pieces);
        ring.record(i % 2 ? linelog::Kind::Received : linelog::Kind::Sent, us, 0, piece, {});
    }
    const double each =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(2 * pieces);
    std::printf("ring: %.0f ns to keep a piece of 31 bytes; ten minutes at 1920 bytes/s each way: "
                "%zu pieces, %zu bytes, about %.2f MB held\n",
                each, ring.entryCount(), ring.bytesKept(), double(ring.memoryBytes()) / 1e6);
    const auto textStart = std::chrono::steady_clock::now();
    const std::size_t textSize = ring.text("Tintrix", "7.0", "COM3", 0).size();
    std::printf("its text: %.2f MB, made in %.0f ms\n", double(textSize) / 1e6,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                          textStart)
                    .count());
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
