#pragma once

// The meter's side of the protocol, in-process. From the PC's side it is the port:
// write() is what the PC sends to the meter, readAvailable() the bytes the meter
// has put on the line by the meter's current time. The meter keeps its own time
// and does nothing until advanceTo() moves it on: a test drives it with the
// VirtualClock, the program's "Simulator" entry with the real time (SimulatorPort),
// and meter-sim on a pseudo-terminal.
//
// Bytes leave at the line's rate, 1920 bytes a second, one after the other: a
// 105-byte display frame takes 54.7 ms, and a read in the middle of it gets part
// of it. Display frames start every period (120 ms by default, start to start).
//
// 'A' lets the frame in progress finish, stops the frames and answers 02 FF n FF 03
// (n stored records, at most 255); then the meter waits for a command letter:
// 'B', 'E' to 'N', or another 'A', which is answered again. After the letter's
// reply (if any) and an idle gap the frames come again; without a letter they come
// again after 3 s. 'M' alone keeps the frames coming (and restarts them when
// paused by a handshake). Other letters are taken only after a handshake; without one they are
// recorded and ignored.

#include "byteport.h"
#include "livelymodel.h"
#include "meterbytes.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class SimulatedMeter : public BytePort {
public:
    using Micros = std::chrono::microseconds;
    using Action = std::function<void(SimulatedMeter &)>;
    // Bytes received and not read beyond this many are lost, as in a driver's
    // buffer (a memory download of 255 records fits).
    static constexpr std::size_t kReceiveBufferSize = 65536;

    SimulatedMeter();

    // ---- BytePort: the PC's side of the line.
    bool open(std::string *errorText = nullptr) override; // fails while unplugged
    void write(const Bytes &bytes) override;              // reaches the meter at now()
    Bytes readAvailable() override;                       // what has arrived by now()
    void clearInput() override;
    std::optional<std::size_t> available() override; // what has arrived by now()
    bool isConnected() const override { return m_plugged; }
    std::string name() const override { return "Simulator"; }

    // ---- Time. The meter starts at 0 and only moves forward.
    Micros now() const { return m_now; }
    // Does everything due up to t: frames, replies, scheduled actions, and the
    // arrival of the bytes on the line. An earlier t than now() changes nothing.
    void advanceTo(Micros t);
    // The next time at which something happens on the line or in the meter, or
    // nullopt when nothing will until the PC writes (meter-sim sleeps until then).
    std::optional<Micros> nextEventTime() const;
    // True while bytes are on their way (sent but not yet arrived), and how many.
    bool sending() const { return !m_line.empty(); }
    std::size_t bytesOnTheWay() const { return m_line.size(); }

    // ---- What the PC wrote.
    const Bytes &written() const { return m_written; }
    void clearWritten() { m_written.clear(); }
    // The command letters the meter acted on, in order ('M' and 'A' included;
    // letters ignored for want of a handshake, or while silent, are not).
    const std::string &commandsTaken() const { return m_taken; }

    // ---- Script.
    // Display frames start every period, start to start (default 120 ms).
    void setFramePeriod(Micros period) { m_period = period; }
    // How long after a handshake reply the meter waits for a letter (default 3 s).
    void setLetterTimeout(Micros timeout) { m_letterTimeout = timeout; }
    // Bytes reach the receive buffer only at multiples of this step, in pieces, as
    // a USB adapter's latency timer hands them on (default 0: each as it arrives).
    void setHandOnStep(Micros step) { m_handOnStep = step; }
    // The idle gap between a reply and the next display frame (default 120 ms).
    void setResumeGap(Micros gap) { m_resumeGap = gap; }
    // How long after 'G' the new measurement shows (default 0: the next frame).
    void setMeasureDelay(Micros delay) { m_measureDelay = delay; }
    // Display frames off (or on again) until told otherwise, for tests that want a
    // quiet line without a fault: the meter still answers letters, and neither a
    // letter nor 'M' brings the frames back.
    void setStreaming(bool on);
    // True while display frames are being sent (not paused by a handshake, not
    // turned off, not silent, not unplugged).
    bool streaming() const
    {
        return m_framesOn && m_state == State::Streaming && !m_silent && m_plugged;
    }

    // Display frame bytes 2 to 17; in lively mode the lively display replaces it.
    void setDisplay(const sim::DisplayState &state) { m_display = state; }
    const sim::DisplayState &display() const { return m_display; }
    // Frames sent exactly as given (any length) instead of built ones; nullopt ends it.
    void setRawFrame(std::optional<Bytes> frame) { m_rawFrame = std::move(frame); }
    // The frame the meter would send next (without misframing).
    Bytes currentFrame() const;

    // The measurement block shown in the frames (bytes 18 to 104), now.
    void setMeasurement(const Bytes &block) { m_block = block; }
    const Bytes &measurement() const { return m_block; }
    // Blocks that the next 'G's take, one each, before the lively generator.
    void queueMeasurement(const Bytes &block) { m_queuedBlocks.push_back(block); }

    // Stored records, each an 87-byte block; the handshake reports at most 255.
    void setRecords(std::vector<Bytes> records) { m_records = std::move(records); }
    // n plausible records around the target (see LivelyModel).
    void setPlausibleRecords(int n) { m_records = m_model.records(n, m_settings); }
    const std::vector<Bytes> &records() const { return m_records; }

    void setSettings(const sim::MeterSettingsScript &s) { m_settings = s; }
    const sim::MeterSettingsScript &settings() const { return m_settings; }

    // The next reply to this letter is these bytes instead of the normal one (the
    // meter's other behaviour stays). Several queue up and are used in order.
    void reply(char letter, Bytes bytes);

    // Runs an action when the meter's time reaches t (at once on the next
    // advanceTo() if t has passed), e.g. "silence from t = 2 s".
    void at(Micros t, Action action);

    // Plausible, changing readings, display and keys, 12 stored records if none
    // are set, and a plausible target (see LivelyModel).
    void setLively(bool on);
    bool lively() const { return m_lively; }

    // ---- Faults.
    // Silence: nothing is sent or answered (bytes on their way are lost) until
    // it is turned off; then the frames start again at once.
    void setSilent(bool on);
    bool silent() const { return m_silent; }
    // Puts these bytes on the line now (after the bytes already on their way).
    void sendRaw(const Bytes &bytes);
    void injectGarbage(std::size_t count);
    // The next k display frames have a wrong first byte (0x03 instead of STX), a
    // wrong last byte (0x00 instead of ETX), or both.
    enum class Misframe { Stx, Etx, Both };
    void misframeNextFrames(int k, Misframe how = Misframe::Etx);
    // The next reply (to this letter, or to any when letter is 0) stops after k
    // bytes; the line stays quiet for the time the rest would have taken, then
    // the meter goes on as after a whole reply.
    void cutNextReply(std::size_t k, char letter = 0);
    // An unplugged line: isConnected() is false, reads return nothing, writes are
    // lost (and not recorded), bytes on their way vanish. Plugging back in starts
    // the frames again.
    void unplug();
    void plugIn();

    // ---- What the meter saw besides the bytes.
    // The key letters 'H' to 'L' the meter took, in order.
    const std::string &keysPressed() const { return m_keys; }
    // 'G's taken.
    int measurementsTaken() const { return m_measurements; }

private:
    enum class State { Streaming, AwaitingLetter };
    struct OnLine {
        Micros due; // when the byte has fully arrived
        std::uint8_t byte;
    };

    void deliverUpTo(Micros t);
    void takeByte(std::uint8_t b);
    void takeCommand(char letter);
    Micros lineFreeAt() const;
    // Puts a reply on the line (honouring a scripted one and a cut); returns the
    // time at which the whole reply would have been sent.
    Micros sendReply(char letter, Bytes normal);
    Micros enqueue(const Bytes &bytes); // returns the arrival of the last byte
    void startFrame();
    void takeMeasurement();
    void handshake();
    void dropLine();
    std::optional<Micros> nextInternalEvent() const;

    Micros m_now{0};
    std::deque<OnLine> m_line; // sent, not yet arrived at the PC
    Bytes m_received;          // arrived, not yet read
    Bytes m_written;
    std::string m_taken;
    std::string m_keys;
    int m_measurements = 0;

    State m_state = State::Streaming;
    bool m_framesOn = true;
    Micros m_nextFrame{0};      // Streaming: when the next frame starts
    Micros m_letterDeadline{0}; // AwaitingLetter: when the frames come again anyway
    Micros m_period{120'000};
    Micros m_handOnStep{0};
    Micros m_letterTimeout{3'000'000};
    Micros m_resumeGap{120'000};
    Micros m_measureDelay{0};
    std::optional<Micros> m_measureAt;
    Micros m_nextDrift{1'000'000};

    sim::DisplayState m_display;
    std::optional<Bytes> m_rawFrame;
    Bytes m_block;
    std::deque<Bytes> m_queuedBlocks;
    std::vector<Bytes> m_records;
    sim::MeterSettingsScript m_settings;
    std::map<char, std::deque<Bytes>> m_replies;
    std::multimap<Micros, Action> m_actions;

    bool m_lively = false;
    sim::LivelyModel m_model;

    bool m_silent = false;
    bool m_plugged = true;
    int m_misframes = 0;
    Misframe m_misframeHow = Misframe::Etx;
    std::optional<std::size_t> m_cutAfter;
    char m_cutLetter = 0;
    std::uint32_t m_garbageSeed = 0x2545F491;
};
