// Judging a list of 100,000 rows against a standard: the samples made from the
// rows (live rows with their readings, and an opened file's cut texts), the
// first judging, and judging again after a change of standard, for a standard
// of one rule, the meter's four (made from "Cal") and a QC standard of eight
// that uses every colour-difference formula. Then the same change of standard
// judged in slices from the event loop, as a list window will do it, with the
// longest pause of the event loop meanwhile.
//
// usage: bench_standards [rows]   (runs offscreen unless QT_QPA_PLATFORM says otherwise)
// Goals: judging again after a change of standard under 0.2 s; in slices, no
// pause of the event loop over 50 ms.
#include "benchkit.h"
#include "livelymodel.h"
#include "makestandard.h"
#include "readingtable.h"
#include "rownumbers.h"
#include "ruletext.h"
#include "settingsexchange.h"
#include "standardjudge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace benchkit;

namespace {

constexpr int kRuns = 5;
constexpr double kGoalSeconds = 0.2;
constexpr double kGoalPauseMs = 50;
// A slice is sized to take about this long.
constexpr double kSliceMs = 8;

template <typename Work> double medianSeconds(Work work)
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

Standard standardOf(const char *name, const char *rules)
{
    Standard s = typedStandard(name, 52000, 42500, 28300);
    s.id = QUuid::createUuid();
    s.rules = *parseRulesText(rules);
    return s;
}

// Judges the samples into the verdicts in slices from the event loop, each
// slice about kSliceMs long; returns the time from start to end.
double judgeInSlices(const StandardJudge &judge, const std::vector<Sample> &samples,
                     std::vector<Verdict> &verdicts, std::size_t slice, double &longestPauseMs)
{
    PauseMeter pauses;
    QElapsedTimer timer;
    timer.start();
    std::size_t next = 0;
    QTimer step;
    QEventLoop loop;
    QObject::connect(&step, &QTimer::timeout, [&] {
        const std::size_t n = std::min(slice, samples.size() - next);
        judge.judge(std::span(samples).subspan(next, n), std::span(verdicts).subspan(next, n));
        next += n;
        if (next == samples.size())
            loop.quit();
    });
    step.start(0);
    loop.exec();
    longestPauseMs = pauses.longestMs();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    // The simulated meter's readings around its target, as a downloaded list
    // (readings kept) and as the same rows opened from a file (texts only).
    const sim::MeterSettingsScript script = sim::LivelyModel::defaultSettings();
    sim::LivelyModel model(7);
    ReadingTable table(ListKind::FileList);
    RowReadings kept, none;
    for (const Bytes &block : model.records(rows, script)) {
        const Reading reading = decodeMeasurementBlock(block);
        table.appendRowText(gridRowText(" ", reading));
        kept.add(table.rowCount() - 1, reading);
    }

    std::vector<Sample> live, file;
    const double liveSamples = medianSeconds([&] {
        live.clear();
        live.reserve(std::size_t(rows));
        for (int row = 1; row < table.rowCount(); ++row)
            live.push_back(sampleOfRow(table, kept, row));
    });
    const double fileSamples = medianSeconds([&] {
        file.clear();
        file.reserve(std::size_t(rows));
        for (int row = 1; row < table.rowCount(); ++row)
            file.push_back(sampleOfRow(table, none, row));
    });
    std::printf("%d rows\n", rows);
    std::printf("  samples from the rows:  live %.3f s, file (cut texts) %.3f s\n", liveSamples,
                fileSamples);

    MeterSettings settings;
    decodeTargetFrame(sim::targetFrame(script), settings);
    decodeToleranceFrame(sim::toleranceFrame(script), settings);
    Standard meter = standardFromSettings(settings);
    meter.id = QUuid::createUuid();
    const struct {
        const char *name;
        Standard standard;
    } standards[] = {
        {"1 rule (ΔE00)", standardOf("one", "DE00(1:1:1) max 1.000 warn 80 critical")},
        {"4 rules (the meter's, from \"Cal\")", meter},
        {"8 rules (every formula)",
         standardOf("qc", "DE00(1:1:1) max 1.000 warn 80 critical; DEcmc(2:1) max 1.200 warn "
                          "80 critical; DE94(1,graphic-arts) max 1.500 warn 80 informative; "
                          "DE*ab max 2.000 warn 80 informative; DL* min -1.000 max 0.800 warn "
                          "80 critical; DC* min -1.000 max 1.000 warn 80 informative; DH* min "
                          "-1.000 max 1.000 warn 80 informative; value(Y) min 15.000 max "
                          "25.000 warn 80 informative")},
    };

    const StandardJudge heavy(standards[2].standard);
    std::vector<Verdict> verdicts(static_cast<std::size_t>(rows));
    // Row by row, as a live row is judged, nothing clears the vector registers'
    // upper halves that the window system's start-up may leave in use.
    const double rowByRow = medianSeconds([&] {
        for (std::size_t i = 0; i < live.size(); ++i)
            heavy.judge(live[i], verdicts[i]);
    });
    std::printf("  8 rules row by row, with the vector registers as the start-up left them: "
                "%.3f s\n",
                rowByRow);

    // The first judging makes each row's verdict; a change of standard judges
    // into the same verdicts again.
    verdicts.assign(verdicts.size(), Verdict());
    QElapsedTimer first;
    first.start();
    StandardJudge(standards[0].standard).judge(live, verdicts);
    const double firstSeconds = first.nsecsElapsed() / 1e9;
    std::printf("  first judging (1 rule, verdicts made): %.3f s\n", firstSeconds);
    std::printf("  judging again after a change of standard (median of %d; goal under %.1f s):\n",
                kRuns, kGoalSeconds);
    double worst = 0;
    long long failed = 0;
    for (const auto &[name, standard] : standards) {
        for (const std::vector<Sample> *samples : {&live, &file}) {
            const double seconds = medianSeconds([&] {
                const StandardJudge judge(standard);
                judge.judge(*samples, verdicts);
            });
            worst = std::max(worst, seconds);
            failed = std::count_if(verdicts.begin(), verdicts.end(),
                                   [](const Verdict &v) { return v.outcome == Outcome::Fail; });
            std::printf("    %-36s %-5s %.3f s  (%.2f us a row; %lld fail)\n", name,
                        samples == &live ? "live" : "file", seconds, seconds * 1e6 / rows, failed);
        }
    }
    std::printf("  slowest: %.3f s  %s\n", worst,
                worst < kGoalSeconds ? "(goal met)" : "(GOAL MISSED)");
    // In slices from the event loop, the slowest standard.
    QElapsedTimer probe;
    probe.start();
    heavy.judge(std::span(live).first(std::min<std::size_t>(live.size(), 10000)),
                std::span(verdicts).first(std::min<std::size_t>(verdicts.size(), 10000)));
    const double perRowMs = probe.nsecsElapsed() / 1e6 / std::min(rows, 10000);
    const auto slice = std::max<std::size_t>(1, std::size_t(kSliceMs / perRowMs));
    double pauseMs = 0;
    const double sliced = judgeInSlices(heavy, live, verdicts, slice, pauseMs);
    std::printf("  in slices of %zu rows from the event loop (8 rules): %.3f s, longest pause "
                "%.1f ms  %s\n",
                slice, sliced, pauseMs, pauseMs < kGoalPauseMs ? "(goal met)" : "(GOAL MISSED)");
    std::printf("  a verdict: %zu bytes and %zu a rule\n", sizeof(Verdict), sizeof(RuleResult));
    return 0;
}
