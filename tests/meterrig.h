#pragma once

// What a command's window gets from the main window, for tests: the simulated
// meter as the line, the virtual clock, the program-wide state and Timer1.
#include "meterlink.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QTimer>

struct MeterRig {
    SimulatedMeter meter;
    VirtualClock clock{meter};
    MeterState state;
    QTimer pollTimer; // Timer1
    MeterLink link{meter, clock, state, pollTimer};
};
