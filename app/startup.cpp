#include "startup.h"

#include "eventloopclock.h"
#include "panelwindow.h"
#include "portname.h"
#include "session.h"
#include "serialbyteport.h"
#include "simulatorport.h"
#include "texts.h"
#include "userchoices.h"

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
    // The session goes before the port it uses.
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
        m_session = std::make_unique<Session>(*m_port, m_clock, choice.comPort,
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
