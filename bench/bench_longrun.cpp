// The long run: live logging for 8 hours of virtual time (about 11,000 rows)
// through the whole poll path: the main window on the simulated meter, Timer1
// fired by the virtual clock, logging on. Prints the resident memory (VmRSS) and
// the allocator's bytes in use at the start and at the end, the growth per row
// beside what the list holds per row (row texts and readings), and rows per MB.
//
// usage: bench_longrun [hours]   (offscreen unless QT_QPA_PLATFORM says otherwise)
// Goal: flat; no growth beyond the rows themselves.
#include "longrun.h"
#include "readingtable.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void print(const char *when, int rows, long long resident, long long heap)
{
    std::printf("%-6s %7d rows  resident %8.2f MB  heap in use %8.2f MB\n", when, rows,
                double(resident) / 1e6, double(heap) / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double hours = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 8.0;
    const int minutes = int(hours * 60);

    longrun::LongRun run;
    run.meter.setLively(true); // plausible readings, a new one at every 'G'
    if (!run.start()) {
        std::fprintf(stderr, "bench_longrun: logging did not start\n");
        return 1;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    run.run(longrun::kWarmUpMinutes);
    const int rowsAtStart = run.rows();
    const long long residentAtStart = longrun::residentBytes();
    const long long heapAtStart = longrun::heapBytes();
    std::printf("live logging for %.1f hours of virtual time, memory counted from minute %d\n",
                hours, longrun::kWarmUpMinutes);
    print("start", rowsAtStart, residentAtStart, heapAtStart);
    for (int done = longrun::kWarmUpMinutes; done < minutes;) {
        const int step = std::min(60 - done % 60, minutes - done);
        run.run(step);
        done += step;
        if (done % 60 == 0)
            print(qPrintable(QStringLiteral("%1 h").arg(done / 60)), run.rows(),
                  longrun::residentBytes(), longrun::heapBytes());
    }
    const int rows = run.rows();
    const long long resident = longrun::residentBytes();
    const long long heap = longrun::heapBytes();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    print("end", rows, resident, heap);

    run.stop();
    const int added = rows - rowsAtStart;
    const ReadingTable &table = run.list()->table();
    const long long listBytes = run.listBytes();
    std::printf("%d rows added, one per %.2f s; %d measurements taken ('G'), %s\n", added,
                minutes * 60.0 / rows, run.meter.measurementsTaken(),
                rows == run.meter.measurementsTaken() - 1 ? "one row each" : "NOT one row each");
    std::printf("growth per row: resident %.0f bytes, heap %.0f bytes\n",
                double(resident - residentAtStart) / added, double(heap - heapAtStart) / added);
    std::printf("the list per row: %.0f bytes of text; %.0f bytes held for texts and readings\n",
                double(table.textBytes()) / rows, double(listBytes) / rows);
    std::printf("rows per MB of resident growth: %.0f\n",
                added / (double(resident - residentAtStart) / 1e6));
    std::printf("%.1f s of wall time for %.1f hours\n", wall, hours);
    return rows == run.meter.measurementsTaken() - 1 ? 0 : 1;
}
