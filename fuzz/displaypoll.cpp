// The display poll against a hostile meter: Timer1's ticks one after the other
// (collection, recovery, keep-alive, decoding, the picture, live logging on and
// off), until the meter has been silent for a while.
//
// Promises checked: a command letter follows a valid handshake; 'M' opens the
// ticks that start with PollCount 0 while logging is off, and no others;
// PollCount stays within 0 to 49; logged rows have 28 fields and come only while logging; the
// readouts read as a sign and four digits with a point; the port label turns
// back to the port only after one read of at least 104 bytes; and when the
// meter falls silent "No COM" shows within the four 2-second windows of the
// first tick that starts in the silence, and at the latest 11 s after it began.

#include "displaypoll.h"
#include "harness.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

bool isReadout(const std::string &text)
{
    if (text.empty() || text == "Err" || text == "----")
        return true;
    std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    int digits = 0, points = 0;
    for (; at < text.size(); ++at) {
        if (text[at] == '.')
            ++points;
        else if (text[at] >= '0' && text[at] <= '9')
            ++digits;
        else
            return false;
    }
    return digits == 4 && points == 1;
}

bool isNumber(const std::string &text, std::size_t minDigits, std::size_t maxDigits)
{
    return text.size() >= minDigits && text.size() <= maxDigits &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

struct LinkEvent {
    ms at;
    bool lost;
};

class PollWatch : public PollObserver {
public:
    PollWatch(const HostileMeter &meter, const FuzzClock &clock, const MeterState &state)
        : m_meter(meter), m_clock(clock), m_state(state)
    {
    }

    void pollCountShown(int n) override { promise(n >= 0 && n < 50, "PollCount shown as %d", n); }

    void panelChanged(const PanelView &v) override
    {
        for (const auto *readout : {&v.up, &v.md, &v.dn})
            promise(isReadout(readout->text), "a readout shows \"%s\"", readout->text.c_str());
        promise(isNumber(v.tValue.text, 1, 3), "the T number shows \"%s\"", v.tValue.text.c_str());
        promise(v.mrValue.text.empty() || isNumber(v.mrValue.text, 2, 3),
                "the M/R number shows \"%s\"", v.mrValue.text.c_str());
    }

    void rowLogged(const std::string &row) override
    {
        // Logging switched off after a 'G' still lists that 'G''s reading.
        promise(m_state.measuring || m_state.measurementDue,
                "a row was logged while logging was off, with no 'G' awaiting its row");
        promise(fieldCount(row) == 28, "a logged row has %zu fields", fieldCount(row));
        promise(row.rfind(clockTime() + "\t", 0) == 0, "a logged row does not start with the time");
        ++m_rows;
    }

    std::string clockTime() const override { return "10:11:12"; }

    void linkLost() override { m_events.push_back({m_clock.now(), true}); }

    void linkHeard() override
    {
        promise(m_meter.lastReadSize() >= 104, "the port shows again after a read of %zu bytes",
                m_meter.lastReadSize());
        m_events.push_back({m_clock.now(), false});
    }

    // Whether "No COM" shows at time t.
    bool lostAt(ms t) const
    {
        bool lost = false;
        for (const LinkEvent &e : m_events)
            if (e.at <= t)
                lost = e.lost;
        return lost;
    }

    const std::vector<LinkEvent> &events() const { return m_events; }

private:
    const HostileMeter &m_meter;
    const FuzzClock &m_clock;
    const MeterState &m_state;
    std::vector<LinkEvent> m_events;
    int m_rows = 0;
};

// A tick that starts in silence shows "No COM" after at most the keep-alive's
// 20 ms and four collection windows of 2 s (each ends at its first 20 ms step
// past 2 s).
constexpr ms kNoComWithinTick = 20ms + 4 * 2020ms;
// A tick under way when the silence begins may still read a valid handshake
// reply (within 0.2 s), send 'G' and pause 2.5 s; the next tick starts 150 ms on.
constexpr ms kNoComAfterSilence = 200ms + 2500ms + 150ms + kNoComWithinTick;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // Live logging from the start or not, and switched every n ticks (0: never).
    const bool logging = input.byte() & 1;
    const unsigned switchEvery = input.byte() % 16;

    FuzzClock clock;
    HostileMeter meter(input, clock);
    MeterState state;
    state.measuring = logging;
    PollWatch watch(meter, clock, state);
    DisplayPoll poll(meter, clock, state, watch);
    stopAfterSilence(clock, meter, kNoComAfterSilence + 1s, 600s);

    std::optional<ms> firstSilentTick;
    for (unsigned ticks = 1; !clock.stopping(); ++ticks) {
        const ms start = clock.now();
        const auto silent = meter.silentSince();
        if (!firstSilentTick && silent && start >= *silent && !watch.lostAt(start))
            firstSilentTick = start;
        const bool keepAlive = state.pollCount == 0 && !state.measuring;
        const std::size_t writtenBefore = meter.written().size();
        poll.tick();
        // 'M' opens the ticks that start with PollCount 0 while logging is off, and
        // only those; nothing else goes out without a handshake.
        const Bytes &w = meter.written();
        const bool sentM = w.size() > writtenBefore && w[writtenBefore] == 'M';
        promise(sentM == keepAlive, "a tick %s 'M'", keepAlive ? "did not send" : "sent");
        promise(std::count(w.begin() + static_cast<long>(writtenBefore), w.end(), 'M') ==
                    (keepAlive ? 1 : 0),
                "'M' sent more than once in a tick");
        promise(!poll.running(), "a tick still runs after it returned");
        promise(state.pollCount >= 0 && state.pollCount < 50, "PollCount is %d", state.pollCount);
        if (switchEvery != 0 && ticks % switchEvery == 0)
            state.measuring = !state.measuring;
        // Timer1 fires again 150 ms on.
        delay(clock, 150ms);
    }

    const auto silent = meter.silentSince();
    if (!silent || clock.now() < *silent + kNoComAfterSilence)
        return 0; // the run ended at its limit before the silence was long enough
    promise(watch.lostAt(*silent + kNoComAfterSilence),
            "\"No COM\" does not show %lld ms after the meter fell silent",
            static_cast<long long>(kNoComAfterSilence.count()));
    if (firstSilentTick)
        promise(watch.lostAt(*firstSilentTick + kNoComWithinTick),
                "\"No COM\" does not show %lld ms after the start of a tick in silence",
                static_cast<long long>(kNoComWithinTick.count()));
    return 0;
}
