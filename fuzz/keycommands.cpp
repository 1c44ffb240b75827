// The control panel's key commands and the diagnostic dump against a hostile
// meter, several in a row as the input chooses.
//
// Promises checked: a command letter follows a valid handshake; a key command
// ends within the handshake's 5 s (and the 2 s pause after 'G'), sending its
// letter once when the handshake succeeded and nothing else; the dump ends
// within the handshake's 5 s and 5 s for its bytes, its progress grows with
// every read that brought bytes, and a good dump has all 192; a press of 3 s or
// longer is long.

#include "keycommands.h"
#include "harness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr ms kHandshakeBound = 5000ms;
constexpr ms kMeasurePause = 2000ms;
constexpr ms kDumpWait = 5000ms;

void keyCommand(HostileMeter &meter, FuzzClock &clock, MeterState &state, FuzzInput &input)
{
    const PanelKey key = static_cast<PanelKey>(input.byte() % 4);
    const ms press{input.number(6000)};
    const char letter = keyLetter(key, press);
    const bool longPress = press >= 3000ms;
    switch (key) {
    case PanelKey::T:
        promise(letter == (longPress ? 'I' : 'H'), "T held %lld ms sends '%c'",
                static_cast<long long>(press.count()), letter);
        break;
    case PanelKey::R:
        promise(letter == (longPress ? 'L' : 'K'), "R held %lld ms sends '%c'",
                static_cast<long long>(press.count()), letter);
        break;
    case PanelKey::C:
        promise(letter == 'J', "C sends '%c'", letter);
        break;
    case PanelKey::Measurement:
        promise(letter == 'G', "Measurement sends '%c'", letter);
        break;
    }

    const std::size_t before = meter.written().size();
    LinkStatus status;
    {
        EndsWithin bound(clock, kHandshakeBound + (letter == 'G' ? kMeasurePause : 0ms),
                         "a key command");
        status = sendKeyCommand(meter, clock, state, letter);
    }
    const Bytes &w = meter.written();
    const std::string sent(w.begin() + static_cast<long>(before), w.end());
    if (status == LinkStatus::Ok)
        promise(sent.back() == letter && sent.find_first_not_of('A') == sent.size() - 1,
                "key '%c' sent %s", letter, sent.c_str());
    else
        promise(status == LinkStatus::NoReply && sent.find_first_not_of('A') == std::string::npos,
                "key '%c' failed with status %d after sending %s", letter, int(status),
                sent.c_str());
}

void dump(HostileMeter &meter, FuzzClock &clock, MeterState &state)
{
    const std::size_t before = meter.written().size();
    std::vector<std::size_t> progress;
    DumpResult result;
    {
        EndsWithin bound(clock, kHandshakeBound + kDumpWait, "a diagnostic dump");
        result = diagnosticDump(meter, clock, state,
                                [&](std::size_t received) { progress.push_back(received); });
    }
    const Bytes &w = meter.written();
    const std::string sent(w.begin() + static_cast<long>(before), w.end());
    for (std::size_t i = 1; i < progress.size(); ++i)
        promise(progress[i] > progress[i - 1], "the dump's progress went from %zu to %zu",
                progress[i - 1], progress[i]);
    promise(progress.empty() ? result.received == 0 : progress.back() == result.received,
            "the dump received %zu, its progress says otherwise", result.received);
    if (result.handshakeFailed) {
        promise(sent.find('B') == std::string::npos, "'B' went out after a failed handshake");
        return;
    }
    promise(sent.back() == 'B' && sent.find_first_not_of('A') == sent.size() - 1,
            "the dump sent %s", sent.c_str());
    if (result.status == LinkStatus::Ok)
        promise(result.received >= 192, "a good dump of %zu bytes", result.received);
    else
        promise((result.status == LinkStatus::NoReply || result.status == LinkStatus::PortError) &&
                    result.received < 192,
                "the dump ended with status %d after %zu bytes", int(result.status),
                result.received);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    FuzzClock clock;
    HostileMeter meter(input, clock);
    MeterState state;
    for (int command = 0; command < 8 && !input.empty(); ++command) {
        if (input.byte() % 4 == 0)
            dump(meter, clock, state);
        else
            keyCommand(meter, clock, state, input);
    }
    return 0;
}
