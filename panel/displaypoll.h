#pragma once

#include "byteport.h"
#include "clock.h"
#include "framerhythm.h"
#include "linkprocedures.h"
#include "meterstate.h"
#include "panelview.h"
#include "reading.h"

#include <functional>
#include <optional>
#include <string>

// What the poll tick needs from the windows around it.
class PollObserver : public LinkIndicator {
public:
    virtual void pollCountShown(int pollCount) = 0;      // LblWith232
    virtual void panelChanged(const PanelView &view) = 0; // redraw the display picture
    // The logging step's row for the live list; its time is the PC clock's
    // "hh:nn:ss" when the 'G' that triggered the reading went out.
    virtual void rowLogged(const std::string &rowText) = 0;
    virtual std::string clockTime() const = 0;
    // The same row as the reading it was made from, stamped with clockDateTime()
    // as read when its 'G' went out, where there is one. Observers that keep the
    // numbers take this; by default only the row text goes on.
    virtual void readingLogged(const Reading &, const std::string &rowText) { rowLogged(rowText); }
    // The PC clock's date and time; when given, the row's time is taken from it.
    virtual std::optional<ReadingTime> clockDateTime() const { return std::nullopt; }
};

enum class CollectResult { Accepted, LinkLost, Stopped, GaveWay };

// Collects one 105-byte display frame: each attempt starts from an empty receive
// buffer and gathers bytes until it holds 105 or 2 s have passed, reading after
// waits of at least 20 ms that last while the missing bytes are on their way (on
// a port that cannot count its bytes, every 20 ms); the last read is followed by
// 20 ms more.
// Fewer than 104 bytes is a short attempt; after three short attempts the fourth
// ends in LinkLost whatever it gathered. A frame whose byte 1 is not STX or whose
// byte 105 is not ETX is dropped and collection restarts without counting; 104
// bytes exactly (no byte 105) is a failure. Bytes beyond the 105th are ignored.
// giveWay is asked during and after every wait: true ends the wait and the
// collection at once (GaveWay).
// With a rhythm, every read is counted in it, and where it knows the meter's beat
// an attempt sleeps until its 105th byte is in and 20 ms more, in one wait.
// shortAttempts, where given, tells how many attempts came up short (the line was
// quiet for a while).
CollectResult collectFrame(BytePort &port, Clock &clock, Bytes &frameOut,
                           const std::function<bool()> &giveWay = {},
                           FrameRhythm *rhythm = nullptr, int *shortAttempts = nullptr);

// The display poll (Timer1's tick) and what it hands each accepted frame to.
class DisplayPoll {
public:
    DisplayPoll(BytePort &port, Clock &clock, MeterState &state, PollObserver &observer);

    // One tick. A tick that finds another tick still running (its waits process
    // events, so the timer may fire again) returns at once: ticks never overlap.
    // While live logging runs, a row is logged only for a reading that the 'G' of
    // an earlier tick (or of the start) triggered after a valid handshake. The row
    // is stamped with the moment that 'G' went out, however long a file dialog or
    // the meter's silence kept it from being listed.
    void tick();

    // Writes 'G' (after a valid handshake) and notes the moment: the reading it
    // triggers is awaited (MeterState::measurementDue), and its row is stamped
    // with that moment. Logging's start sends its 'G' through this too.
    void sendMeasure();

    // Asked in the tick's waits while it sends its keep-alive, collects a frame or
    // waits for the link: true ends the wait and the tick at once, so that a user
    // command can have the line. The logging step (handshake, 'G', its pause) is
    // never cut short.
    void setGiveWay(std::function<bool()> giveWay) { m_giveWay = std::move(giveWay); }

    bool running() const { return m_running; }
    const PanelView &view() const { return m_view; }

private:
    void runTick();
    void logReading(const Bytes &displayFrame);
    bool triggerNextMeasurement(); // false: the tick ends here

    BytePort &m_port;
    Clock &m_clock;
    MeterState &m_state;
    PollObserver &m_observer;
    PanelView m_view;
    std::function<bool()> m_giveWay;
    FrameRhythm m_rhythm; // the meter's beat, learnt from the frames collected
    bool m_running = false;
    // The reading shown when the awaited 'G' went out, and whether the meter fell
    // silent since: then it may never have had that 'G'.
    Bytes m_blockBeforeMeasure;
    bool m_lostSinceMeasure = false;
    // When the awaited 'G' went out: the date and time, or where the observer
    // gives none, its clock time.
    struct Moment {
        std::optional<ReadingTime> dateTime;
        std::string clockTime;
    };
    std::optional<Moment> m_measureSent;
    Moment now() const;
};

// Live logging's start, the same for the Measure command and for tintrix-cli: the
// handshake, then the first 'G' through the poll (see DisplayPoll::sendMeasure)
// and the pause after it (kMeasureSettle), so that the next tick finds the
// reading that 'G' triggered. The caller holds the line and has set Measuring.
// Returns the handshake's status: on anything but Ok no 'G' is sent; on Stopped
// the program is ending.
LinkStatus startLogging(BytePort &port, Clock &clock, MeterState &state, DisplayPoll &poll);
