#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Time as the link procedures see it: monotonic, in milliseconds. The program's
// clock sleeps in the event loop while it waits (window events go on being
// processed); the tests' clock moves virtual time on instead. Timers and posted
// actions belong to the clock too, so that in tests the display poll's timer
// fires in virtual time, inside the waits of whatever runs, as it would in the
// program.
class Clock {
public:
    // A repeating timer: fires every interval while active, from the clock's
    // waits (or the event loop); its action is never re-entered while it runs,
    // and a timer overdue after a long action fires once, not once per interval.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start() = 0; // the first firing one interval from now
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~Clock() = default;

    virtual std::chrono::milliseconds now() const = 0;

    // The PC's calendar time, which live rows are stamped with: the system's clock
    // (unlike now(), it may be set back or forward).
    virtual std::chrono::system_clock::time_point wallTime() const
    {
        return std::chrono::system_clock::now();
    }

    // Lets other work run until the deadline has passed; never returns before it,
    // unless the program is ending (see stopping()).
    virtual void waitUntil(std::chrono::milliseconds deadline) = 0;
    // The same wait, but it also ends as soon as endEarly() is true: asked as the
    // wait begins and each time other work has run in it (an event handled, a timer
    // fired), so that a handler run inside the wait can end it at once. A clock
    // that cannot ask meanwhile waits the full time.
    virtual void waitUntil(std::chrono::milliseconds deadline,
                           const std::function<bool()> &endEarly)
    {
        if (!endEarly || !endEarly())
            waitUntil(deadline);
    }

    // True once the program is ending: every loop that waits must give up, since
    // waits then return at once.
    virtual bool stopping() const { return false; }

    virtual std::unique_ptr<Timer> makeTimer(std::chrono::milliseconds interval,
                                             std::function<void()> action) = 0;

    // Runs the action soon, as an event of its own, after the handler that posts
    // it has returned.
    virtual void post(std::function<void()> action) = 0;
};

// Delay: waits the full time; the clock is monotonic, so a wait across midnight
// lasts its full time too.
inline void delay(Clock &clock, std::chrono::milliseconds duration)
{
    clock.waitUntil(clock.now() + duration);
}
// A delay that ends as soon as endEarly() is true (see Clock::waitUntil).
inline void delay(Clock &clock, std::chrono::milliseconds duration,
                  const std::function<bool()> &endEarly)
{
    clock.waitUntil(clock.now() + duration, endEarly);
}
