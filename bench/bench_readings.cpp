// Readings as numbers with 100,000 rows: computing the two colour-difference
// columns, the statistics and a CSV export, for rows from the meter (kept as
// readings) and for the rows of an opened file (cells read as numbers); then the
// list windows showing them: the computed columns switched on and scrolled
// through, the statistics window summing every row, and live rows arriving
// while both are shown.
//
// usage: bench_readings [rows]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
// Goals: each computation under 0.3 s; no pause of the event loop over 50 ms
// while a window shows the computed columns and the statistics.
#include "benchkit.h"
#include "csvexport.h"
#include "listdialogs.h"
#include "listexport.h"
#include "listwindows.h"
#include "meterline.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "statistics.h"
#include "statisticswindow.h"
#include "virtualclock.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace benchkit;

namespace {

constexpr int kRuns = 3;
constexpr double kGoalSeconds = 0.3;
constexpr double kGoalPauseMs = 50;

// Plausible readings around a target, differences valid, all values present;
// now and then the widest value.
std::vector<Reading> makeReadings(int rows)
{
    std::mt19937 random(11);
    std::normal_distribution<double> near(0.0, 1.2);
    std::uniform_int_distribution<int> any(0, 120000);
    std::vector<Reading> readings(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        Reading &reading = readings[std::size_t(r)];
        reading.presentBits = 0x7FFFFFFu;
        const auto set = [&reading](int i, double x) { setValue(reading, i, x); };
        for (int i = 1; i <= value::kCount; ++i)
            set(i, any(random) / 1000.0);
        const double dL = near(random), da = near(random), db = near(random);
        set(value::L, 52 + dL), set(value::A, 42.5 + da), set(value::B, 28.3 + db);
        set(value::DL, dL), set(value::Da, da), set(value::Db, db);
        set(value::DEab, std::sqrt(dL * dL + da * da + db * db));
        if (r % 1000 == 0)
            set(value::X, 8388.607);
        reading.takenAt = ReadingTime{2024, 3, 7, std::uint8_t(r / 3600 % 24),
                                      std::uint8_t(r / 60 % 60), std::uint8_t(r % 60)};
    }
    return readings;
}

template <typename Work>
double medianSeconds(Work work)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e9);
    }
    return median(times);
}

struct Figures {
    double de = 0, statistics = 0, export_ = 0, workbook = 0;
    double exportBytes = 0, workbookBytes = 0;
};

Figures measureCore(const ReadingListWindow &window, const QString &csv)
{
    const ReadingTable &table = window.table();
    const RowReadings &readings = window.model()->readings();
    Figures f;
    double sink = 0;
    f.de = medianSeconds([&] {
        for (int row = 1; row < table.rowCount(); ++row)
            if (const auto pair = colourPairOfRow(table, readings, row)) {
                const ComputedDifferences d = computedDifferences(*pair);
                sink += d.de2000 + d.cmc21;
            }
    });
    f.statistics = medianSeconds([&] {
        ListStatistics stats(Tolerances{1.5, 1.5, 1, 1, 1, 1, 2, 80});
        for (int row = 1; row < table.rowCount(); ++row)
            stats.addRow(table, readings, row);
        sink += stats.column(value::L).mean;
    });
    f.export_ = medianSeconds([&] {
        if (!exportCsvFile(window.readingList(), kCsvSemicolonComma, csv).isEmpty())
            std::fprintf(stderr, "the export failed\n");
    });
    f.exportBytes = double(QFileInfo(csv).size());
    const QString xlsx = QFileInfo(csv).dir().filePath(QFileInfo(csv).completeBaseName() + ".xlsx");
    f.workbook = medianSeconds([&] {
        if (!exportWorkbookFile({{&window.readingList(), QStringLiteral("List")}}, xlsx).isEmpty())
            std::fprintf(stderr, "the workbook export failed\n");
    });
    f.workbookBytes = double(QFileInfo(xlsx).size());
    if (sink == 42)
        std::printf(" ");
    return f;
}

struct WindowFigures {
    double showColumns = 0, scroll = 0, statistics = 0, longestPause = 0, longestCpu = 0;
    double appendMean = 0, appendMax = 0;
};

// The window with the computed columns shown and scrolled through, then its
// statistics window summing every row, all under the pause meter.
WindowFigures measureWindow(ReadingListWindow &window)
{
    WindowFigures f;
    PauseMeter pauses;
    QTableView *grid = window.grid();
    QElapsedTimer timer;

    timer.start();
    window.toolbarKey(QStringLiteral("Unit"))->trigger();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    grid->viewport()->repaint();
    f.showColumns = timer.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();

    // Page by page to the last row, each page painted.
    timer.restart();
    QScrollBar *rows = grid->verticalScrollBar();
    int pages = 0;
    for (int at = 0; at <= rows->maximum() && pages < 200; at += rows->maximum() / 100 + 1) {
        rows->setValue(at);
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
        ++pages;
    }
    f.scroll = timer.nsecsElapsed() / 1e9 / pages;

    timer.restart();
    StatisticsWindow *stats = window.showStatistics();
    while (stats->summing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    f.statistics = timer.nsecsElapsed() / 1e9;
    if (stats->statistics().rows() != window.rowCount() - 1)
        std::fprintf(stderr, "the statistics missed rows\n");
    f.longestPause = pauses.longestMs();
    f.longestCpu = pauses.longestCpuMs();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;

    QWidget panel;
    panel.setFixedSize(360, 460);
    panel.show();
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line(port, clock, state);
    QuietDialogs dialogs;
    ListWindows lists(&panel, line, &dialogs);
    lists.setTolerances(Tolerances{1.5, 1.5, 1, 1, 1, 1, 2, 80});

    // The meter's rows, in DataList as a download leaves them.
    const std::vector<Reading> readings = makeReadings(rows);
    ReadingListWindow *data = lists.showDataList();
    for (int r = 0; r < rows; ++r) {
        Reading reading = readings[std::size_t(r)];
        reading.takenAt.reset();
        data->model()->appendReadingRowHeldBack(gridRowText(std::to_string(r + 1), reading),
                                                reading);
    }
    data->model()->publishRows();
    // The same rows as an opened file's text.
    auto *file = new ReadingListWindow(ListKind::FileList, &dialogs);
    file->setAttribute(Qt::WA_DeleteOnClose, false);
    for (const Reading &reading : readings)
        file->model()->appendRowTextHeldBack(gridRowText(timeOfDayText(*reading.takenAt), reading));
    file->model()->publishRows();
    file->move(panel.frameGeometry().right() + 1, 0);
    file->show();
    QCoreApplication::processEvents();

    const Figures meter = measureCore(*data, dir.filePath("meter.csv"));
    const Figures text = measureCore(*file, dir.filePath("file.csv"));
    const WindowFigures meterWindow = measureWindow(*data);
    const WindowFigures textWindow = measureWindow(*file);

    // Live rows arriving in a List of that length while it shows the computed
    // columns and its statistics.
    ReadingListWindow *list = lists.showLiveList();
    for (const Reading &reading : readings)
        list->model()->appendReadingRowHeldBack(
            gridRowText(timeOfDayText(*reading.takenAt), reading), reading);
    list->model()->publishRows();
    list->setFirstVisibleRow(list->rowCount());
    list->setComputedColumnsShown(true);
    StatisticsWindow *stats = list->showStatistics();
    while (stats->summing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<double> appendTimes;
    PauseMeter livePauses;
    for (int i = 0; i < 1000; ++i) {
        const Reading &reading = readings[std::size_t(i)];
        QElapsedTimer timer;
        timer.start();
        lists.appendLoggedReading(reading, gridRowText(timeOfDayText(*reading.takenAt), reading));
        appendTimes.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents(); // the statistics take the row in, the grid repaints
    }
    while (stats->summing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double livePause = livePauses.longestMs();
    const double liveCpu = livePauses.longestCpuMs();
    const bool allCounted = stats->statistics().rows() == rows + 1000;
    double appendSum = 0;
    for (double t : appendTimes)
        appendSum += t;
    const double appendMax = *std::max_element(appendTimes.begin(), appendTimes.end());

    auto verdict = [](bool met) { return met ? "goal met" : "goal MISSED"; };
    std::printf("%d rows\n\n", rows);
    std::printf("%-40s %12s %12s\n", "computing (median of 3)", "meter rows", "file rows");
    std::printf("%-40s %9.1f ms %9.1f ms\n", "  DE00 and DE CMC(2:1), every row", meter.de * 1e3,
                text.de * 1e3);
    std::printf("%-40s %9.1f ms %9.1f ms\n", "  statistics, 29 columns and judgement",
                meter.statistics * 1e3, text.statistics * 1e3);
    std::printf("%-40s %9.1f ms %9.1f ms   (%.1f and %.1f MB)\n",
                "  CSV export, written atomically", meter.export_ * 1e3, text.export_ * 1e3,
                meter.exportBytes / 1e6, text.exportBytes / 1e6);
    // Not a goal of its own: a workbook is written on request, with the hourglass.
    std::printf("%-40s %9.1f ms %9.1f ms   (%.1f and %.1f MB)\n",
                "  workbook (.xlsx) export", meter.workbook * 1e3, text.workbook * 1e3,
                meter.workbookBytes / 1e6, text.workbookBytes / 1e6);
    std::printf("%-40s %12s %12s\n", "in the window", "DataList", "FileList");
    std::printf("%-40s %9.1f ms %9.1f ms\n", "  computed columns shown and painted",
                meterWindow.showColumns * 1e3, textWindow.showColumns * 1e3);
    std::printf("%-40s %9.2f ms %9.2f ms\n", "  one page scrolled and painted",
                meterWindow.scroll * 1e3, textWindow.scroll * 1e3);
    std::printf("%-40s %9.1f ms %9.1f ms\n", "  statistics window summing every row",
                meterWindow.statistics * 1e3, textWindow.statistics * 1e3);
    std::printf("%-40s %9.1f ms %9.1f ms\n", "  longest event-loop pause", meterWindow.longestPause,
                textWindow.longestPause);
    std::printf("%-40s %9.1f ms %9.1f ms\n", "    of it the main thread's CPU time",
                meterWindow.longestCpu, textWindow.longestCpu);
    std::printf("%-40s %9.3f ms mean, %.3f ms max over 1000 rows%s\n",
                "live row appended, both shown", appendSum / double(appendTimes.size()),
                appendMax, allCounted ? "" : "   (statistics MISSED rows)");
    std::printf("%-40s %9.1f ms\n", "  longest event-loop pause", livePause);
    std::printf("%-40s %9.1f ms\n", "    of it the main thread's CPU time", liveCpu);

    const double slowest = std::max({meter.de, meter.statistics, meter.export_, text.de,
                                     text.statistics, text.export_});
    const double pause =
        std::max({meterWindow.longestPause, textWindow.longestPause, livePause});
    std::printf("\nslowest computation  %.1f ms (under %.0f ms): %s\n", slowest * 1e3,
                kGoalSeconds * 1e3, verdict(slowest < kGoalSeconds));
    const double cpu = std::max({meterWindow.longestCpu, textWindow.longestCpu, liveCpu});
    std::printf("longest pause        %.1f ms (at most %.0f ms): %s\n", pause, kGoalPauseMs,
                verdict(pause <= kGoalPauseMs));
    // On a machine busy with other work the pauses include time given to other
    // processes; the CPU time is what this program itself spent in one turn.
    std::printf("  its CPU time       %.1f ms (at most %.0f ms): %s\n", cpu, kGoalPauseMs,
                verdict(cpu <= kGoalPauseMs));
    delete file;
    return 0;
}
