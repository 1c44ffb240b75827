#pragma once

#include "meterline.h"

#include <QObject>

#include <functional>

class DisplayPoll;
class ListWindows;

// The "Measure" key: starts live logging into List, and stops it. The one place
// that says whether logging runs (MeterState::measuring): the key's picture and
// tooltip follow measuringChanged(), and List's closing stops it.
class MeasureCommand : public QObject {
    Q_OBJECT
public:
    MeasureCommand(MeterLine &line, DisplayPoll &poll, ListWindows &lists,
                   QObject *parent = nullptr);

    // Stops logging while it runs (no line needed: the tick in progress finishes
    // its step). Otherwise starts it once the line is free: shows List, then
    // the handshake, the first 'G' and the pause after it, holding the line. A
    // meter that does not answer the handshake stops it again and is reported
    // once the line is free.
    void run();
    // Logging stops: List was closed (its rows, and the reading awaited for it,
    // go with it).
    void listClosed();

    // Whether the meter is heard (the port label shows the port): a reading left
    // awaited by logging's last 'G' is listed before a new start only then.
    void setLinkHeard(bool heard) { m_linkHeard = heard; }
    // Tells the user that the meter did not answer the start's handshake.
    void setSilentReport(std::function<void()> report) { m_reportSilent = std::move(report); }

signals:
    void measuringChanged(bool measuring);

private:
    void start();
    void stop();

    MeterLine &m_line;
    DisplayPoll &m_poll;
    ListWindows &m_lists;
    bool m_linkHeard = true;
    std::function<void()> m_reportSilent;
};
