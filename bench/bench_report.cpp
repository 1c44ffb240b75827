// The QC report of 1,000 samples: the time to make its PDF (the median of a few
// runs) and its pages.
//
// usage: bench_report [samples] [runs] [file.pdf]  (offscreen unless
// QT_QPA_PLATFORM says otherwise; 1,000 samples and 5 runs by default; the last
// run's PDF is kept as file.pdf where one is named)
// Goal: under 2 s for 1,000 samples.
#include "reportfixture.h"
#include "reportwriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kGoalMs = 2000;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int samples = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString kept = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    QTemporaryDir dir;
    const QString pdf = kept.isEmpty() ? dir.filePath(QStringLiteral("report.pdf")) : kept;
    const ReportInput input = reportfixture::report(samples);
    std::vector<double> times;
    ReportOutcome outcome;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        outcome = writeReportPdf(input, pdf);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!outcome.error.isEmpty()) {
            std::fprintf(stderr, "report failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
    }
    const double median = medianOf(times);
    std::printf("report of %d samples: %d pages, %lld bytes\n", samples, outcome.pages,
                static_cast<long long>(QFile(pdf).size()));
    std::printf("time to make the PDF: median %.0f ms of %d runs (fastest %.0f, slowest %.0f); "
                "goal under %.0f ms: %s\n",
                median, runs, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), kGoalMs,
                median < kGoalMs ? "met" : "MISSED");
    return 0;
}
