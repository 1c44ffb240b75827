#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Line settings, command letters, frame sizes and timings of the meter's protocol.
namespace protocol {

using namespace std::chrono_literals;

constexpr const char *kLineSettings = "19200,n,8,1";
constexpr int kBaudRate = 19200;
constexpr int kBytesPerSecond = 1920; // 10 bit times per byte with 8N1

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

// Command letters, each sent as one byte after a handshake (the keep-alive 'M'
// goes without one).
constexpr char kHandshake = 'A';
constexpr char kDiagnosticDump = 'B';
constexpr char kReadTarget = 'E';
constexpr char kReadTolerances = 'F';
constexpr char kMeasure = 'G';
constexpr char kKeyTShort = 'H';
constexpr char kKeyTLong = 'I';
constexpr char kKeyC = 'J';
constexpr char kKeyRShort = 'K';
constexpr char kKeyRLong = 'L';
constexpr char kKeepAlive = 'M';
constexpr char kSendMemory = 'N';

constexpr std::size_t kHandshakeReplyLength = 5;
constexpr std::size_t kDisplayFrameLength = 105;
constexpr std::size_t kMeasurementBlockLength = 87;
constexpr std::size_t kTargetFrameLength = 22;
constexpr std::size_t kToleranceFrameLength = 24;
constexpr std::size_t kDiagnosticDumpLength = 192;
constexpr std::size_t kAwaitLinkBurst = 104; // one read this long means the meter is heard again

constexpr auto kPollInterval = 150ms;          // Timer1
constexpr auto kKeepAliveEvery = 50;           // ticks between two 'M'
constexpr auto kKeepAliveWait = 20ms;
constexpr auto kCollectStep = 20ms;
constexpr auto kCollectWindow = 2000ms;        // one attempt at a display frame
constexpr int kShortAttemptsBeforeGivingUp = 3; // the fourth attempt ends in AwaitLink
constexpr auto kHandshakeAttemptWait = 200ms;
constexpr auto kHandshakeLimit = 5000ms;       // a handshake without a valid reply is abandoned
constexpr auto kAwaitLinkStep = 200ms;
constexpr auto kMeasureSettle = 2500ms;        // after 'G' while logging
constexpr auto kMeasurementKeyPause = 2000ms;  // after 'G' from the control panel
constexpr auto kDiagnosticWait = 200ms;        // the hidden command sender
constexpr auto kLongPress = 3000ms;

} // namespace protocol
