#include "virtualclock.h"

#include "simulatedmeter.h"

#include <algorithm>

using std::chrono::milliseconds;

VirtualClock::VirtualClock(SimulatedMeter *meter) : m_meter(meter)
{
    if (m_meter)
        m_meter->advanceTo(m_now);
}

milliseconds VirtualClock::now() const
{
    return m_now;
}

void VirtualClock::at(milliseconds t, std::function<void()> action)
{
    m_actions.emplace(t, std::move(action));
}

void VirtualClock::moveTo(milliseconds t)
{
    m_now = std::max(m_now, t);
    // The meter works to the microsecond by itself, so one call brings it
    // exactly to this time however far it is.
    if (m_meter)
        m_meter->advanceTo(m_now);
}

void VirtualClock::waitUntil(milliseconds deadline)
{
    while (!m_stopping) {
        // Actions due now first: they run inside this wait.
        if (!m_actions.empty() && m_actions.begin()->first <= m_now) {
            auto node = m_actions.extract(m_actions.begin());
            node.mapped()();
            continue;
        }
        if (m_now >= deadline)
            return;
        // On to the deadline or the next action, whichever comes first, in steps
        // of at most a millisecond.
        milliseconds next = std::min(deadline, m_now + milliseconds(1));
        if (!m_actions.empty())
            next = std::min(next, m_actions.begin()->first);
        moveTo(next);
    }
}
