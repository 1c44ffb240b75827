#pragma once

#include "byteport.h"
#include "clock.h"

#include <chrono>
#include <cstddef>
#include <functional>

// Waiting for bytes without watching the line. The bytes gather in the
// system's buffer while the program sleeps for about as long as the missing
// ones take on the line, so that a 105-byte frame costs one or two wake-ups
// instead of one for every piece a USB adapter hands on.
namespace bytewait {
using namespace std::chrono_literals;
// USB adapters hand bytes on in pieces, up to this long after they came off the
// line (an FTDI chip's latency timer).
constexpr auto kDeliveryLag = 16ms;
} // namespace bytewait

// How long this many bytes take on the line at 1920 bytes a second, rounded up.
std::chrono::milliseconds lineTime(std::size_t bytes);

// Waits until at least `count` bytes wait to be read, but returns no earlier than
// `earliest` and, once `latest` has passed, without them. Sleeps in steps that
// end when the missing bytes can have come at the line's rate; the steps are
// timed so that bytes are noticed at most `noticeWithin` after they arrive, as
// by reading every `noticeWithin`. Returns early when the line is gone, the
// program is ending or endEarly(), where given, is true (it ends the sleeping
// at once; see Clock::waitUntil); on a port that cannot count its bytes, waits
// until `earliest` only.
void waitForBytes(BytePort &port, Clock &clock, std::size_t count,
                  std::chrono::milliseconds earliest, std::chrono::milliseconds latest,
                  std::chrono::milliseconds noticeWithin,
                  const std::function<bool()> &endEarly = {});
