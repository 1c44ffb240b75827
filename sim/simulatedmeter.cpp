/*
 * Simulates the meter as a queue of timed events on a clock that moves only in advanceTo. Frames
 * and replies are put on m_line byte by byte with their arrival times; deliverUpTo moves those
 * that are due into m_received, which readAvailable empties. Written bytes pass through takeByte,
 * where 'A' starts a handshake and a following command letter is answered before the display
 * frames resume. Written bytes and script calls take effect at m_now, so a caller brings the clock
 * up to date with advanceTo first.
 */
#include "simulatedmeter.h"

#include "protocol.h"

#include <algorithm>

using namespace std::chrono_literals;
using Micros = SimulatedMeter::Micros;

namespace {

// When the n-th byte of a transmission has fully arrived, counted from its start:
// one byte every 1/1920 s, rounded up to the microsecond.
Micros byteTime(std::size_t n)
{
    // Working from n instead of adding up rounded steps keeps the error below a microsecond
    // however long the transmission: byte 1 arrives at 521 µs and byte 105 at 54688 µs.
    return Micros((static_cast<long long>(n) * 1'000'000 + protocol::kBytesPerSecond - 1) /
                  protocol::kBytesPerSecond);
}

// 'A' is missing because takeByte handles it before asking.
bool isCommandLetter(char c)
{
    return c == 'B' || (c >= 'E' && c <= 'N');
}

} // namespace

SimulatedMeter::SimulatedMeter()
    : m_block(protocol::kMeasurementBlockLength, 0), m_settings(sim::LivelyModel::defaultSettings())
{
}

// ---- BytePort

bool SimulatedMeter::open(std::string *errorText)
{
    // Only reports whether the meter is plugged in; plugIn is what changes that.
    if (m_plugged)
        return true;
    if (errorText)
        *errorText = "No such device";
    return false;
}

void SimulatedMeter::write(const Bytes &bytes)
{
    // An unplugged line takes the bytes nowhere.
    if (!m_plugged)
        return;
    for (std::uint8_t b : bytes) {
        // Logged before the meter looks at it, so bytes that a silent meter ignores are recorded
        // too.
        m_written.push_back(b);
        takeByte(b);
    }
}

Bytes SimulatedMeter::readAvailable()
{
    deliverUpTo(m_now);
    Bytes out;
    out.swap(m_received);
    return out;
}

void SimulatedMeter::clearInput()
{
    // Bytes that have arrived by now are discarded, while those still on the line turn up later.
    deliverUpTo(m_now);
    m_received.clear();
}

std::optional<std::size_t> SimulatedMeter::available()
{
    deliverUpTo(m_now);
    return m_received.size();
}

// ---- time

void SimulatedMeter::advanceTo(Micros t)
{
    // Handles the earliest event, then looks again, until nothing is due by t. One large step
    // therefore plays out the same events as many small ones.
    for (;;) {
        const auto e = nextInternalEvent();
        if (!e || *e > t)
            break;
        deliverUpTo(*e);
        // An event set for a time already past must not turn the clock back. When several are due
        // together, the order of the branches below decides: script, measurement, letter timeout,
        // drift, frame.
        m_now = std::max(m_now, *e);
        // One event at a time: each may change what comes next.
        if (!m_actions.empty() && m_actions.begin()->first <= m_now) {
            // Taken out of the map before it runs, so the action is free to schedule others.
            auto node = m_actions.extract(m_actions.begin());
            node.mapped()(*this);
        } else if (m_measureAt && *m_measureAt <= m_now) {
            m_measureAt.reset();
            takeMeasurement();
        } else if (m_state == State::AwaitingLetter && m_letterDeadline <= m_now) {
            // No letter came: the meter goes back to its display.
            m_state = State::Streaming;
            m_nextFrame = m_now;
        } else if (m_lively && m_nextDrift <= m_now) {
            m_block = m_model.drift(m_settings);
            // Steps from the previous due time, not from m_now, which keeps drifts exactly a
            // second apart.
            m_nextDrift += 1s;
        } else {
            // Reached only for a due frame. A new kind of event in nextInternalEvent needs its own
            // branch above, or it would send a frame instead.
            startFrame();
        }
    }
    deliverUpTo(t);
    m_now = std::max(m_now, t);
}

std::optional<Micros> SimulatedMeter::nextInternalEvent() const
{
    std::optional<Micros> e;
    auto consider = [&e](Micros t) { e = e ? std::min(*e, t) : t; };
    if (!m_actions.empty())
        consider(m_actions.begin()->first);
    if (m_measureAt)
        consider(*m_measureAt);
    if (m_state == State::AwaitingLetter)
        consider(m_letterDeadline);
    if (m_lively)
        consider(m_nextDrift);
    if (streaming())
        consider(m_nextFrame);
    return e;
}

std::optional<Micros> SimulatedMeter::nextEventTime() const
{
    auto e = nextInternalEvent();
    // Arriving bytes count here but not in nextInternalEvent, because advanceTo delivers them
    // without treating them as events.
    if (!m_line.empty())
        e = e ? std::min(*e, m_line.front().due) : m_line.front().due;
    return e;
}

void SimulatedMeter::deliverUpTo(Micros t)
{
    // Bytes are handed on in batches, at multiples of the step: with a step of 16 ms, a call at 40
    // ms delivers only what was due by 32 ms.
    if (m_handOnStep.count() > 0)
        t -= t % m_handOnStep;
    while (!m_line.empty() && m_line.front().due <= t) {
        // A full receive buffer loses what comes on, as an overrun does.
        if (m_received.size() < kReceiveBufferSize)
            m_received.push_back(m_line.front().byte);
        m_line.pop_front();
    }
}

Micros SimulatedMeter::lineFreeAt() const
{
    // The line carries one transmission at a time, so a new one starts after the last queued byte,
    // or now if that has passed.
    return m_line.empty() ? m_now : std::max(m_now, m_line.back().due);
}

Micros SimulatedMeter::enqueue(const Bytes &bytes)
{
    const Micros start = lineFreeAt();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        m_line.push_back({start + byteTime(i + 1), bytes[i]});
    // For an empty transmission this is simply the start, since byteTime(0) is 0.
    return start + byteTime(bytes.size());
}

void SimulatedMeter::dropLine()
{
    // What has already arrived is kept for the reader; only the remainder is lost.
    deliverUpTo(m_now);
    m_line.clear();
}

// ---- the meter's behaviour

void SimulatedMeter::takeByte(std::uint8_t b)
{
    if (m_silent)
        return;
    const char letter = static_cast<char>(b);
    if (letter == 'A') {
        handshake();
        return;
    }
    if (m_state == State::AwaitingLetter) {
        // Any other byte is ignored and the wait goes on until the deadline. A repeated 'A' never
        // gets here: it brings a new handshake and a new deadline.
        if (isCommandLetter(letter))
            takeCommand(letter);
        return;
    }
    // Without a handshake only the keep-alive counts, and the frames go on anyway.
    if (letter == 'M')
        m_taken += letter;
}

void SimulatedMeter::handshake()
{
    m_taken += 'A';
    // The count travels in one byte. 'N' applies the same limit, so the number announced matches
    // the records sent.
    const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(m_records.size(), 255));
    // The frame in progress is already on the line; the reply follows it.
    const Micros end = sendReply('A', sim::handshakeReply(n));
    m_state = State::AwaitingLetter;
    // Runs from the end of the reply, so a frame still ahead of it on the line doesn't use up the
    // PC's time.
    m_letterDeadline = end + m_letterTimeout;
}

void SimulatedMeter::takeCommand(char letter)
{
    m_taken += letter;
    // Stays empty for the letters that have no reply of their own; sendReply then sends nothing
    // unless the script supplies something.
    Bytes normal;
    switch (letter) {
    case 'B':
        normal = sim::diagnosticDump();
        break;
    case 'E':
        normal = sim::targetFrame(m_settings);
        break;
    case 'F':
        normal = sim::toleranceFrame(m_settings);
        break;
    case 'N': {
        const std::size_t n = std::min<std::size_t>(m_records.size(), 255);
        normal = sim::memoryReply(
            std::vector<Bytes>(m_records.begin(), m_records.begin() + static_cast<long>(n)));
        break;
    }
    case 'G':
        if (m_measureDelay <= Micros{0})
            takeMeasurement();
        else
            m_measureAt = m_now + m_measureDelay;
        // A second 'G' before a delayed measurement falls due replaces its time, leaving one
        // measurement rather than two.
        break;
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
        m_keys += letter;
        if (m_lively)
            m_model.key(letter);
        break;
    default: // 'M': back to the display
        break;
    }
    const Micros end = sendReply(letter, std::move(normal));
    m_state = State::Streaming;
    m_nextFrame = end + m_resumeGap;
}

Micros SimulatedMeter::sendReply(char letter, Bytes bytes)
{
    auto scripted = m_replies.find(letter);
    if (scripted != m_replies.end() && !scripted->second.empty()) {
        // Scripted replies are used up in order, one per letter received. An empty one suppresses
        // the normal reply.
        bytes = std::move(scripted->second.front());
        scripted->second.pop_front();
    }
    // Leaves a pending cut in place for the next reply that has bytes.
    if (bytes.empty())
        return lineFreeAt();
    if (m_cutAfter && (m_cutLetter == 0 || m_cutLetter == letter)) {
        // The line stays quiet for the time the rest of the reply would take.
        const Micros wholeEnd = lineFreeAt() + byteTime(bytes.size());
        // A cut longer than the reply changes nothing but is used up all the same.
        bytes.resize(std::min(bytes.size(), *m_cutAfter));
        m_cutAfter.reset();
        enqueue(bytes);
        return wholeEnd;
    }
    return enqueue(bytes);
}

void SimulatedMeter::takeMeasurement()
{
    // Counts even when there is neither a queued block nor a lively model and the old block stays.
    ++m_measurements;
    if (!m_queuedBlocks.empty()) {
        m_block = std::move(m_queuedBlocks.front());
        m_queuedBlocks.pop_front();
    } else if (m_lively) {
        m_block = m_model.nextMeasurement(m_settings);
    }
}

Bytes SimulatedMeter::currentFrame() const
{
    if (m_rawFrame)
        return *m_rawFrame;
    return sim::displayFrame(m_lively ? m_model.display(m_block, m_settings, m_records) : m_display,
                             m_block);
}

void SimulatedMeter::startFrame()
{
    Bytes frame = currentFrame();
    if (m_misframes > 0 && !frame.empty()) {
        --m_misframes;
        // Etx spoils only the end and Stx only the start; any other choice spoils both. The frame
        // keeps its length.
        if (m_misframeHow != Misframe::Etx)
            frame.front() = protocol::kEtx;
        if (m_misframeHow != Misframe::Stx)
            frame.back() = 0x00;
    }
    const Micros start = lineFreeAt();
    enqueue(frame);
    // Counted from when the frame really starts on the line. With a period shorter than the
    // frame's 54.7 ms, frames then follow back to back without the queue growing.
    m_nextFrame = start + m_period;
}

// ---- script

void SimulatedMeter::setStreaming(bool on)
{
    // Frames turned on again start at once, unless a reply's idle gap still runs.
    if (on && !m_framesOn)
        m_nextFrame = std::max(m_nextFrame, m_now);
    m_framesOn = on;
}

void SimulatedMeter::reply(char letter, Bytes bytes)
{
    m_replies[letter].push_back(std::move(bytes));
}

void SimulatedMeter::at(Micros t, Action action)
{
    m_actions.emplace(t, std::move(action));
}

void SimulatedMeter::setLively(bool on)
{
    // Switching on twice must not replace the current reading.
    if (on == m_lively)
        return;
    m_lively = on;
    if (!on)
        return;
    if (m_records.empty())
        m_records = m_model.records(12, m_settings);
    m_block = m_model.nextMeasurement(m_settings);
    // A due time left from an earlier lively spell would set off a burst of overdue drifts.
    m_nextDrift = m_now + 1s;
}

// ---- faults

void SimulatedMeter::setSilent(bool on)
{
    if (on == m_silent)
        return;
    if (on) {
        // Cuts off a frame or reply in the middle.
        dropLine();
    } else {
        m_state = State::Streaming;
        m_nextFrame = m_now;
    }
    m_silent = on;
}

void SimulatedMeter::sendRaw(const Bytes &bytes)
{
    // Silence is not checked: raw bytes go out even then, behind whatever is already queued.
    if (m_plugged)
        enqueue(bytes);
}

void SimulatedMeter::injectGarbage(std::size_t count)
{
    Bytes garbage(count);
    for (auto &b : garbage) {
        // xorshift32: the same garbage on every run.
        m_garbageSeed ^= m_garbageSeed << 13;
        m_garbageSeed ^= m_garbageSeed >> 17;
        m_garbageSeed ^= m_garbageSeed << 5;
        // The seed carries over, so a second call continues the sequence instead of repeating it.
        b = static_cast<std::uint8_t>(m_garbageSeed);
    }
    sendRaw(garbage);
}

void SimulatedMeter::misframeNextFrames(int k, Misframe how)
{
    m_misframes = k;
    m_misframeHow = how;
}

void SimulatedMeter::cutNextReply(std::size_t k, char letter)
{
    // Replaces a cut still pending. With k = 0 the reply vanishes, but its time on the line still
    // passes.
    m_cutAfter = k;
    m_cutLetter = letter;
}

void SimulatedMeter::unplug()
{
    dropLine();
    // Has to follow dropLine, which first moves arrived bytes into this buffer.
    m_received.clear();
    m_plugged = false;
}

void SimulatedMeter::plugIn()
{
    if (m_plugged)
        return;
    m_plugged = true;
    // A handshake begun before the unplugging is forgotten, and frames start at once. Records,
    // settings and scripted replies are kept.
    m_state = State::Streaming;
    m_nextFrame = m_now;
}
