/*
 * Carries out the control panel's key commands on the meter's port. keyLetter() turns a key and
 * its press length into a letter; sendKeyCommand() and the dump each begin with a handshake and
 * write their letter only if it ends in Ok. Both keep the caller waiting, by the clock they are
 * given.
 */
#include "keycommands.h"

#include "protocol.h"

using namespace protocol;

bool isLongPress(std::chrono::milliseconds pressLength)
{
    return pressLength >= kLongPress;
}

char keyLetter(PanelKey key, std::chrono::milliseconds pressLength)
{
    switch (key) {
    case PanelKey::T: return isLongPress(pressLength) ? kKeyTLong : kKeyTShort;
    case PanelKey::C: return kKeyC;
    case PanelKey::R: return isLongPress(pressLength) ? kKeyRLong : kKeyRShort;
    case PanelKey::Measurement: return kMeasure;
    }
    return 0;
}

LinkStatus sendKeyCommand(BytePort &port, Clock &clock, MeterState &state, char letter)
{
    // The meter takes a letter only right after a handshake.
    const LinkStatus link = handshake(port, clock, state);
    if (link != LinkStatus::Ok)
        return link;
    writeLetter(port, letter);
    // A measurement takes the meter a moment; the display poll waits for it.
    if (letter == kMeasure) {
        delay(clock, kMeasurementKeyPause);
        // Stopped here comes after the letter was written, so the meter may still measure.
        if (clock.stopping())
            return LinkStatus::Stopped;
    }
    return LinkStatus::Ok;
}

DumpResult diagnosticDump(BytePort &port, Clock &clock, MeterState &state,
                          const std::function<void(std::size_t)> &progress)
{
    DumpResult result;
    result.status = handshake(port, clock, state);
    if (result.status != LinkStatus::Ok) {
        // A program that is ending is not a failed handshake, so the caller has nothing to report.
        result.handshakeFailed = result.status != LinkStatus::Stopped;
        return result;
    }

    // Ask for the dump, then collect it until it is long enough or its time is up.
    writeLetter(port, kDiagnosticDump);
    const auto giveUpAt = clock.now() + keycommand::kDumpLimit;
    for (;;) {
        const std::size_t got = port.readAvailable().size();
        if (got > 0) {
            result.received += got;
            if (progress)
                progress(result.received);
        }
        // Tested before the line and the time, so a dump whose last bytes came in this pass is Ok
        // even if the line has just dropped or the limit is reached.
        if (result.received >= kDiagnosticDumpLength)
            return result;
        if (!port.isConnected()) {
            result.status = LinkStatus::PortError;
            return result;
        }
        if (clock.now() >= giveUpAt) {
            result.status = LinkStatus::NoReply;
            return result;
        }
        delay(clock, keycommand::kDumpReadStep);
        if (clock.stopping()) {
            result.status = LinkStatus::Stopped;
            return result;
        }
    }
}
