#pragma once

#include "byteport.h"
#include "clock.h"
#include "meterstate.h"

#include <functional>

enum class LinkStatus {
    Ok,
    NoReply,   // nothing valid arrived within the limit
    BadFrame,  // a reply arrived but its framing was wrong
    PortError, // the line is gone
    Stopped,   // the program is ending
};

// Tells the port label what the link is doing; the window shows "No COM" or the port.
class LinkIndicator {
public:
    virtual ~LinkIndicator() = default;
    virtual void linkLost() = 0;  // LblCOM := "No COM"
    virtual void linkHeard() = 0; // LblCOM := the port's name
};

// Handshake: discards what was received, then sends 'A' every 0.2 s and reads
// what came back in that time. An attempt is valid when the last five bytes read
// are 02 FF n FF 03; only those five count, so other traffic in front of them does
// no harm. Returns Ok with state.memoryRecords := n, NoReply when no valid reply
// has come within 5 s of the start, or Stopped when the program is ending.
LinkStatus handshake(BytePort &port, Clock &clock, MeterState &state);

// AwaitLink: shows "No COM", then reads every 0.2 s, sending nothing, until one
// read returns at least 104 bytes (the meter sends display frames by itself
// again). Then shows the port again, clears MeterBusy and returns true. Waits as
// long as the meter stays silent; returns false early when the program is ending
// or when giveWay() says a user command needs the line ("No COM" then stays):
// asked during the waits too, it ends them at once.
bool awaitLink(BytePort &port, Clock &clock, MeterState &state, LinkIndicator &indicator,
               const std::function<bool()> &giveWay = {});

// The checks of the handshake reply, for the handshake and the simulator's tests:
// the last five bytes must be 02 FF n FF 03. Returns n, or -1.
int handshakeRecordCount(const Bytes &reply);
