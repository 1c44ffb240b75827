#pragma once

// The tests' clock: virtual time from 0, moved on only by waits. A wait hands the
// time to the simulated meter (which delivers what is due), and runs the actions
// scheduled with at() when their time comes, so that a test can act "inside" a
// wait of the code under test ("press Measure at t = 0.3 s"). Actions may wait
// themselves; the outer wait then returns once its own deadline has passed too.
// No real time passes: a wait of two seconds costs microseconds.

#include "clock.h"

#include <chrono>
#include <functional>
#include <map>

class SimulatedMeter;

class VirtualClock : public Clock {
public:
    explicit VirtualClock(SimulatedMeter *meter = nullptr);
    explicit VirtualClock(SimulatedMeter &meter) : VirtualClock(&meter) {}

    std::chrono::milliseconds now() const override;
    // Moves time to the deadline, meeting each scheduled action on the way at its
    // time and keeping the meter in step. Returns at once while stopping().
    void waitUntil(std::chrono::milliseconds deadline) override;
    bool stopping() const override { return m_stopping; }
    void setStopping(bool on) { m_stopping = on; }

    // Runs the action when virtual time reaches t (during the first wait that
    // gets there; at the start of the next wait if t has already passed).
    void at(std::chrono::milliseconds t, std::function<void()> action);
    // Moves time on by this much, as a wait would (for tests that drive the
    // meter themselves).
    void advance(std::chrono::milliseconds by) { waitUntil(now() + by); }

private:
    void moveTo(std::chrono::milliseconds t);

    SimulatedMeter *m_meter;
    std::chrono::milliseconds m_now{0};
    bool m_stopping = false;
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_actions;
};
