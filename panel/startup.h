#pragma once

#include "portwindow.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class BytePort;
class EventLoopClock;
class LineLogRing;
class PanelWindow;
class TracingPort;

// From the port window to the main window: reads the chosen port, opens it in a
// new Panel and closes the port window, or tells why the port cannot be opened
// ("No device found, try again!") and ends the program. The port window
// proposes the port that opened last time, and a port that opens is remembered.
class Startup : public QObject {
    Q_OBJECT
public:
    // Shows the failure and returns when the user has read it.
    using FailureBox = std::function<void(const QString &text, const QString &detail)>;

    Startup(EventLoopClock &clock, const QStringList &systemPorts);
    ~Startup() override;

    PortWindow &portWindow() { return m_portWindow; }
    PanelWindow *panel() const { return m_panel.get(); }
    void setFailureBox(FailureBox box) { m_failureBox = std::move(box); }
    // Called with each new main window before it loads, to install the commands
    // of the other windows on its keys.
    void setPanelSetUp(std::function<void(PanelWindow &)> setUp) { m_panelSetUp = std::move(setUp); }

    // CmdOK_Click with this text in TxtCOM.
    void choose(const QString &text);

    // The line log of the port chosen (the last ten minutes kept in memory), as
    // text naming the program, its version and the port; empty before a choice.
    std::string lineLogText() const;

signals:
    // The main window is up (panel() is set).
    void panelShown();
    // Opening failed; the message has been shown and the program is to end.
    void failed(const QString &detail);
    // The port window was closed without a choice: the program is to end.
    void abandoned();

private:
    EventLoopClock &m_clock;
    PortWindow m_portWindow;
    std::unique_ptr<BytePort> m_port;
    // Everything on the line is logged in memory, for "Save line log…".
    std::unique_ptr<LineLogRing> m_lineLog;
    std::unique_ptr<TracingPort> m_tracing;
    QString m_portText;
    std::unique_ptr<PanelWindow> m_panel;
    FailureBox m_failureBox;
    std::function<void(PanelWindow &)> m_panelSetUp;
};
