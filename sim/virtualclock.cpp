#include "virtualclock.h"

#include "simulatedmeter.h"

#include <algorithm>

using std::chrono::milliseconds;

class VirtualClock::VirtualTimer : public Clock::Timer {
public:
    VirtualTimer(VirtualClock &clock, milliseconds interval, std::function<void()> action)
        : m_clock(clock), m_interval(std::max(interval, milliseconds(1))),
          m_action(std::move(action))
    {
        m_clock.m_timers.push_back(this);
    }
    ~VirtualTimer() override
    {
        auto &timers = m_clock.m_timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    void start() override
    {
        m_active = true;
        m_due = m_clock.m_now + m_interval;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    bool firable() const { return m_active && !m_running; }
    milliseconds due() const { return m_due; }

    void fire()
    {
        // As Qt does: the next time is set before the action runs; one that has
        // already passed moves to an interval from now.
        m_due += m_interval;
        if (m_due <= m_clock.m_now)
            m_due = m_clock.m_now + m_interval;
        m_running = true;
        m_action();
        m_running = false;
    }

private:
    VirtualClock &m_clock;
    milliseconds m_interval;
    std::function<void()> m_action;
    milliseconds m_due{0};
    bool m_active = false;
    bool m_running = false;
};

VirtualClock::VirtualClock(SimulatedMeter *meter) : m_meter(meter)
{
    if (m_meter)
        m_meter->advanceTo(m_now);
}

VirtualClock::~VirtualClock() = default;

milliseconds VirtualClock::now() const
{
    return m_now;
}

void VirtualClock::at(milliseconds t, std::function<void()> action)
{
    m_actions.emplace(t, std::move(action));
}

std::unique_ptr<Clock::Timer> VirtualClock::makeTimer(milliseconds interval,
                                                      std::function<void()> action)
{
    return std::make_unique<VirtualTimer>(*this, interval, std::move(action));
}

void VirtualClock::moveTo(milliseconds t)
{
    m_now = std::max(m_now, t);
    // The meter works to the microsecond by itself, so one call brings it
    // exactly to this time however far it is.
    if (m_meter)
        m_meter->advanceTo(m_now);
}

VirtualClock::VirtualTimer *VirtualClock::dueTimer() const
{
    VirtualTimer *first = nullptr;
    for (VirtualTimer *timer : m_timers)
        if (timer->firable() && timer->due() <= m_now && (!first || timer->due() < first->due()))
            first = timer;
    return first;
}

milliseconds VirtualClock::nextTimerTime() const
{
    milliseconds next = milliseconds::max();
    for (const VirtualTimer *timer : m_timers)
        if (timer->firable())
            next = std::min(next, timer->due());
    return next;
}

void VirtualClock::wake()
{
    if (m_now > m_lastWake) {
        ++m_wakeUps;
        m_lastWake = m_now;
    }
}

void VirtualClock::waitUntil(milliseconds deadline)
{
    waitUntil(deadline, {});
}

void VirtualClock::waitUntil(milliseconds deadline, const std::function<bool()> &endEarly)
{
    while (!m_stopping) {
        if (endEarly && endEarly()) {
            wake();
            return;
        }
        // Actions due now first: they run inside this wait.
        if (!m_actions.empty() && m_actions.begin()->first <= m_now) {
            auto node = m_actions.extract(m_actions.begin());
            ++m_firings;
            wake();
            node.mapped()();
            continue;
        }
        // As the event loop does, a wait whose time is up returns before a timer
        // that a long action left overdue fires again.
        if (m_now >= deadline) {
            wake();
            return;
        }
        if (VirtualTimer *timer = dueTimer()) {
            ++m_firings;
            wake();
            timer->fire();
            continue;
        }
        // On to the deadline, the next action or the next timer, whichever comes
        // first, in steps of at most a millisecond.
        milliseconds next = std::min({deadline, m_now + milliseconds(1), nextTimerTime()});
        if (!m_actions.empty())
            next = std::min(next, m_actions.begin()->first);
        moveTo(next);
    }
}
