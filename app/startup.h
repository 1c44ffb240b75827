#pragma once

#include "portwindow.h"
#include "showmessage.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class BytePort;
class EventLoopClock;
class LineLogRing;
class PanelWindow;
class Session;
class TracingPort;

// From the port window to the main window: reads the chosen port, opens it in a
// new session (its Panel shown) and closes the port window, or tells why the port cannot be opened
// ("No device found, try again!") and ends the program. The port window
// proposes the port that opened last time, and a port that opens is remembered.
// Everything that goes over the chosen port is kept in a line log in memory.
class Startup : public QObject {
    Q_OBJECT
public:
    // Shows the failure and returns when the user has read it.
    using FailureBox = std::function<void(const QString &text, const QString &detail)>;

    Startup(EventLoopClock &clock, const QStringList &systemPorts);
    ~Startup() override;

    PortWindow &portWindow() { return m_portWindow; }
    Session *session() const { return m_session.get(); }
    PanelWindow *panel() const;
    void setFailureBox(FailureBox box) { m_failureBox = std::move(box); }
    // The commands' messages in each new session (message boxes when not set).
    void setShowMessage(ShowMessage showMessage) { m_showMessage = std::move(showMessage); }
    // Called with each new session before it loads, to add what the program has
    // beyond the meter's keys (the live journal, the charts, the guide).
    void setSessionSetUp(std::function<void(Session &)> setUp)
    {
        m_sessionSetUp = std::move(setUp);
    }

    // CmdOK_Click with this text in TxtCOM.
    void choose(const QString &text);

    // The line log of the port chosen (the last ten minutes kept in memory), as
    // text naming the program, its version and the port; empty before a choice.
    std::string lineLogText() const;

signals:
    // The main window is up (session() and panel() are set).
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
    std::unique_ptr<Session> m_session;
    FailureBox m_failureBox;
    ShowMessage m_showMessage;
    std::function<void(Session &)> m_sessionSetUp;
};
