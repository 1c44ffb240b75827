// The plots of 100,000 rows: opening the chart window of a downloaded list and
// of an opened file (both charts read and painted), then live logging at the
// meter's pace into a list that already holds 100,000 rows while both charts
// show it: the time each new row costs the charts, the longest pause of the
// event loop (beside the same logging without charts), and the cost of a row
// that forces a new scale.
//
// usage: bench_plots [rows] [logged rows]  (offscreen unless QT_QPA_PLATFORM says
// otherwise; the logged rows come 2.5 s apart, as the meter delivers them, twice:
// without and with the charts; 20 rows by default, about 100 s)
// Goals: open under 1 s; no pause over 50 ms; a new point under 1 ms on average.
#include "benchkit.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "meterline.h"
#include "planechart.h"
#include "plots.h"
#include "plotview.h"
#include "plotwindow.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "runchart.h"
#include "virtualclock.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace benchkit;

namespace {

constexpr double kGoalOpenMs = 1000;
constexpr double kGoalPauseMs = 50;
constexpr double kGoalAppendMs = 1;
constexpr int kMeterPaceMs = 2500;

// Readings around the meter's target, mostly within its tolerances, now and
// then one well off; one every 2.5 s from 08:00 on.
std::vector<Reading> makeReadings(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> near(0.0, 0.6), far(0.0, 2.5);
    std::uniform_int_distribution<int> any(0, 99);
    std::vector<Reading> readings(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        Reading &reading = readings[std::size_t(r)];
        reading.presentBits = 0x7FFFFFFu;
        const auto set = [&reading](int i, double x) { setValue(reading, i, x); };
        std::normal_distribution<double> &spread = any(random) < 5 ? far : near;
        const double dL = spread(random), da = spread(random), db = spread(random);
        for (int i = 1; i <= value::kCount; ++i)
            set(i, 10 + i);
        set(value::L, 52 + dL), set(value::A, 42.5 + da), set(value::B, 28.3 + db);
        set(value::DL, dL), set(value::Da, da), set(value::Db, db);
        set(value::DEab, std::sqrt(dL * dL + da * da + db * db));
        const long long at = 8 * 3600 + r * 5LL / 2;
        reading.takenAt = ReadingTime{2024,
                                      3,
                                      std::uint8_t(7 + at / 86400),
                                      std::uint8_t(at / 3600 % 24),
                                      std::uint8_t(at / 60 % 60),
                                      std::uint8_t(at % 60)};
    }
    return readings;
}

// Runs the event loop until nothing is left to do now (paints included).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

struct OpenFigures {
    double planeMs = 0, runMs = 0, pauseMs = 0, pauseCpuMs = 0, pauseProcessCpuMs = 0;
};

// Presses "Plot" and waits until the rows are read and the plane is painted,
// then shows the run chart; under the pause meter.
OpenFigures openCharts(ReadingListWindow &list)
{
    OpenFigures f;
    PauseMeter pauses;
    QElapsedTimer timer;
    timer.start();
    list.toolbarKey(QStringLiteral("Plot"))->trigger();
    PlotWindow *plot = plotWindowOf(list);
    while (plot->gathering())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    plot->planeView()->viewport()->repaint();
    f.planeMs = timer.nsecsElapsed() / 1e6;
    settle();
    timer.restart();
    plot->tabs()->setCurrentWidget(plot->runView());
    settle();
    plot->runView()->viewport()->repaint();
    f.runMs = timer.nsecsElapsed() / 1e6;
    settle();
    f.pauseMs = pauses.longestMs();
    f.pauseCpuMs = pauses.longestCpuMs();
    f.pauseProcessCpuMs = pauses.longestProcessCpuMs();
    if (plot->data()->rowsAdded() != list.rowCount() - 1)
        std::fprintf(stderr, "the charts missed rows\n");
    return f;
}

struct AppendFigures {
    double meanMs = 0, maxMs = 0;
};

// One logged row with both charts following, the repaint it causes included.
double appendOne(ListWindows &lists, const Reading &reading)
{
    QElapsedTimer timer;
    timer.start();
    lists.appendLoggedReading(reading, gridRowText(timeOfDayText(*reading.takenAt), reading));
    settle();
    return timer.nsecsElapsed() / 1e6;
}

struct PacedFigures {
    double meanMs = 0, maxMs = 0, pauseMs = 0, cpuMs = 0, processCpuMs = 0;
};

// Rows logged 2.5 s apart, the event loop running in between, under the pause
// meter; with the charts of plot following (half of the rows with the plane
// shown, half with the run chart), or none.
PacedFigures logAtPace(ListWindows &lists, const std::vector<Reading> &readings, int &next,
                       int count, PlotWindow *plot)
{
    std::vector<double> times;
    PauseMeter pauses;
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (plot)
            plot->tabs()->setCurrentWidget(int(times.size()) < count / 2 ? plot->planeView()
                                                                         : plot->runView());
        times.push_back(appendOne(lists, readings[std::size_t(next++)]));
        if (int(times.size()) == count)
            loop.quit();
    });
    pace.start(kMeterPaceMs);
    loop.exec();
    PacedFigures f;
    f.pauseMs = pauses.longestMs();
    f.cpuMs = pauses.longestCpuMs();
    f.processCpuMs = pauses.longestProcessCpuMs();
    for (double t : times)
        f.meanMs += t / double(times.size());
    f.maxMs = *std::max_element(times.begin(), times.end());
    return f;
}

// Rows appended one by one, each with its repaint, while only the charts show:
// the list window is hidden meanwhile (its grid's own repaint is measured by
// bench_lists), so that what is measured is what the charts cost.
AppendFigures appendMany(ListWindows &lists, const std::vector<Reading> &rows, int from, int count,
                         PlotWindow &plot)
{
    // Half of them with the plane shown, half with the run chart.
    plot.tabs()->setCurrentWidget(plot.planeView());
    lists.list()->hide();
    settle();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2) {
            plot.tabs()->setCurrentWidget(plot.runView());
            settle();
        }
        times.push_back(appendOne(lists, rows[std::size_t(from + i)]));
    }
    lists.list()->show();
    settle();
    AppendFigures f;
    for (double t : times)
        f.meanMs += t / double(times.size());
    f.maxMs = *std::max_element(times.begin(), times.end());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
    const int logged = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    QWidget panel;
    panel.setFixedSize(360, 460);
    panel.show();
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line(port, clock, state);
    QuietDialogs dialogs;
    ListWindows lists(&panel, line, &dialogs);
    usePlotWindows(lists);
    lists.setTolerances(Tolerances{1.5, 1.5, 1, 1, 1, 1, 2, 80});
    // As many rows logged without the charts, for comparison.
    const int unpaced = logged;
    const std::vector<Reading> readings = makeReadings(rows + 1000 + unpaced + logged, 7);

    // A download's rows in DataList, the same rows as an opened file's text.
    ReadingListWindow *data = lists.showDataList();
    for (int r = 0; r < rows; ++r) {
        Reading reading = readings[std::size_t(r)];
        reading.takenAt.reset();
        data->model()->appendReadingRowHeldBack(gridRowText(std::to_string(r % 255 + 1), reading),
                                                reading);
    }
    data->model()->publishRows();
    QTemporaryDir dir;
    dialogs.openName = dir.filePath(QStringLiteral("readings.tnd"));
    {
        QFile out(*dialogs.openName);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QTextStream text(&out);
        text << " \r\n";
        for (int r = 0; r < rows; ++r) {
            const Reading &reading = readings[std::size_t(r)];
            text << QString::fromStdString(gridRowText(timeOfDayText(*reading.takenAt), reading))
                 << "\t\r\n";
        }
    }
    lists.openFile();
    ReadingListWindow *file = lists.fileList();
    if (!file || file->rowCount() != rows + 1) {
        std::fprintf(stderr, "the file did not open\n");
        return 1;
    }
    settle();
    const OpenFigures dataOpen = openCharts(*data);
    PlotWindow *dataPlot = plotWindowOf(*data);
    dataPlot->close();
    const OpenFigures fileOpen = openCharts(*file);
    plotWindowOf(*file)->close();
    settle();

    // A small live list first: what a row costs the charts at 10 rows.
    ReadingListWindow *list = lists.showLiveList();
    for (int r = 0; r < 10; ++r)
        lists.appendLoggedReading(readings[std::size_t(r)],
                                  gridRowText(timeOfDayText(*readings[std::size_t(r)].takenAt),
                                              readings[std::size_t(r)]));
    list->toolbarKey(QStringLiteral("Plot"))->trigger();
    PlotWindow *plot = plotWindowOf(*list);
    while (plot->gathering())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    const int smallRescalesBefore = plot->planeChart()->rescales() + plot->runChart()->rescales();
    const AppendFigures small = appendMany(lists, readings, 10, 200, *plot);
    const int smallRescales =
        plot->planeChart()->rescales() + plot->runChart()->rescales() - smallRescalesBefore;
    plot->close();
    list->setDiscardConfirmed(true);
    list->close();
    settle();

    // The live list with 100,000 rows, both charts open.
    list = lists.showLiveList();
    for (int r = 0; r < rows; ++r) {
        const Reading &reading = readings[std::size_t(r)];
        list->model()->appendReadingRowHeldBack(
            gridRowText(timeOfDayText(*reading.takenAt), reading), reading);
    }
    list->model()->publishRows();
    // Logging at the meter's pace without charts, for comparison.
    int next = rows;
    const PacedFigures without = logAtPace(lists, readings, next, unpaced, nullptr);
    const OpenFigures liveOpen = openCharts(*list);
    plot = plotWindowOf(*list);
    // A whole chart painted anew (as when its tab is shown or the window exposed).
    auto repaintMs = [](PlotView *view) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i)
            view->viewport()->repaint();
        return timer.nsecsElapsed() / 1e6 / 20;
    };
    const double runRepaint = repaintMs(plot->runView());
    plot->tabs()->setCurrentWidget(plot->planeView());
    settle();
    const double planeRepaint = repaintMs(plot->planeView());
    plot->tabs()->setCurrentWidget(plot->runView());
    settle();
    const int rescalesBefore = plot->planeChart()->rescales() + plot->runChart()->rescales();
    const AppendFigures large = appendMany(lists, readings, next, 1000, *plot);
    next += 1000;
    const int rescalesAfter = plot->planeChart()->rescales() + plot->runChart()->rescales();

    // At the meter's pace, both charts following.
    const PacedFigures paced = logAtPace(lists, readings, next, logged, plot);

    // The worst row: one far off the axes, which take a new scale.
    Reading far = readings[std::size_t(next - 1)];
    far.magnitude[value::A - 1] = 90000;
    far.magnitude[value::L - 1] = 99000;
    QElapsedTimer timer;
    timer.start();
    appendOne(lists, far);
    const double rescaleMs = timer.nsecsElapsed() / 1e6;

    auto verdict = [](bool met) { return met ? "goal met" : "goal MISSED"; };
    std::printf("%d rows\n\n", rows);
    std::printf("%-44s %10s %10s %10s\n", "opening the charts", "DataList", "FileList", "List");
    std::printf("%-44s %7.0f ms %7.0f ms %7.0f ms\n", "  rows read, plane painted",
                dataOpen.planeMs, fileOpen.planeMs, liveOpen.planeMs);
    std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms\n", "  run chart shown and painted",
                dataOpen.runMs, fileOpen.runMs, liveOpen.runMs);
    std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms\n", "  longest event-loop pause",
                dataOpen.pauseMs, fileOpen.pauseMs, liveOpen.pauseMs);
    std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms\n", "    of it the main thread's CPU time",
                dataOpen.pauseCpuMs, fileOpen.pauseCpuMs, liveOpen.pauseCpuMs);
    std::printf("%-44s %7.1f ms %7.1f ms %7.1f ms\n",
                "    the whole program's CPU time in one turn", dataOpen.pauseProcessCpuMs,
                fileOpen.pauseProcessCpuMs, liveOpen.pauseProcessCpuMs);
    std::printf("%-44s %7.1f ms plane, %.1f ms run chart\n", "a whole chart painted, 100,000 rows",
                planeRepaint, runRepaint);
    std::printf("\nlive rows, both charts following (their repaint included; the list\n"
                "window hidden, so that only the charts' share is measured)\n");
    std::printf("%-44s %7.3f ms mean, %.3f ms max (200 rows, %d new scales)\n",
                "  into a list of 10 rows", small.meanMs, small.maxMs, smallRescales);
    std::printf("%-44s %7.3f ms mean, %.3f ms max (1000 rows, %d new scales)\n",
                "  into a list of 100,000 rows", large.meanMs, large.maxMs,
                rescalesAfter - rescalesBefore);
    std::printf("\nlogging at the meter's pace into the list of 100,000 rows (rows 2.5 s\n"
                "apart, the list shown; a row's time includes the list's own repaint)\n");
    std::printf("%-44s %10s %10s\n", "", "no charts", "charts");
    std::printf("%-44s %7d    %7d\n", "  rows logged", unpaced, logged);
    std::printf("%-44s %7.2f ms %7.2f ms\n", "  a row, mean", without.meanMs, paced.meanMs);
    std::printf("%-44s %7.2f ms %7.2f ms\n", "  a row, longest", without.maxMs, paced.maxMs);
    std::printf("%-44s %7.1f ms %7.1f ms\n", "  longest event-loop pause", without.pauseMs,
                paced.pauseMs);
    std::printf("%-44s %7.1f ms %7.1f ms\n", "    of it the main thread's CPU time", without.cpuMs,
                paced.cpuMs);
    std::printf("%-44s %7.1f ms %7.1f ms\n", "    the whole program's CPU time in one turn",
                without.processCpuMs, paced.processCpuMs);
    std::printf("%-44s %7.1f ms\n", "  a row off the axes (new scale, all redrawn)", rescaleMs);

    const double open =
        std::max({dataOpen.planeMs + dataOpen.runMs, fileOpen.planeMs + fileOpen.runMs,
                  liveOpen.planeMs + liveOpen.runMs});
    const double pause =
        std::max({dataOpen.pauseMs, fileOpen.pauseMs, liveOpen.pauseMs, paced.pauseMs, rescaleMs});
    const double cpu = std::max({dataOpen.pauseProcessCpuMs, fileOpen.pauseProcessCpuMs,
                                 liveOpen.pauseProcessCpuMs, paced.processCpuMs});
    // The goal is for the list of 100,000 rows; the small list shows that the
    // cost does not grow with the list.
    const double append = large.meanMs;
    std::printf("\nslowest opening       %.0f ms (under %.0f ms): %s\n", open, kGoalOpenMs,
                verdict(open < kGoalOpenMs));
    std::printf("longest pause         %.1f ms (at most %.0f ms): %s\n", pause, kGoalPauseMs,
                verdict(pause <= kGoalPauseMs));
    // On a busy machine the pauses include time given to other processes; the
    // CPU time is what this program itself (all its threads) spent in one turn.
    std::printf("  its CPU time        %.1f ms (at most %.0f ms): %s\n", cpu, kGoalPauseMs,
                verdict(cpu <= kGoalPauseMs));
    std::printf("a new point, 100,000  %.3f ms on average (under %.0f ms): %s\n", append,
                kGoalAppendMs, verdict(append < kGoalAppendMs));
    return 0;
}
