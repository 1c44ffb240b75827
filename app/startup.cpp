#include "startup.h"

#include "eventloopclock.h"
#include "linelog.h"
#include "panelwindow.h"
#include "portname.h"
#include "serialbyteport.h"
#include "session.h"
#include "simulatorport.h"
#include "texts.h"
#include "tracingport.h"
#include "userchoices.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

std::unique_ptr<BytePort> portFor(const PortChoice &choice)
{
    switch (choice.kind) {
    case PortChoice::Kind::Simulator: return std::make_unique<SimulatorPort>();
    case PortChoice::Kind::Numbered:
    case PortChoice::Kind::Device:
        return std::make_unique<SerialBytePort>(QString::fromStdString(choice.device),
                                                QString::fromStdString(choice.label));
    case PortChoice::Kind::Unknown: break;
    }
    return nullptr;
}

// The chosen port as the line log names it: the device, with its number for a
// numbered port ("COM3 (/dev/ttyS2)").
QString portText(const PortChoice &choice)
{
    if (choice.device.empty())
        return QString::fromStdString(choice.label);
    if (choice.kind == PortChoice::Kind::Numbered)
        return QString::fromStdString(choice.label + " (" + choice.device + ")");
    return QString::fromStdString(choice.device);
}

void showFailure(const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tintrix"), text, QMessageBox::Ok);
    // The reason in plain sight: it says what to do about it.
    box.setInformativeText(detail);
    box.exec();
}

} // namespace

Startup::Startup(EventLoopClock &clock, const QStringList &systemPorts)
    : m_clock(clock), m_portWindow(systemPorts, userchoices::lastPort()), m_failureBox(showFailure)
{
    connect(&m_portWindow, &PortWindow::portChosen, this, &Startup::choose);
    connect(&m_portWindow, &PortWindow::closed, this, [this] {
        if (!m_session)
            emit abandoned();
    });
}

Startup::~Startup()
{
    // The session goes before the ports it uses.
    m_session.reset();
}

PanelWindow *Startup::panel() const { return m_session ? &m_session->panel() : nullptr; }

void Startup::choose(const QString &text)
{
    if (m_session)
        return;
    const PortChoice choice = choosePort(text.toStdString());
    m_port = portFor(choice);
    std::string reason;
    if (m_port) {
        m_lineLog = std::make_unique<LineLogRing>();
        m_tracing = std::make_unique<TracingPort>(*m_port, *m_lineLog);
        m_portText = portText(choice);
        m_session = std::make_unique<Session>(*m_tracing, m_clock, choice.comPort,
                                              QString::fromStdString(choice.label), nullptr,
                                              m_showMessage);
        m_session->panel().setDevicePath(QString::fromStdString(choice.device));
        connect(m_session.get(), &Session::programEnding, &m_clock, &EventLoopClock::stop);
        if (m_sessionSetUp)
            m_sessionSetUp(*m_session);
        if (m_session->load(&reason)) {
            userchoices::rememberPort(text);
            m_session->panel().show();
            m_portWindow.close();
            emit panelShown();
            return;
        }
        m_session.reset();
    } else {
        reason = "\"" + text.toStdString() + "\" names no serial port.";
    }
    const QString detail = QString::fromStdString(reason);
    m_failureBox(QString::fromLatin1(texts::kNoDevice), detail);
    emit failed(detail);
}

std::string Startup::lineLogText() const
{
    if (!m_lineLog)
        return {};
    return m_lineLog->text(QCoreApplication::applicationName().toStdString(),
                           QCoreApplication::applicationVersion().toStdString(),
                           m_portText.toStdString(), m_tracing->startedWallMs());
}
