#pragma once

// What a command's window gets from the main window, for tests: the simulated
// meter as the line, the virtual clock (which also drives Timer1), the
// program-wide state and the owner of the line, polling. Refusals because the
// line is taken are recorded by their text.
#include "meterline.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <string>
#include <vector>

struct MeterRig {
    SimulatedMeter meter;
    VirtualClock clock{meter};
    MeterState state;
    MeterLine line{meter, clock, state};
    std::vector<std::string> refusals;

    MeterRig()
    {
        line.setRefusalHook(
            [this](MeterLine::Use holder) { refusals.push_back(MeterLine::busyText(holder)); });
    }
    // Another exchange, holding the line (and MeterBusy) while the lease lives.
    MeterLine::Lease otherExchange()
    {
        return line.take(MeterLine::Use::Memory, MeterLine::Busy::Mark);
    }
};
