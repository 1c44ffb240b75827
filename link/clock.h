#pragma once

#include <chrono>

// Time as the link procedures see it: monotonic, in milliseconds. The program's
// clock sleeps in the event loop while it waits (window events go on being
// processed); the tests' clock moves virtual time on instead.
class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::milliseconds now() const = 0;

    // Lets other work run until the deadline has passed; never returns before it,
    // unless the program is ending (see stopping()).
    virtual void waitUntil(std::chrono::milliseconds deadline) = 0;

    // True once the program is ending: every loop that waits must give up, since
    // waits then return at once.
    virtual bool stopping() const { return false; }
};

// Delay: waits the full time; the clock is monotonic, so a wait across midnight
// lasts its full time too.
inline void delay(Clock &clock, std::chrono::milliseconds duration)
{
    clock.waitUntil(clock.now() + duration);
}
