#pragma once

// What the targets that play a hostile meter share: the virtual clock's limits
// and the checks on rows.

#include "clock.h"
#include "hostilemeter.h"
#include "promise.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// Virtual time, as the tests' VirtualClock keeps it (actions scheduled with at()
// run inside the wait that reaches their time, and a wait's endEarly is asked
// after each; waits return at once once stopping), but a wait moves straight to
// its deadline or the next action: the hostile meter works out what has arrived
// from the time alone, so there is no meter to move on millisecond by millisecond.
class FuzzClock : public Clock {
public:
    ms now() const override { return m_now; }
    bool stopping() const override { return m_stopping; }
    void setStopping(bool on) { m_stopping = on; }

    void waitUntil(ms deadline) override { waitUntil(deadline, {}); }
    void waitUntil(ms deadline, const std::function<bool()> &endEarly) override
    {
        while (!m_stopping && !(endEarly && endEarly())) {
            if (!m_actions.empty() && m_actions.begin()->first <= m_now) {
                auto node = m_actions.extract(m_actions.begin());
                node.mapped()();
                continue;
            }
            if (m_now >= deadline)
                return;
            m_now = m_actions.empty() ? deadline : std::min(deadline, m_actions.begin()->first);
        }
    }

    void at(ms t, std::function<void()> action) { m_actions.emplace(t, std::move(action)); }

    // The targets drive the core's exchanges directly, with no poll timer running:
    // a timer here never fires, and a posted action runs at the next step of a wait.
    std::unique_ptr<Timer> makeTimer(ms, std::function<void()>) override
    {
        return std::make_unique<IdleTimer>();
    }
    void post(std::function<void()> action) override { at(m_now, std::move(action)); }

private:
    class IdleTimer : public Timer {
    public:
        void start() override { m_active = true; }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

    private:
        bool m_active = false;
    };

    ms m_now{0};
    bool m_stopping = false;
    std::multimap<ms, std::function<void()>> m_actions;
};

// Ends the run once the meter has been silent for `after`, or at `limit` at the
// latest: the clock stops, so every wait returns and every loop must give up.
inline void stopAfterSilence(FuzzClock &clock, const HostileMeter &meter, ms after, ms limit)
{
    const auto silent = meter.silentSince();
    if ((silent && clock.now() >= *silent + after) || clock.now() >= limit) {
        clock.setStopping(true);
        return;
    }
    clock.at(clock.now() + 50ms,
             [&clock, &meter, after, limit] { stopAfterSilence(clock, meter, after, limit); });
}

// An exchange that promises to end within `bound`: still running then is a
// broken promise. Call done() when it has returned.
class EndsWithin {
public:
    EndsWithin(FuzzClock &clock, ms bound, const char *what) : m_done(std::make_shared<bool>(false))
    {
        clock.at(clock.now() + bound + 1ms, [done = m_done, what, bound] {
            promise(*done, "%s still runs %lld ms after its start", what,
                    static_cast<long long>(bound.count()) + 1);
        });
    }
    ~EndsWithin() { *m_done = true; }
    EndsWithin(const EndsWithin &) = delete;
    EndsWithin &operator=(const EndsWithin &) = delete;

private:
    std::shared_ptr<bool> m_done;
};

inline std::size_t fieldCount(std::string_view row)
{
    return static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t')) + 1;
}
