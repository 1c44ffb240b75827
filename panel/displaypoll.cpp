#include "displaypoll.h"

#include "bytewait.h"
#include "displayframe.h"
#include "protocol.h"
#include "statusdecoding.h"

#include <algorithm>
#include <cmath>

using namespace protocol;

CollectResult collectFrame(BytePort &port, Clock &clock, Bytes &frameOut,
                           const std::function<bool()> &giveWay, FrameRhythm *rhythm,
                           int *shortAttempts)
{
    const auto tell = [&](std::chrono::milliseconds at, std::size_t count) {
        if (rhythm)
            rhythm->read(double(at.count()), count);
    };
    int attempts = 0;
    for (;;) {
        if (clock.stopping())
            return CollectResult::Stopped;
        // A partly received frame is thrown away: each attempt starts empty.
        Bytes buffer;
        const std::size_t dropped = port.readAvailable().size();
        port.clearInput();
        const auto t0 = clock.now();
        tell(t0, dropped);
        const std::uint64_t first = rhythm ? rhythm->received() : 0;
        bool sleptOnBeat = false; // the last wait was the sleep until the frame is in
        bool triedBeat = false;
        do {
            if (!port.isConnected())
                return CollectResult::LinkLost;
            const Bytes got = port.readAvailable();
            const auto now = clock.now();
            tell(now, got.size());
            buffer.insert(buffer.end(), got.begin(), got.end());
            if (buffer.size() >= kDisplayFrameLength) {
                // The read that completes the frame is followed by 20 ms. A sleep on
                // the beat that the read confirms ended 20 ms after the last byte was
                // in, and that wait is over.
                if (!(sleptOnBeat && rhythm->known()))
                    delay(clock, kCollectStep, giveWay);
                sleptOnBeat = false;
            } else {
                // Where the meter's beat is known, sleep until the frame's last byte
                // has been handed on and 20 ms more, once per attempt. Otherwise wait
                // at least 20 ms; while the frame is short, until its missing bytes
                // can have come (within the window), and notice them as soon as
                // reading every 20 ms would.
                std::optional<std::chrono::milliseconds> wake;
                if (rhythm && !triedBeat) {
                    triedBeat = true;
                    if (const auto by = rhythm->handedOnBy(first + kDisplayFrameLength - 1))
                        wake = std::chrono::milliseconds(static_cast<long long>(std::ceil(*by))) +
                               kCollectStep;
                }
                sleptOnBeat = wake && *wake >= now + kCollectStep && *wake <= t0 + kCollectWindow;
                if (sleptOnBeat)
                    clock.waitUntil(*wake, giveWay);
                else
                    waitForBytes(port, clock, kDisplayFrameLength - buffer.size(),
                                 now + kCollectStep, t0 + kCollectWindow, kCollectStep, giveWay);
            }
            if (clock.stopping())
                return CollectResult::Stopped;
            if (giveWay && giveWay())
                return CollectResult::GaveWay;
        } while (buffer.size() < kDisplayFrameLength && clock.now() - t0 <= kCollectWindow);

        if (buffer.size() < kAwaitLinkBurst && attempts < kShortAttemptsBeforeGivingUp) {
            ++attempts;
            if (shortAttempts)
                *shortAttempts = attempts;
            continue;
        }
        // The fourth attempt gives up whatever it gathered.
        if (attempts >= kShortAttemptsBeforeGivingUp)
            return CollectResult::LinkLost;
        // 104 bytes have no byte 105 to check: a failure like a lost link.
        if (buffer.size() < kDisplayFrameLength)
            return CollectResult::LinkLost;
        if (byteAt(buffer, frame::kStx) == kStx && byteAt(buffer, frame::kEtx) == kEtx) {
            buffer.resize(kDisplayFrameLength);
            frameOut = std::move(buffer);
            if (rhythm)
                rhythm->frameFound(first);
            return CollectResult::Accepted;
        }
        // Misframed: start again without counting the attempt.
    }
}

DisplayPoll::DisplayPoll(BytePort &port, Clock &clock, MeterState &state, PollObserver &observer)
    : m_port(port), m_clock(clock), m_state(state), m_observer(observer)
{
}

void DisplayPoll::tick()
{
    if (m_running)
        return;
    m_running = true;
    runTick();
    m_running = false;
}

void DisplayPoll::runTick()
{
    m_observer.pollCountShown(m_state.pollCount);

    // Keep-alive, once every 50 completed ticks while logging is off.
    if (m_state.pollCount == 0 && !m_state.measuring) {
        writeLetter(m_port, kKeepAlive);
        delay(m_clock, kKeepAliveWait, m_giveWay);
        m_rhythm.forgetPhase();
        if (m_giveWay && m_giveWay())
            return;
        m_port.readAvailable();
    }

    Bytes displayFrame;
    int shortAttempts = 0;
    const CollectResult got =
        collectFrame(m_port, m_clock, displayFrame, m_giveWay, &m_rhythm, &shortAttempts);
    if (m_state.measurementDue && (shortAttempts > 0 || got == CollectResult::LinkLost))
        m_lostSinceMeasure = true;
    if (got == CollectResult::Stopped || got == CollectResult::GaveWay)
        return;
    if (got == CollectResult::LinkLost) {
        m_rhythm.forgetPhase();
        if (awaitLink(m_port, m_clock, m_state, m_observer, m_giveWay))
            m_port.readAvailable();
        return;
    }

    const auto block = measurementBlockOf(displayFrame);
    if (!m_state.measurementDue) {
        m_blockBeforeMeasure.assign(block.begin(), block.end());
        m_lostSinceMeasure = false;
    }

    decodeStatus(m_state.flags, displayFrame);
    const TickFlow flow = renderIndicators(m_view, m_state.flags, displayFrame);
    // The indicators show at once where the tick ends here or waits for the meter
    // before the readouts; otherwise the readouts follow straight away, and the
    // whole frame is painted and sent to the screen once.
    if (flow == TickFlow::EndTick || m_state.measuring)
        m_observer.panelChanged(m_view);
    if (flow == TickFlow::EndTick)
        return;

    // Logging stopped after its last 'G' still lists the reading that 'G' took.
    if (m_state.measuring || m_state.measurementDue) {
        // Only a reading that a 'G' really triggered makes a row: after a failed
        // handshake no 'G' went out, and this frame shows an old reading. Where the
        // meter fell silent after the 'G' (unplugged, switched off), it may never
        // have had it: a frame still showing the reading from before is not a new
        // one (the meter shows its last reading until it takes another).
        const bool stale = m_lostSinceMeasure &&
                           std::equal(block.begin(), block.end(), m_blockBeforeMeasure.begin(),
                                      m_blockBeforeMeasure.end());
        if (m_state.measurementDue && !m_state.flags.meterError && !stale)
            logReading(displayFrame);
        m_state.measurementDue = false;
        m_measureSent.reset();
        m_lostSinceMeasure = false;
        // The reading the next 'G' should replace.
        m_blockBeforeMeasure.assign(block.begin(), block.end());
        if (m_state.measuring && !triggerNextMeasurement())
            return;
    }

    renderReadouts(m_view, m_state, displayFrame);
    m_observer.panelChanged(m_view);

    m_state.pollCount = (m_state.pollCount + 1) % kKeepAliveEvery;
}

void DisplayPoll::logReading(const Bytes &displayFrame)
{
    Reading reading = decodeMeasurementBlock(measurementBlockOf(displayFrame));
    // Taken when its 'G' went out, not when it is listed (a 'G' not sent through
    // sendMeasure() has no moment noted: then now).
    const Moment taken = m_measureSent ? *m_measureSent : now();
    reading.takenAt = taken.dateTime;
    const std::string time = taken.dateTime ? timeOfDayText(*taken.dateTime) : taken.clockTime;
    m_observer.readingLogged(reading, gridRowText(time, reading));
}

DisplayPoll::Moment DisplayPoll::now() const
{
    Moment moment{m_observer.clockDateTime(), {}};
    if (!moment.dateTime)
        moment.clockTime = m_observer.clockTime();
    return moment;
}

void DisplayPoll::sendMeasure()
{
    writeLetter(m_port, kMeasure);
    m_state.measurementDue = true;
    m_measureSent = now();
}

bool DisplayPoll::triggerNextMeasurement()
{
    // The handshake stops the frames; they start again on a beat of their own.
    m_rhythm.forgetPhase();
    const LinkStatus status = handshake(m_port, m_clock, m_state);
    if (status == LinkStatus::Stopped)
        return false;
    if (status != LinkStatus::Ok) {
        // The meter no longer answers: wait for it as for a silent display, and
        // end the tick. Logging stays on and goes on when the meter is back.
        if (awaitLink(m_port, m_clock, m_state, m_observer, m_giveWay))
            m_port.readAvailable();
        return false;
    }
    sendMeasure();
    delay(m_clock, kMeasureSettle);
    m_state.pollCount = 0;
    return !m_clock.stopping();
}

LinkStatus startLogging(BytePort &port, Clock &clock, MeterState &state, DisplayPoll &poll)
{
    // Wake the meter.
    const LinkStatus status = handshake(port, clock, state);
    if (status != LinkStatus::Ok)
        return status;
    // Trigger the first reading and give the meter time to take it.
    poll.sendMeasure();
    delay(clock, protocol::kMeasureSettle);
    return status;
}
