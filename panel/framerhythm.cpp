#include "framerhythm.h"

#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFrame = double(protocol::kDisplayFrameLength);
constexpr double kPerByte = 1000.0 / protocol::kBytesPerSecond; // ms on the line
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// The longest hand-on delay a read is taken to allow for; a longer one shows as
// reads that contradict each other.
constexpr double kLongestLag = 40.0;
// Between two reads of the poll at most a tick's interval and a little passes;
// a longer silence means the line was used or left alone meanwhile.
constexpr double kLongSilence = 300.0;
// Reads kept to fit the beat to: a few seconds' worth.
constexpr std::size_t kKeptBounds = 64;
// The beat is measured over at least this many frames.
constexpr double kMeasuredOver = 8.0;
// Timer jitter tolerated when reads are compared, and added to a sleep.
constexpr double kSlack = 2.0;
// Added to the longest hand-on delay seen when sleeping until a byte is in.
constexpr double kLagMargin = 8.0;
// Fitted starts wider than this are not worth sleeping on.
constexpr double kWidest = 45.0;

} // namespace

void FrameRhythm::read(double at, std::size_t count)
{
    // A sleep until a frame is in may last up to two beats.
    const double silence = std::max(kLongSilence, 2.5 * m_period.value_or(0.0));
    if (m_lastRead && at - *m_lastRead > silence)
        forgetPhase();
    m_lastRead = at;
    m_received += count;
    observe(at);
}

void FrameRhythm::frameFound(std::uint64_t firstIndex)
{
    // Bytes lost or miscounted shift the frames against the count: start again.
    if (m_base && (firstIndex - *m_base) % protocol::kDisplayFrameLength != 0) {
        m_bounds.clear();
        m_fitted = false;
    }
    m_base = firstIndex;
}

void FrameRhythm::forgetPhase()
{
    m_base.reset();
    m_bounds.clear();
    m_fitted = false;
}

bool FrameRhythm::known() const
{
    return m_fitted && m_base.has_value() && m_lagSeen <= kHandOnLag;
}

std::optional<double> FrameRhythm::handedOnBy(std::uint64_t index) const
{
    if (!known() || index < *m_base)
        return std::nullopt;
    const std::uint64_t d = index - *m_base;
    const std::uint64_t frame = *m_base + d / protocol::kDisplayFrameLength * protocol::kDisplayFrameLength;
    const double position = double(d % protocol::kDisplayFrameLength);
    // The longest delay seen may not be the longest there is: allow a little
    // more, up to what reading every 20 ms allows for.
    const double lag = std::min(std::max(m_lagSeen, 0.0) + kLagMargin, kHandOnLag);
    return m_startHi + shift(frame) + (position + 1) * kPerByte + lag;
}

double FrameRhythm::shift(std::uint64_t frame) const
{
    const double frames = (double(frame) - double(m_refFrame)) / kFrame;
    return frames * m_period.value_or(0.0);
}

void FrameRhythm::observe(double at)
{
    if (!m_base || m_received < *m_base)
        return;
    const std::uint64_t d = m_received - *m_base;
    const std::uint64_t p = d % protocol::kDisplayFrameLength;
    const std::uint64_t frame = m_received - p; // the frame the next byte belongs to
    if (p > 0) {
        // The byte before the next one is in, the next one is not (or is held by
        // the adapter).
        add({frame, at - double(p + 1) * kPerByte - kLongestLag, at - double(p) * kPerByte});
    } else {
        // Between frames: the last one is whole, the next one not yet handed on.
        if (frame >= *m_base + protocol::kDisplayFrameLength)
            add({frame - protocol::kDisplayFrameLength, -kUnbounded, at - kFrame * kPerByte});
        add({frame, at - kPerByte - kLongestLag, kUnbounded});
    }
}

void FrameRhythm::add(Bound bound)
{
    m_bounds.push_back(bound);
    if (m_bounds.size() > kKeptBounds)
        m_bounds.pop_front();
    if (!fit()) {
        // This read contradicts the earlier ones: the beat changed, or the adapter
        // holds bytes longer than allowed for. Start from this read, and measure
        // the beat again before sleeping on it.
        m_bounds.erase(m_bounds.begin(), m_bounds.end() - 1);
        m_periodHolds = false;
        fit();
    }
}

bool FrameRhythm::fit()
{
    m_fitted = false;
    m_refFrame = m_bounds.back().frame;

    // The beat: a straight line through the middles of the reads that bound a
    // start on both sides, over enough frames to be exact.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, lowest = kUnbounded, highest = -kUnbounded;
    for (const Bound &b : m_bounds) {
        if (!std::isfinite(b.lo) || !std::isfinite(b.hi))
            continue;
        const double x = (double(b.frame) - double(m_refFrame)) / kFrame;
        const double y = (b.lo + b.hi) / 2;
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        lowest = std::min(lowest, x), highest = std::max(highest, x);
    }
    if (n >= 3 && highest - lowest >= kMeasuredOver) {
        const double period = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        // A frame needs its time on the line; a beat of seconds is no beat.
        if (period > kFrame * kPerByte && period < 5000.0) {
            m_period = period;
            m_periodHolds = true;
        }
    }
    if (!m_period || !m_periodHolds)
        return true;

    m_startLo = -kUnbounded;
    m_startHi = kUnbounded;
    for (const Bound &b : m_bounds) {
        const double s = shift(b.frame);
        m_startLo = std::max(m_startLo, b.lo - s);
        m_startHi = std::min(m_startHi, b.hi - s);
    }
    if (m_startLo > m_startHi + kSlack)
        return false;
    if (m_startLo > m_startHi)
        m_startLo = m_startHi = (m_startLo + m_startHi) / 2;
    // How long bytes were held back at most: a byte not handed on at a read had
    // come off the line by then, if its frame started at the latest possible time.
    m_lagSeen = -kUnbounded;
    for (const Bound &b : m_bounds)
        if (std::isfinite(b.lo))
            m_lagSeen = std::max(m_lagSeen, b.lo + kLongestLag - (m_startHi + shift(b.frame)));
    m_fitted = std::isfinite(m_startLo) && std::isfinite(m_startHi) &&
               m_startHi - m_startLo <= kWidest;
    return true;
}
