#include "bytewait.h"

#include "protocol.h"

#include <algorithm>

using std::chrono::milliseconds;

milliseconds lineTime(std::size_t bytes)
{
    const auto perSecond = static_cast<std::size_t>(protocol::kBytesPerSecond);
    return milliseconds(static_cast<long long>((bytes * 1000 + perSecond - 1) / perSecond));
}

void waitForBytes(BytePort &port, Clock &clock, std::size_t count, milliseconds earliest,
                  milliseconds latest, milliseconds noticeWithin,
                  const std::function<bool()> &endEarly)
{
    for (;;) {
        const auto now = clock.now();
        const std::optional<std::size_t> waiting = port.available();
        if (!waiting) {
            clock.waitUntil(earliest, endEarly);
            return;
        }
        const bool enough = *waiting >= count;
        if (now >= earliest && (enough || now >= latest))
            return;
        if (!port.isConnected())
            return;
        // The missing bytes cannot all be here before their time on the line has
        // passed, less what an adapter may already hold; waking then and every
        // noticeWithin after notices them no later than reading that often would.
        auto next = earliest;
        if (!enough) {
            const auto onTheLine = lineTime(count - *waiting) - bytewait::kDeliveryLag;
            next = std::max(now + std::max(noticeWithin, onTheLine + noticeWithin), earliest);
        }
        clock.waitUntil(std::min(next, std::max(latest, earliest)), endEarly);
        if (clock.stopping() || (endEarly && endEarly()))
            return;
    }
}
