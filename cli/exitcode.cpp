/*
 * Maps the ways an open, an exchange or a download can end to the exit code a script sees. The
 * functions share no state and depend on their arguments alone. Their switches have no default
 * label: a value without a case ends at the return after the last switch, LineLost for an open and
 * Interrupted for the other two.
 */
#include "exitcode.h"

ExitCode exitCodeForOpen(OpenError error, const DeviceFacts &facts)
{
    using Kind = DeviceFacts::Kind;
    switch (facts.kind) {
    case Kind::Missing:
    case Kind::RegularFile:
    case Kind::Directory:
        return ExitCode::NoDevice;
    case Kind::Other:
        // Only a refusal goes on to the second switch. As the kind is not CharDevice, it ends
        // there as NoPermission, whatever userMayOpen says.
        if (error != OpenError::Permission)
            return ExitCode::NoDevice;
        break;
    case Kind::CharDevice:
        break;
    }
    switch (error) {
    case OpenError::Permission:
        // Refused although the user may open the device: somebody else has it.
        return facts.kind == Kind::CharDevice && facts.userMayOpen ? ExitCode::PortHeld
                                                                   : ExitCode::NoPermission;
    case OpenError::NotFound:
    case OpenError::NotTerminal:
        return ExitCode::NoDevice;
    case OpenError::Other:
        break;
    }
    return ExitCode::LineLost;
}

ExitCode exitCodeForLink(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Ok:
        return ExitCode::Done;
    case LinkStatus::NoReply:
    case LinkStatus::BadFrame:
        return ExitCode::MeterSilent;
    case LinkStatus::PortError:
        return ExitCode::LineLost;
    case LinkStatus::Stopped:
        break;
    }
    return ExitCode::Interrupted;
}

ExitCode exitCodeForDownload(MemoryDownload::Outcome outcome)
{
    using Outcome = MemoryDownload::Outcome;
    switch (outcome) {
    case Outcome::Complete:
    case Outcome::NoData:
        return ExitCode::Done;
    case Outcome::MeterSilent:
        return ExitCode::MeterSilent;
    case Outcome::StoppedShort:
    case Outcome::LineLost:
        return ExitCode::LineLost;
    case Outcome::Stopped:
        break;
    }
    return ExitCode::Interrupted;
}
