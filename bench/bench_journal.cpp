// The live journal: the time one logged row costs to reach the disk (one write
// and one fdatasync), the journal's size per row, and the time the next start
// takes to read a journal left by a long run (8 hours of logging, one reading
// every 2.6 s: about 11,000 rows).
//
// usage: bench_journal [rows] [folder]
// The folder (a scratch one by default) decides the disk that is measured: give
// one on the disk that holds the user's data folder.
// Goal: a row on the disk well within the 2.5 s between readings.
#include "journaltext.h"
#include "leftjournals.h"
#include "livejournal.h"
#include "reading.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

journal::Row plausibleRow(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<std::uint32_t> magnitude(0, 120000);
    Reading reading;
    for (int i = 1; i <= value::kCount; ++i) {
        reading.presentBits |= 1u << (i - 1);
        if (i > value::Bs && rng() % 2)
            reading.negativeBits |= 1u << (i - 1);
        reading.magnitude[std::size_t(i - 1)] = magnitude(rng);
    }
    const int seconds = n * 26 / 10;
    reading.takenAt = ReadingTime{2024,
                                  5,
                                  1,
                                  std::uint8_t(8 + seconds / 3600),
                                  std::uint8_t(seconds / 60 % 60),
                                  std::uint8_t(seconds % 60)};
    return {gridRowText(timeOfDayText(*reading.takenAt), reading), reading};
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11000;
    QTemporaryDir scratch(argc > 2
                              ? QString::fromLocal8Bit(argv[2]) + QLatin1String("/bench-XXXXXX")
                              : QDir::tempPath() + QLatin1String("/bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    std::mt19937 rng(2024);
    std::vector<journal::Row> made;
    made.reserve(std::size_t(rows));
    for (int n = 0; n < rows; ++n)
        made.push_back(plausibleRow(rng, n));

    // A run of live logging, one row at a time as the readings come.
    std::vector<double> appendMs;
    appendMs.reserve(made.size());
    QString path;
    {
        LiveJournal journal(scratch.path());
        QElapsedTimer timer;
        for (const journal::Row &row : made) {
            timer.start();
            QString problem;
            if (!journal.append(row, &problem)) {
                std::fprintf(stderr, "append failed: %s\n", qPrintable(problem));
                return 1;
            }
            appendMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        path = journal.path();
    } // the run ends without saving: the journal stays
    const qint64 bytes = QFileInfo(path).size();

    // The next start: finding, locking and reading it.
    QElapsedTimer timer;
    timer.start();
    LeftJournals left(scratch.path());
    const double scanMs = double(timer.nsecsElapsed()) / 1e6;
    if (left.rows().size() != made.size() ||
        !std::equal(made.begin(), made.end(), left.rows().begin())) {
        std::fprintf(stderr, "the journal did not give back the rows\n");
        return 1;
    }
    left.remove();

    std::printf("journal folder: %s\n", qPrintable(scratch.path()));
    std::printf("rows: %d, journal %lld bytes (%.0f bytes a row)\n", rows, bytes,
                double(bytes) / rows);
    std::printf("one row to the disk (write + fdatasync): median %.3f ms, 99th percentile "
                "%.3f ms, max %.3f ms\n",
                percentile(appendMs, 0.5), percentile(appendMs, 0.99),
                *std::max_element(appendMs.begin(), appendMs.end()));
    std::printf("next start reads it back: %.1f ms\n", scanMs);
    return 0;
}
