#pragma once

#include "byteport.h"
#include "clock.h"
#include "linkprocedures.h"
#include "meterstate.h"

class DisplayPoll;

// Live logging's start, the same for the main window's "Measure" key and for
// tintrix-cli: sets Measuring, handshakes (up to 5 s), sends 'G' through the poll
// (which notes its moment for the row) and waits the 2.5 s the meter needs to
// measure. The display poll's ticks then list each reading and trigger the next.
// Returns Ok once the pause is over; NoReply when the handshake got no valid
// reply (Measuring is cleared again and no 'G' went out); Stopped when the
// program is ending. The caller holds the line around it.
LinkStatus startLogging(BytePort &port, Clock &clock, MeterState &state, DisplayPoll &poll);
