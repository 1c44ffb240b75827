#pragma once

// The "Simulator" entry of the port list: a lively simulated meter at real speed.
// Every operation first brings the meter to the real time (steady clock since
// construction), so frames and replies come at the line's pace, as from a meter.

#include "byteport.h"
#include "simulatedmeter.h"

#include <chrono>

class SimulatorPort : public BytePort {
public:
    SimulatorPort();

    bool open(std::string *errorText = nullptr) override;
    void write(const Bytes &bytes) override;
    Bytes readAvailable() override;
    void clearInput() override;
    std::optional<std::size_t> available() override;
    bool isConnected() const override { return m_meter.isConnected(); }
    std::string name() const override { return "Simulator"; }

    // The meter behind the port, for scripting it (already lively).
    SimulatedMeter &meter() { return m_meter; }

private:
    void catchUp();

    SimulatedMeter m_meter;
    std::chrono::steady_clock::time_point m_start;
};
