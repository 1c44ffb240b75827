#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// The meter sends its display frames on a steady beat: a frame's 105 bytes at the
// line's rate, a pause, the next frame. The display poll counts every byte it
// reads, and each read tells from the count and the time where the beat was then,
// give or take the delay with which an adapter hands bytes on. Once the beat is
// known, a wait for a frame can sleep until the frame's last byte is in, instead
// of looking while the bytes come; a read that does not fit the beat makes it
// unknown again, and the wait looks as before.
//
// Times are the poll clock's, in milliseconds. Byte indices count every byte read
// since the poll began (the first byte read has index 0).
class FrameRhythm {
public:
    // The longest an adapter may hold bytes before it hands them on for the beat
    // to be slept on: a wait that notices bytes within 20 ms of their coming, as
    // reading every 20 ms does, cannot sleep on a beat that is less sure than that.
    static constexpr double kHandOnLag = 20.0;

    // A read at time `at` brought `count` bytes (possibly none). A read after a
    // long silence of the poll (another exchange had the line, or a dialog paused
    // the poll) starts the beat afresh: the meter may have restarted its frames.
    void read(double at, std::size_t count);
    // A frame was accepted that began with the byte of this index.
    void frameFound(std::uint64_t firstIndex);
    // The meter may have restarted its frames (a letter went to it); how long its
    // beat is, is kept.
    void forgetPhase();

    // The index the next byte read will have.
    std::uint64_t received() const { return m_received; }
    // Whether frames' starts are known well enough to sleep on them.
    bool known() const;
    // The time by which the byte with this index will have been handed on, if the
    // beat is known: the latest its frame can start, plus its time on the line,
    // plus the longest hand-on delay seen.
    std::optional<double> handedOnBy(std::uint64_t index) const;
    // The beat (frame start to frame start), once measured.
    std::optional<double> period() const { return m_period; }

private:
    // What one read says of the start of the frame that begins with byte `frame`.
    struct Bound {
        std::uint64_t frame;
        double lo, hi; // the frame started after lo and no later than hi
    };

    void observe(double at);
    void add(Bound bound);
    bool fit(); // false: the reads contradict each other
    double shift(std::uint64_t frame) const; // periods from m_refFrame to frame, in ms

    std::uint64_t m_received = 0;
    std::optional<double> m_lastRead;
    std::optional<std::uint64_t> m_base; // a byte that started a frame
    std::deque<Bound> m_bounds;
    std::optional<double> m_period;
    bool m_periodHolds = false; // measured, and no read has contradicted it since
    bool m_fitted = false;
    std::uint64_t m_refFrame = 0; // the frame whose start is [m_startLo, m_startHi]
    double m_startLo = 0;
    double m_startHi = 0;
    double m_lagSeen = 0; // the longest bytes were seen held back
};
