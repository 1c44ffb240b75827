#pragma once

// Live logging for hours, in virtual time, through the whole poll path: the main
// window on the simulated meter, Timer1 fired by the virtual clock, each tick's
// frame, the logging step's row into List, its handshake, 'G' and 2.5-second
// pause. One row comes about every 2.6 s, so 8 hours make about 11,000 rows.
// Shared by the long-run benchmark and its short version among the tests.
#include "listwindows.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "rownumbers.h"
#include "session.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>

#include <chrono>
#include <functional>
#include <string>

namespace longrun {

// Resident memory, VmRSS of /proc/self/status, in bytes.
inline long long residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Bytes the allocator has handed out and not had back: unlike the resident
// memory, it does not move with pages the allocator keeps or the system trims.
inline long long heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

// The first minutes build the windows and fill what grows to its size with the
// first few hundred rows (the view's bookkeeping, caches); memory counts from then.
constexpr int kWarmUpMinutes = 10;

class LongRun {
public:
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Session session{meter, clock, 1, QStringLiteral("COM1")};
    PanelWindow &panel = session.panel();

    // Opens the line and starts logging ("Measure").
    bool start()
    {
        std::string error;
        if (!session.load(&error))
            return false;
        panel.show();
        panel.pressKey(QStringLiteral("Measure"));
        return session.state().measuring;
    }

    // Moves virtual time on a minute at a time; between the minutes the window
    // system has its events, as the event loop gives them in the program.
    // beforeMinute runs before each minute.
    void run(int minutes, const std::function<void()> &beforeMinute = {})
    {
        using namespace std::chrono_literals;
        for (int m = 0; m < minutes; ++m) {
            if (beforeMinute)
                beforeMinute();
            clock.advance(60s);
            QCoreApplication::processEvents();
        }
    }

    // Stops logging; from outside run() no tick is under way, so every 'G' sent
    // has had its row but the last.
    void stop() { panel.pressKey(QStringLiteral("Measure")); }

    ReadingListWindow *list() { return session.lists().list(); }
    int rows() { return list() ? list()->rowCount() - 1 : 0; }
    // What List itself holds for its rows: their texts, and their readings.
    long long listBytes()
    {
        if (!list())
            return 0;
        return static_cast<long long>(list()->table().memoryBytes() +
                                      list()->model()->readings().memoryBytes());
    }
};

} // namespace longrun
