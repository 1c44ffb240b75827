#pragma once

#include "byteport.h"
#include "clock.h"
#include "linkprocedures.h"
#include "meterstate.h"

#include <chrono>
#include <cstddef>
#include <functional>

// The keys of the control panel, as the meter's front panel has them.
enum class PanelKey { T, C, R, Measurement };

namespace keycommand {
using namespace std::chrono_literals;
// The diagnostic dump gives up this long after its request.
constexpr auto kDumpLimit = 5000ms;
constexpr auto kDumpReadStep = 20ms;
} // namespace keycommand

// A press of 3 s or longer is long (exactly 3.0 s included).
bool isLongPress(std::chrono::milliseconds pressLength);

// The letter a key sends: T 'H' (short) or 'I' (long), C 'J', R 'K' (short) or
// 'L' (long), Measurement 'G'. The press length matters to T and R only.
char keyLetter(PanelKey key, std::chrono::milliseconds pressLength = {});

// A key command: handshake, then the letter; no reply is read. For 'G' (the
// Measurement key) it then pauses 2 s while the meter measures. Returns NoReply
// when the handshake got no valid reply within 5 s (nothing else is sent), Stopped
// when the program is ending.
LinkStatus sendKeyCommand(BytePort &port, Clock &clock, MeterState &state, char letter);

// The diagnostic dump: handshake, 'B', then reads every 20 ms until at least 192
// bytes have come, which are dropped. progress(received) follows every read that
// brought bytes. Returns Ok, NoReply when the handshake failed or the 192 bytes
// have not all come 5 s after the request (received tells how many did),
// PortError when the line is gone, Stopped when the program is ending.
struct DumpResult {
    LinkStatus status = LinkStatus::Ok;
    bool handshakeFailed = false;
    std::size_t received = 0;
};
DumpResult diagnosticDump(BytePort &port, Clock &clock, MeterState &state,
                          const std::function<void(std::size_t received)> &progress);
