// Reading lists with 100,000 rows: the time and memory to open a data file into
// FileList (until the rows are shown), to save it, and to append one logged row
// to a list that holds them, beside `wc -l` and pandas reading the same file.
//
// usage: bench_lists [rows]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
// Goals: opening at most half of pandas' time and at most 3 x the file's size in
// memory; one appended row under 1 ms; no pause of the event loop over 55 ms
// (one display frame) while a file loads.
#include "benchkit.h"
#include "filetransfer.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "meterline.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "valueformat.h"
#include "virtualclock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace benchkit;

namespace {

constexpr int kRuns = 3;

// Resident and peak memory of this process, in bytes.
long long statusField(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}
long long residentBytes() { return statusField("VmRSS:"); }
long long peakBytes() { return statusField("VmHWM:"); }
void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double megabytes(long long bytes) { return double(bytes) / 1e6; }

// A data file as a List saves it: rows of clock time and 27 values from the
// meter's value formatting (all present), about 180 bytes a line.
void writeDataFile(const QString &name, int rows)
{
    std::ofstream out(name.toStdString(), std::ios::binary);
    out << "Time\tX\tY\tZ\tL\ta\tb\tCab\thab\tx\ty\tRs\tGs\tBs\tDX\tDY\tDZ\tDL\tDa\tDb\tDCab"
           "\tDEab\tDHab\tDx\tDy\tDRs\tDGs\tDBs\t\r\n";
    std::mt19937 random(7);
    std::uniform_int_distribution<int> magnitude(0, 120000);
    std::uniform_int_distribution<int> sign(0, 3);
    std::string line;
    for (int r = 0; r < rows; ++r) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", (r / 3600) % 24, (r / 60) % 60, r % 60);
        line = time;
        line += '\t';
        for (int v = 0; v < 27; ++v) {
            const int m = magnitude(random);
            line += formatSigned24(std::uint8_t((m >> 16) | (sign(random) == 0 ? 0x80 : 0)),
                                   std::uint8_t(m >> 8), std::uint8_t(m));
            line += '\t';
        }
        line += "\r\n";
        out << line;
    }
}

double commandSeconds(const QString &program, const QStringList &arguments,
                      QString *output = nullptr) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    const QString file = dir.filePath("readings.tnd");
    writeDataFile(file, rows);
    const double fileBytes = double(QFileInfo(file).size());
    std::printf("data file: %d rows, %.1f MB\n\n", rows, megabytes((long long)fileBytes));

    QWidget panel;
    panel.setFixedSize(360, 460);
    panel.show();
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line(port, clock, state);
    QuietDialogs dialogs;
    ListWindows lists(&panel, line, &dialogs);

    // Open: the "Open" key's whole action until the rows are painted, while a
    // 1 ms timer measures the longest pause of the event loop.
    std::vector<double> openTimes;
    double openGrowth = 0, openPeakGrowth = 0, longestPause = 0;
    for (int run = 0; run < kRuns; ++run) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.saveName = dialogs.openName = file;
        const long long before = residentBytes();
        resetPeak();
        const long long peakBefore = peakBytes();
        QElapsedTimer sincePulse;
        double pause = 0;
        QTimer pulse;
        pulse.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pulse, &QTimer::timeout, [&] {
            pause = std::max(pause, sincePulse.nsecsElapsed() / 1e6);
            sincePulse.restart();
        });
        QElapsedTimer timer;
        timer.start();
        sincePulse.start();
        pulse.start(1);
        lists.openFile();
        QCoreApplication::processEvents(); // the rows are painted
        openTimes.push_back(timer.nsecsElapsed() / 1e9);
        pause = std::max(pause, sincePulse.nsecsElapsed() / 1e6);
        pulse.stop();
        if (!lists.fileList() || lists.fileList()->rowCount() != rows + 1) {
            std::fprintf(stderr, "the file did not load\n");
            return 1;
        }
        longestPause = std::max(longestPause, pause);
        if (run == 0) {
            openGrowth = double(residentBytes() - before);
            openPeakGrowth = double(peakBytes() - peakBefore);
        }
    }
    const double open = median(openTimes);

    // Save: FileList's rows to a new file.
    std::vector<double> saveTimes;
    double saveGrowth = 0;
    for (int run = 0; run < kRuns; ++run) {
        state.saveFileName = dir.filePath("saved.tnd").toStdString();
        state.savePending = true;
        const long long before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        if (!saveGrid(*lists.fileList(), state, dialogs))
            return 1;
        saveTimes.push_back(timer.nsecsElapsed() / 1e9);
        if (run == 0)
            saveGrowth = double(residentBytes() - before);
    }
    // The rows saved are the rows read (FileList's header has " " for "Time").
    const bool sameFile = [&] {
        QFile a(file), b(dir.filePath("saved.tnd"));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return false;
        const QByteArray original = a.readAll(), saved = b.readAll();
        return original.mid(original.indexOf('\n')) == saved.mid(saved.indexOf('\n'));
    }();

    // Append: a List holding the rows, then logged rows one at a time.
    ReadingListWindow *list = lists.showLiveList();
    {
        const ReadingTable &source = lists.fileList()->table();
        for (int r = 1; r < source.rowCount(); ++r)
            list->model()->appendRowTextHeldBack(source.rowText(r));
        list->model()->publishRows();
        list->setFirstVisibleRow(list->rowCount());
        QCoreApplication::processEvents();
    }
    const std::string logged(lists.fileList()->table().rowText(1));
    std::vector<double> appendTimes;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer timer;
        timer.start();
        list->appendLoggedRow(logged);
        appendTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (i % 100 == 0)
            QCoreApplication::processEvents(); // a repaint now and then, as in logging
    }
    const double appendMean =
        std::accumulate(appendTimes.begin(), appendTimes.end(), 0.0) / double(appendTimes.size());
    const double appendMax = *std::max_element(appendTimes.begin(), appendTimes.end());
    std::vector<double> sortedAppends = appendTimes;
    std::sort(sortedAppends.begin(), sortedAppends.end());
    const double append99 = sortedAppends[sortedAppends.size() * 99 / 100];

    // The references: wc -l, and pandas' read_csv timed inside Python.
    std::vector<double> wcTimes;
    for (int run = 0; run < kRuns; ++run)
        wcTimes.push_back(commandSeconds("wc", {"-l", file}));
    const double wc = median(wcTimes);
    double pandas = -1;
    const QString python = QFile::exists("/usr/bin/python3")
                               ? "/usr/bin/python3"
                               : QStandardPaths::findExecutable("python3");
    if (!python.isEmpty()) {
        const QString script = QStringLiteral(
            "import sys, time\n"
            "import pandas\n"
            "times = []\n"
            "for _ in range(%1):\n"
            "    t = time.perf_counter(); pandas.read_csv(sys.argv[1], sep='\\t'); "
            "times.append(time.perf_counter() - t)\n"
            "print(sorted(times)[len(times) // 2])\n").arg(kRuns);
        QString out;
        if (commandSeconds(python, {"-c", script, file}, &out) >= 0)
            pandas = out.toDouble();
    }

    auto verdict = [](bool met) { return met ? "goal met" : "goal MISSED"; };
    std::printf("%-34s %9.1f ms   memory +%.1f MB (%.2f x file), peak +%.1f MB\n",
                "open into FileList (median of 3)", open * 1e3, megabytes((long long)openGrowth),
                openGrowth / fileBytes, megabytes((long long)openPeakGrowth));
    std::printf("%-34s %9.1f ms\n", "  longest event-loop pause", longestPause);
    std::printf("%-34s %9.1f ms   memory +%.1f MB%s\n", "save (median of 3)",
                median(saveTimes) * 1e3, megabytes((long long)saveGrowth),
                sameFile ? "" : "   (saved rows DIFFER from the file)");
    std::printf("%-34s %9.3f ms mean, %.3f ms 99th percentile, %.3f ms max over 1000 rows\n",
                "append one logged row", appendMean, append99, appendMax);
    std::printf("%-34s %9.1f ms\n", "wc -l (median of 3)", wc * 1e3);
    if (pandas > 0)
        std::printf("%-34s %9.1f ms\n", "pandas read_csv (median of 3)", pandas * 1e3);
    else
        std::printf("%-34s %12s\n", "pandas read_csv", "not installed");

    std::printf("\n");
    if (pandas > 0)
        std::printf("open / pandas        %.2f (at most 0.50): %s\n", open / pandas,
                    verdict(open <= pandas / 2));
    const double memoryRatio = std::max(openGrowth, openPeakGrowth) / fileBytes;
    std::printf("open memory / file   %.2f (at most 3): %s\n", memoryRatio,
                verdict(memoryRatio <= 3));
    std::printf("append one row       %.3f ms max (under 1 ms): %s\n", appendMax,
                verdict(appendMax < 1.0));
    std::printf("longest pause        %.1f ms (at most 55 ms): %s\n", longestPause,
                verdict(longestPause <= 55));
    return 0;
}
