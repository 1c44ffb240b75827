#pragma once

// What the benchmarks of the list windows share: a stand-in for the file
// dialogs (the meter's line is the tests' QuietPort), the median of runs, CPU
// clocks, a meter of the event loop's longest pause, and readings made up value
// by value.
#include "listdialogs.h"
#include "quietport.h"
#include "reading.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace benchkit {

// File dialogs that answer with the names given (none: cancelled), print any
// problem and never ask to discard.
class QuietDialogs : public ListDialogs {
public:
    std::optional<QString> saveName, openName;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override { return saveName; }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override { return openName; }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "problem: %s\n", qPrintable(text));
    }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
// The main thread's own CPU time, and the whole program's (Qt paints large
// areas with helper threads, which the main thread then waits for).
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// The longest wait of the event loop between two turns, measured by a 1 ms
// timer: as time passed, and as CPU time spent in one wait by the main thread
// and by the whole program (which leave out the time a busy machine gives to
// other processes).
class PauseMeter {
public:
    PauseMeter()
    {
        m_pulse.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_pulse, &QTimer::timeout, [this] { note(); });
        m_since.start();
        m_cpu = threadCpuMs();
        m_processCpu = processCpuMs();
        m_pulse.start(1);
    }
    double longestMs()
    {
        note();
        return m_longest;
    }
    double longestCpuMs()
    {
        note();
        return m_longestCpu;
    }
    double longestProcessCpuMs()
    {
        note();
        return m_longestProcessCpu;
    }

private:
    void note()
    {
        m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        m_since.restart();
        const double cpu = threadCpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_cpu);
        m_cpu = cpu;
        const double processCpu = processCpuMs();
        m_longestProcessCpu = std::max(m_longestProcessCpu, processCpu - m_processCpu);
        m_processCpu = processCpu;
    }
    QTimer m_pulse;
    QElapsedTimer m_since;
    double m_cpu = 0, m_processCpu = 0;
    double m_longest = 0;
    double m_longestCpu = 0, m_longestProcessCpu = 0;
};

// Sets value i (1 to 27) of a reading to x, as the meter sends it: thousandths,
// at most 8388.607, with its sign.
inline void setValue(Reading &reading, int i, double x)
{
    const auto m = static_cast<std::uint32_t>(std::min(8388.607, std::abs(x)) * 1000 + 0.5);
    reading.magnitude[std::size_t(i - 1)] = m;
    if (x < 0)
        reading.negativeBits |= 1u << (i - 1);
}

} // namespace benchkit
