#include "startlogging.h"

#include "displaypoll.h"
#include "protocol.h"

LinkStatus startLogging(BytePort &port, Clock &clock, MeterState &state, DisplayPoll &poll)
{
    state.measuring = true;
    // The meter must be ready for a letter.
    const LinkStatus status = handshake(port, clock, state);
    if (status == LinkStatus::Stopped)
        return status;
    if (status != LinkStatus::Ok) {
        state.measuring = false;
        return status;
    }
    // Trigger the first measurement and give the meter its time to take it.
    poll.sendMeasure();
    delay(clock, protocol::kMeasureSettle);
    return LinkStatus::Ok;
}
