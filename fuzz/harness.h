#pragma once

// What the targets that play a hostile meter share: the virtual clock's limits
// and the checks on rows.

#include "hostilemeter.h"
#include "promise.h"
#include "virtualclock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// Ends the run once the meter has been silent for `after`, or at `limit` at the
// latest: the clock stops, so every wait returns and every loop must give up.
inline void stopAfterSilence(VirtualClock &clock, const HostileMeter &meter, ms after, ms limit)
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
    EndsWithin(VirtualClock &clock, ms bound, const char *what)
        : m_done(std::make_shared<bool>(false))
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
