#pragma once

#include "byteport.h"
#include "clock.h"
#include "meterstate.h"

#include <QTimer>

// What every window that talks to the meter shares, owned by the main window:
// the line, the clock, the program-wide state and the display poll's Timer1.
struct MeterLink {
    BytePort &port;
    Clock &clock;
    MeterState &state;
    QTimer &pollTimer; // Timer1
};

// The bracket around a command exchange: the display poll stops and, where the
// exchange marks itself busy, MeterBusy is set; every way out clears MeterBusy
// again and restarts the poll (unless the program is ending).
class ExchangeBracket {
public:
    enum class Busy { Mark, DoNotMark };

    ExchangeBracket(MeterLink &link, Busy busy) : m_link(link), m_marks(busy == Busy::Mark)
    {
        m_link.pollTimer.stop();
        if (m_marks)
            m_link.state.meterBusy = true;
    }
    ~ExchangeBracket()
    {
        if (m_marks)
            m_link.state.meterBusy = false;
        if (!m_link.clock.stopping())
            m_link.pollTimer.start();
    }
    ExchangeBracket(const ExchangeBracket &) = delete;
    ExchangeBracket &operator=(const ExchangeBracket &) = delete;

private:
    MeterLink &m_link;
    bool m_marks;
};
