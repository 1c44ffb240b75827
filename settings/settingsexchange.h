#pragma once

#include "byteport.h"
#include "clock.h"
#include "linkprocedures.h"
#include "meterstate.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

// The meter's colour target and tolerances as the settings window shows them.
struct MeterSettings {
    int settingNumber = 0;                // "No.", 'E' byte 3
    std::array<std::string, 6> targets;   // L, a, b, Y, x, y
    // The same as exact numbers: a and b negative where their sign flag is set (a
    // magnitude of 0 with its flag set is 0), the others never.
    std::array<std::int32_t, 6> targetThousandths{};
    std::array<std::string, 7> tolerances; // L*+, L*-, a*+, a*-, b*+, b*-, Eab
    std::array<std::uint32_t, 7> toleranceThousandths{}; // the same as numbers, for judging rows
    int warningLevel = 0;                 // percent, 'F' byte 23
};

namespace settingsread {
using namespace std::chrono_literals;
// A reply not complete this long after its request counts as a bad reply.
constexpr auto kReplyLimit = 2000ms;
// Bad replies in a row after which a read gives up.
constexpr int kBadRepliesAllowed = 3;
// Pause between two reads while a reply comes in.
constexpr auto kReadStep = 10ms;
} // namespace settingsread

// FormatSetting: n thousandths (an unsigned 24-bit value) as at most five
// characters, cut and not rounded, "." as the point whatever the locale: trailing
// zeros of the value go (12 300 reads "12.3") while a zero the cut leaves stays
// (12 305 reads "12.30"). Four or more integer digits show the integer part alone
// (1 234 567 reads "1234", 16 777 215 reads "16777").
std::string formatSetting(std::uint32_t n);

// Decoding of complete, checked frames: the 22-byte 'E' reply fills the number
// and the targets (a and b with "-" when bit 6 or bit 7 of byte 2 is set), the
// 24-byte 'F' reply the tolerances and the warning level.
void decodeTargetFrame(std::span<const std::uint8_t> frame, MeterSettings &settings);
void decodeToleranceFrame(std::span<const std::uint8_t> frame, MeterSettings &settings);

// One request for a settings frame, the meter being ready for a letter (after a
// handshake): drops what has been received, sends the letter, then reads every
// 10 ms until at least `length` bytes have come, and keeps the last `length` of
// them (stray bytes in front of the reply do no harm; one behind it shifts the
// frame and spoils it). Returns Ok with the frame when byte 1 is STX and the last
// byte ETX, BadFrame when they are not, NoReply when fewer than `length` bytes
// have come 2 s after the request, PortError when the line is gone, Stopped when
// the program is ending.
LinkStatus requestSettingsFrame(BytePort &port, Clock &clock, char letter, std::size_t length,
                                Bytes &frame);

// What a settings read ended with. On failure `failedLetter` names the exchange:
// 'A' when a handshake got no valid reply within its 5 s, 'E' or 'F' when that
// request had three bad replies in a row (or the line went).
struct SettingsRead {
    LinkStatus status = LinkStatus::Ok;
    char failedLetter = 0;
    MeterSettings settings;
};

// One settings frame with its retries: handshake, then requestSettingsFrame; a
// bad reply (wrong STX or ETX, or too few bytes within 2 s) starts again with a
// new handshake, up to three bad replies in a row.
SettingsRead readSettingsFrame(BytePort &port, Clock &clock, MeterState &state, char letter,
                               std::size_t length, Bytes &frame);

// ReadSettings without its window: the 'E' exchange, then the 'F' exchange, each
// with readSettingsFrame, decoded into one MeterSettings. Sends at least "A E A F";
// on silence it ends after the 5 s of a handshake, or after three replies of 2 s.
// The caller holds the line, with MeterBusy set, around it.
SettingsRead readSettings(BytePort &port, Clock &clock, MeterState &state);
