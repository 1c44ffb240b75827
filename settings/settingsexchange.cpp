#include "settingsexchange.h"

#include "protocol.h"

#include <algorithm>

using namespace protocol;

namespace {

// Byte numbers count from 1, as in the frame tables.
std::uint8_t byteAt(std::span<const std::uint8_t> f, int n)
{
    return f[static_cast<std::size_t>(n - 1)];
}

std::uint32_t unsigned24At(std::span<const std::uint8_t> f, int first)
{
    return (std::uint32_t(byteAt(f, first)) << 16) | (std::uint32_t(byteAt(f, first + 1)) << 8) |
           byteAt(f, first + 2);
}

constexpr std::uint8_t kANegative = 0x40; // 'E' byte 2, bit 6
constexpr std::uint8_t kBNegative = 0x80; // 'E' byte 2, bit 7

} // namespace

std::string formatSetting(std::uint32_t n)
{
    const std::string whole = std::to_string(n / 1000);
    unsigned r = n % 1000;
    if (r == 0)
        return whole;
    // Four integer digits leave no room for a decimal, nor do five.
    if (whole.size() >= 4)
        return whole;
    std::string decimals = {char('0' + r / 100), char('0' + r / 10 % 10), char('0' + r % 10)};
    decimals.erase(decimals.find_last_not_of('0') + 1);
    // At most five characters: the cut drops decimals without rounding.
    decimals.resize(std::min(decimals.size(), 4 - whole.size()));
    return whole + '.' + decimals;
}

void decodeTargetFrame(std::span<const std::uint8_t> f, MeterSettings &s)
{
    const std::uint8_t signs = byteAt(f, 2);
    s.settingNumber = byteAt(f, 3);
    // Targets L, a, b, Y, x, y at bytes 4, 7, ..., 19; a and b carry their signs apart.
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t n = unsigned24At(f, 4 + 3 * i);
        s.targets[std::size_t(i)] = formatSetting(n);
        s.targetThousandths[std::size_t(i)] = static_cast<std::int32_t>(n);
    }
    if (signs & kANegative) {
        s.targets[1].insert(0, "-");
        s.targetThousandths[1] = -s.targetThousandths[1];
    }
    if (signs & kBNegative) {
        s.targets[2].insert(0, "-");
        s.targetThousandths[2] = -s.targetThousandths[2];
    }
}

void decodeToleranceFrame(std::span<const std::uint8_t> f, MeterSettings &s)
{
    // L*+, L*-, a*+, a*-, b*+, b*-, Eab at bytes 2, 5, ..., 20; the warning level at 23.
    for (int i = 0; i < 7; ++i) {
        s.toleranceThousandths[std::size_t(i)] = unsigned24At(f, 2 + 3 * i);
        s.tolerances[std::size_t(i)] = formatSetting(s.toleranceThousandths[std::size_t(i)]);
    }
    s.warningLevel = byteAt(f, 23);
}

LinkStatus requestSettingsFrame(BytePort &port, Clock &clock, char letter, std::size_t length,
                                Bytes &frame)
{
    // Start from an empty buffer: nothing received before the request counts.
    Bytes buffer;
    port.readAvailable();

    // Send the request.
    writeLetter(port, letter);
    const auto giveUpAt = clock.now() + settingsread::kReplyLimit;

    // Gather the reply until it is long enough or its time is up.
    for (;;) {
        const Bytes piece = port.readAvailable();
        buffer.insert(buffer.end(), piece.begin(), piece.end());
        if (buffer.size() >= length)
            break;
        if (!port.isConnected())
            return LinkStatus::PortError;
        if (clock.now() >= giveUpAt)
            return LinkStatus::NoReply;
        delay(clock, settingsread::kReadStep);
        if (clock.stopping())
            return LinkStatus::Stopped;
    }

    // Only the last `length` bytes count.
    frame.assign(buffer.end() - static_cast<long>(length), buffer.end());
    if (frame.front() != kStx || frame.back() != kEtx)
        return LinkStatus::BadFrame;
    return LinkStatus::Ok;
}

SettingsRead readSettingsFrame(BytePort &port, Clock &clock, MeterState &state, char letter,
                               std::size_t length, Bytes &frame)
{
    SettingsRead result;
    int badReplies = 0;
    for (;;) {
        const LinkStatus link = handshake(port, clock, state);
        if (link != LinkStatus::Ok) {
            result.status = link;
            result.failedLetter = kHandshake;
            return result;
        }
        const LinkStatus reply = requestSettingsFrame(port, clock, letter, length, frame);
        if (reply == LinkStatus::Ok)
            return result;
        const bool bad = reply == LinkStatus::BadFrame || reply == LinkStatus::NoReply;
        if (!bad || ++badReplies >= settingsread::kBadRepliesAllowed) {
            result.status = bad ? LinkStatus::NoReply : reply;
            result.failedLetter = letter;
            return result;
        }
    }
}

SettingsRead readSettings(BytePort &port, Clock &clock, MeterState &state)
{
    Bytes frame;
    SettingsRead target =
        readSettingsFrame(port, clock, state, kReadTarget, kTargetFrameLength, frame);
    if (target.status != LinkStatus::Ok)
        return target;
    MeterSettings settings;
    decodeTargetFrame(frame, settings);

    // The tolerances always follow a good target reply.
    SettingsRead tolerances =
        readSettingsFrame(port, clock, state, kReadTolerances, kToleranceFrameLength, frame);
    if (tolerances.status != LinkStatus::Ok)
        return tolerances;
    decodeToleranceFrame(frame, settings);
    tolerances.settings = std::move(settings);
    return tolerances;
}
