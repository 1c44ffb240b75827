#include "linkprocedures.h"

#include "protocol.h"

using namespace protocol;

int handshakeRecordCount(const Bytes &reply)
{
    if (reply.size() < kHandshakeReplyLength)
        return -1;
    // Only the last five bytes count: other traffic may precede the reply.
    const std::uint8_t *b = reply.data() + reply.size() - kHandshakeReplyLength;
    if (b[0] != kStx || b[1] != 0xFF || b[3] != 0xFF || b[4] != kEtx)
        return -1;
    return b[2];
}

LinkStatus handshake(BytePort &port, Clock &clock, MeterState &state)
{
    // Discard what was received before, once for all attempts.
    port.readAvailable();
    const auto giveUpAt = clock.now() + kHandshakeLimit;
    do {
        // Ask, then give the meter 0.2 s to answer.
        writeLetter(port, kHandshake);
        delay(clock, kHandshakeAttemptWait);
        if (clock.stopping())
            return LinkStatus::Stopped;
        const int n = handshakeRecordCount(port.readAvailable());
        if (n >= 0) {
            state.memoryRecords = n;
            return LinkStatus::Ok;
        }
    } while (clock.now() < giveUpAt);
    return LinkStatus::NoReply;
}

bool awaitLink(BytePort &port, Clock &clock, MeterState &state, LinkIndicator &indicator,
               const std::function<bool()> &giveWay)
{
    indicator.linkLost();
    for (;;) {
        delay(clock, kAwaitLinkStep, giveWay);
        if (clock.stopping() || (giveWay && giveWay()))
            return false;
        // Each read empties the buffer, so the burst must come within one wait.
        if (port.readAvailable().size() >= kAwaitLinkBurst)
            break;
    }
    indicator.linkHeard();
    state.meterBusy = false;
    return true;
}
