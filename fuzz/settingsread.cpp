// The settings read against a hostile meter, a few times in a row.
//
// Promises checked: a command letter follows a valid handshake; a read ends
// within its bound (each of 'E' and 'F' at most three bad replies, each after a
// handshake of at most 5 s and a wait of at most 2 s); it sends the 'E' requests
// before the 'F' ones, 'F' only after a good 'E' reply, no more than three of
// each; the texts shown are settings values ("-" only before targets a and b).

#include "harness.h"
#include "settingsexchange.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// What one read may take: two frames, three tries each, each try a handshake
// (5 s) and a reply's wait (2 s).
constexpr ms kReadBound = 2 * 3 * (5000ms + 2000ms);

bool isSettingText(const std::string &text, bool mayBeNegative)
{
    const std::size_t digitsFrom = mayBeNegative && !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string number = text.substr(digitsFrom);
    const std::size_t point = number.find('.');
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    if (point == std::string::npos)
        return number.size() <= 5;
    // At most five characters, digits on both sides of one point.
    return number.size() <= 5 && point > 0 && point + 1 < number.size() &&
           number.find('.', point + 1) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    FuzzClock clock;
    HostileMeter meter(input, clock);
    MeterState state;

    for (int read = 0; read < 3 && !input.empty(); ++read) {
        const std::size_t writtenBefore = meter.written().size();
        SettingsRead result;
        {
            EndsWithin bound(clock, kReadBound, "a settings read");
            result = readSettings(meter, clock, state);
        }
        const Bytes &w = meter.written();
        const std::string sent(w.begin() + static_cast<long>(writtenBefore), w.end());
        const auto es = std::count(sent.begin(), sent.end(), 'E');
        const auto fs = std::count(sent.begin(), sent.end(), 'F');
        promise(sent.find_first_not_of("AEF") == std::string::npos, "a settings read sent %s",
                sent.c_str());
        promise(es >= 1 || result.failedLetter == 'A', "no 'E' was sent");
        promise(es <= 3 && fs <= 3, "%ld 'E' and %ld 'F' were sent", long(es), long(fs));
        promise(fs == 0 || sent.find('E', sent.find('F')) == std::string::npos,
                "'E' was sent after 'F': %s", sent.c_str());

        switch (result.status) {
        case LinkStatus::Ok:
            promise(result.failedLetter == 0, "a good read names a failed letter");
            promise(fs >= 1, "a good read sent no 'F'");
            for (std::size_t i = 0; i < result.settings.targets.size(); ++i)
                promise(isSettingText(result.settings.targets[i], i == 1 || i == 2),
                        "target %zu shows \"%s\"", i, result.settings.targets[i].c_str());
            for (const std::string &t : result.settings.tolerances)
                promise(isSettingText(t, false), "a tolerance shows \"%s\"", t.c_str());
            promise(result.settings.warningLevel >= 0 && result.settings.warningLevel <= 255,
                    "warning level %d", result.settings.warningLevel);
            break;
        case LinkStatus::NoReply:
        case LinkStatus::PortError:
            promise(result.failedLetter == 'A' || result.failedLetter == 'E' ||
                        result.failedLetter == 'F',
                    "a failed read names '%c'", result.failedLetter);
            promise(result.failedLetter != 'E' || fs == 0, "'F' was sent after a failed 'E'");
            break;
        default:
            promise(false, "a settings read ended with status %d", int(result.status));
        }
    }
    return 0;
}
