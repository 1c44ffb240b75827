#pragma once

#include "linkprocedures.h"
#include "memorydownload.h"
#include "openfailure.h"

#include <sysexits.h>

// What tintrix-cli's exit status tells a script, after the system's sysexits.h.
enum class ExitCode : int {
    Done = EX_OK,
    NotPassed = 1,                // a reading did not pass the standard given with --standard
    Usage = EX_USAGE,             // 64: the command line is wrong
    NoDevice = EX_NOINPUT,        // 66: no such device, or no serial device
    MeterSilent = EX_UNAVAILABLE, // 69: the meter does not answer
    CannotWrite = EX_CANTCREAT,   // 73: the output file cannot be written
    LineLost = EX_IOERR,          // 74: the line was lost in the middle (or failed to open)
    PortHeld = EX_TEMPFAIL,       // 75: another program holds the port
    NoPermission = EX_NOPERM,     // 77: the user may not open the device
    Interrupted = 128 + 2,        // ended by Ctrl+C (SIGINT), as a shell counts it
    OutputClosed = 128 + 13,      // standard output was closed (a pipe's reader left), as SIGPIPE
    Terminated = 128 + 15,        // ended by SIGTERM
};

constexpr int toInt(ExitCode code)
{
    return static_cast<int>(code);
}

// A failed open: a missing device or one that is no serial device is NoDevice;
// refused with the device open to this user is PortHeld (the lock of another
// program, or its exclusive use), otherwise NoPermission; any other failure is
// LineLost.
ExitCode exitCodeForOpen(OpenError error, const DeviceFacts &facts);

// An exchange's end: no valid reply (silence, or replies that never came right)
// is MeterSilent, a line gone is LineLost, a program ending is Interrupted.
ExitCode exitCodeForLink(LinkStatus status);

// A memory download's end. A reply that broke off (the meter went quiet or sent
// something else in the middle) is LineLost like a line that went; an empty
// memory is Done.
ExitCode exitCodeForDownload(MemoryDownload::Outcome outcome);
