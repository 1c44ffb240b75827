#pragma once

// The tests' clock: virtual time from 0, moved on only by waits. A wait hands the
// time to the simulated meter (which delivers what is due), runs the actions
// scheduled with at() and posted with post() when their time comes, and fires
// the timers made on this clock (the display poll's Timer1 among them), so that a
// test can act "inside" a wait of the code under test ("press Measure at
// t = 0.3 s"), and a poll that would restart under an exchange does restart.
// Actions and timers may wait themselves; the outer wait then returns once its
// own deadline has passed too. No real time passes: a wait of two seconds costs
// microseconds.

#include "clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <vector>

class SimulatedMeter;

class VirtualClock : public Clock {
public:
    explicit VirtualClock(SimulatedMeter *meter = nullptr);
    explicit VirtualClock(SimulatedMeter &meter) : VirtualClock(&meter) {}
    ~VirtualClock() override;

    std::chrono::milliseconds now() const override;
    // Calendar time moves with virtual time, from the real time at construction
    // unless set.
    std::chrono::system_clock::time_point wallTime() const override { return m_wallStart + m_now; }
    // The calendar time now (a test sets the clock to just before midnight, say).
    void setWallTime(std::chrono::system_clock::time_point t) { m_wallStart = t - m_now; }
    // Moves time to the deadline, meeting each scheduled action and timer on the
    // way at its time and keeping the meter in step. Returns at once while stopping().
    void waitUntil(std::chrono::milliseconds deadline) override;
    // The same, ending early once endEarly() is true: asked as it begins and after
    // each action and timer that runs in it.
    void waitUntil(std::chrono::milliseconds deadline,
                   const std::function<bool()> &endEarly) override;
    bool stopping() const override { return m_stopping; }
    void setStopping(bool on) { m_stopping = on; }

    // A timer that fires from this clock's waits, as Qt fires a QTimer from the
    // event loop: precisely on its interval, never inside its own action, and
    // once only when it is overdue after a long action.
    std::unique_ptr<Timer> makeTimer(std::chrono::milliseconds interval,
                                     std::function<void()> action) override;
    // Runs the action at the next step of a wait.
    void post(std::function<void()> action) override { at(m_now, std::move(action)); }

    // Runs the action when virtual time reaches t (during the first wait that
    // gets there; at the start of the next wait if t has already passed).
    void at(std::chrono::milliseconds t, std::function<void()> action);
    // Moves time on by this much, as a wait would (for tests that drive the
    // meter themselves).
    void advance(std::chrono::milliseconds by) { waitUntil(now() + by); }
    // How many timer firings and scheduled actions have run so far.
    long long firings() const { return m_firings; }
    // How often the program would have woken up so far: each later moment at which
    // a wait ends, a timer fires or an action runs (several at one moment wake it
    // once).
    long long wakeUps() const { return m_wakeUps; }

private:
    class VirtualTimer;

    void moveTo(std::chrono::milliseconds t);
    void wake();
    VirtualTimer *dueTimer() const;
    std::chrono::milliseconds nextTimerTime() const;

    SimulatedMeter *m_meter;
    std::chrono::milliseconds m_now{0};
    std::chrono::system_clock::time_point m_wallStart = std::chrono::system_clock::now();
    bool m_stopping = false;
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_actions;
    std::vector<VirtualTimer *> m_timers;
    long long m_firings = 0;
    long long m_wakeUps = 0;
    std::chrono::milliseconds m_lastWake{0};
};
