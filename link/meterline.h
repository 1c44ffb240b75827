#pragma once

#include "byteport.h"
#include "clock.h"
#include "meterstate.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The one owner of the line to the meter: the port, the clock, the program-wide
// state, the display poll's timer (Timer1) and whether an exchange is under way.
// It lends the line to one exchange at a time, for as long as the exchange holds
// its lease: until its last byte and its last wait are over, however it ends.
//
// The display poll runs when polling is on, nothing pauses it and no other
// exchange holds the line. A user command that needs the line while a poll tick
// holds it does not wait inside the tick (waits process events, so the command
// would run in the middle of the tick): the tick's wait ends at once and the tick
// gives way (unless it is in live logging's handshake, 'G' and pause, which run to
// their end), and the command runs right after the tick has ended. A command that
// finds another exchange holding the line is refused, and the refusal hook tells
// the user what is running. Anything that only pauses the poll (a file dialog,
// opening, printing) takes a pause; pauses nest in any order.
class MeterLine {
public:
    // What holds the line.
    enum class Use {
        Poll,        // a display poll tick (live logging's ticks included)
        Measure,     // live logging's start
        Settings,    // "Cal"
        Memory,      // "Memory"
        Key,         // the control panel's T, C and R
        Measurement, // the control panel's "Measurement"
        Dump,        // the hidden diagnostic dump
        Command,     // the hidden command sender
    };
    enum class Busy { Mark, DoNotMark };

    // Holds the line while it lives; move-only. An empty lease holds nothing.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease() { release(); }
        explicit operator bool() const { return m_line != nullptr; }
        void release();

    private:
        friend class MeterLine;
        Lease(MeterLine *line, bool marksBusy) : m_line(line), m_marksBusy(marksBusy) {}
        MeterLine *m_line = nullptr;
        bool m_marksBusy = false;
    };

    // Keeps the poll from running while it lives; move-only.
    class Pause {
    public:
        Pause() = default;
        Pause(Pause &&other) noexcept;
        Pause &operator=(Pause &&other) noexcept;
        ~Pause() { release(); }
        void release();

    private:
        friend class MeterLine;
        explicit Pause(MeterLine *line) : m_line(line) {}
        MeterLine *m_line = nullptr;
    };

    MeterLine(BytePort &port, Clock &clock, MeterState &state);
    ~MeterLine();
    MeterLine(const MeterLine &) = delete;
    MeterLine &operator=(const MeterLine &) = delete;

    BytePort &port() const { return m_port; }
    Clock &clock() const { return m_clock; }
    MeterState &state() const { return m_state; }

    // ---- The display poll.
    // What a poll tick does; it runs with the line held for Use::Poll.
    void setPollTick(std::function<void()> tick) { m_pollTick = std::move(tick); }
    // Polling on (the main window has opened the line) or off for good (it closes).
    void startPolling();
    void endPolling();
    // Whether Timer1 runs now.
    bool pollRunning() const;
    // Asked by a poll tick in and after its waits: true when a user command waits
    // for the line; the wait ends at once, and the tick at that point.
    bool pollShouldGiveWay() const { return m_pending != nullptr; }
    // Runs one poll tick now if the line is free (as Timer1 would).
    void pollOnce();

    // ---- Exchanges.
    // Takes the line for one exchange; where busy is Mark, MeterBusy is set until
    // the lease ends. Empty when an exchange holds the line or a command waits for it.
    Lease take(Use use, Busy busy = Busy::DoNotMark);
    // What holds the line, or waits for it first; nothing when it is free.
    std::optional<Use> holder() const;
    // A user command that needs the line: runs it now when the line is free, right
    // after the current poll tick when a tick holds it; otherwise drops it and
    // tells the refusal hook what holds the line. The command takes the line
    // itself (take() succeeds in it). True unless refused.
    bool request(Use use, std::function<void()> command);
    // Tells the user that the line is taken (by holder); a message box in the
    // program, a record in tests.
    void setRefusalHook(std::function<void(Use holder)> hook) { m_refused = std::move(hook); }

    // ---- Pauses.
    Pause pausePoll();

    // ---- Work outside exchanges.
    // Something that runs an event loop of its own (a modal window) or takes long
    // (reading a file): run inside an exchange's wait, it would keep that wait from
    // ending on time, and the exchange would read whatever the meter sent
    // meanwhile (a settings reply buried under display frames, a download whose
    // bytes overflow the port's buffer). Runs now unless an exchange other than a
    // poll tick holds the line, or a command waits for it; then right after that
    // exchange (the command that waited first), in order, with the poll held back
    // until then. (A poll tick reads afresh at each attempt: it loses nothing
    // beneath such work.)
    void outsideExchanges(std::function<void()> action);
    // Whether outsideExchanges would hold an action back now.
    bool holdsBack() const { return exchangeHolds() || m_pending || !m_deferred.empty(); }

    // The text that tells what holds the line ("A memory download is running. Try
    // again when it has finished.").
    static std::string busyText(Use holder);

private:
    struct Pending;

    void update();
    void timerFired();
    void runPending();
    void runDeferred();
    void postDeferred();
    // An exchange other than a poll tick holds the line.
    bool exchangeHolds() const { return m_holder && *m_holder != Use::Poll; }

    BytePort &m_port;
    Clock &m_clock;
    MeterState &m_state;
    std::unique_ptr<Clock::Timer> m_timer; // Timer1
    std::function<void()> m_pollTick;
    std::function<void(Use)> m_refused;
    std::optional<Use> m_holder;
    std::unique_ptr<Pending> m_pending;
    bool m_pendingPosted = false;
    std::deque<std::function<void()>> m_deferred; // work waiting for an exchange to end
    bool m_deferredPosted = false;
    int m_pauses = 0;
    bool m_polling = false;
    std::shared_ptr<bool> m_alive;
};
