#include "session.h"

#include "controlpanel.h"
#include "listwindows.h"
#include "measurecommand.h"
#include "memorycommand.h"
#include "metertolerances.h"
#include "panelwindow.h"
#include "protocol.h"
#include "readinglistwindow.h"
#include "settingscommand.h"
#include "texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>

Session::Session(BytePort &port, Clock &clock, int comPort, const QString &portLabel,
                 ListDialogs *listDialogs, ShowMessage showMessage)
    : m_line(port, clock, m_state), m_poll(port, clock, m_state, *this),
      m_panel(std::make_unique<PanelWindow>(m_state, portLabel))
{
    m_state.comPort = comPort;
    PanelWindow *panel = m_panel.get();
    // The lists open beside the main window.
    m_lists = std::make_unique<ListWindows>(panel, m_line, listDialogs);

    m_measure = std::make_unique<MeasureCommand>(m_line, m_poll, *m_lists);
    m_measure->setSilentReport([this] { reportSilentMeter(); });
    connect(m_measure.get(), &MeasureCommand::measuringChanged, panel, &PanelWindow::showMeasuring);
    m_settings = new SettingsCommand(m_line, panel, showMessage);
    // The lists judge their rows by the tolerances read.
    connect(
        m_settings, &SettingsCommand::settingsRead, m_lists.get(),
        [this](const MeterSettings &settings) { m_lists->setTolerances(tolerancesOf(settings)); });
    m_controlPanel = new ControlPanel(m_line, panel, showMessage);
    m_memory = new MemoryCommand(m_line, *m_lists, panel, showMessage);

    m_keyHandlers.insert(QStringLiteral("Measure"), [this] { m_measure->run(); });
    m_keyHandlers.insert(QStringLiteral("Open"),
                         [this] { m_line.outsideExchanges([this] { m_lists->openFile(); }); });
    m_keyHandlers.insert(QStringLiteral("Cal"), [this] { m_settings->run(); });
    m_keyHandlers.insert(QStringLiteral("Memory"), [this] { m_memory->run(); });
    m_keyHandlers.insert(QStringLiteral("Buttons"), [this] { m_controlPanel->show(); });
    connect(panel, &PanelWindow::keyPressed, this, &Session::keyPressed);
    connect(panel, &PanelWindow::diagnosticCommand, this, &Session::sendDiagnosticCommand);
    panel->setCloseQuestion([this] { return mayClose(); });
    connect(panel, &PanelWindow::closing, this, &Session::closing);

    m_line.setPollTick([this] { m_poll.tick(); });
    m_poll.setGiveWay([this] { return m_line.pollShouldGiveWay(); });
    m_line.setRefusalHook([this](MeterLine::Use holder) { reportLineTaken(holder); });
}

Session::~Session()
{
    // The lists go first, as they went before the main window they open beside;
    // then the main window, with the commands and their windows.
    m_lists.reset();
    m_panel.reset();
}

bool Session::load(std::string *errorText)
{
    m_panel->move(0, 0);
    if (!m_line.port().open(errorText))
        return false;
    m_panel->showLineOpened();
    m_measure->setLinkHeard(true);
    m_state.meterBusy = false;
    m_line.startPolling();
    return true;
}

void Session::pressKey(const QString &key)
{
    m_panel->pressKey(key);
}

QAction *Session::toolbarKey(const QString &key) const
{
    return m_panel->toolbarKey(key);
}

void Session::setKeyHandler(const QString &key, std::function<void()> handler)
{
    m_keyHandlers.insert(key, std::move(handler));
}

void Session::keyPressed(const QString &key)
{
    if (const auto handler = m_keyHandlers.value(key))
        handler();
}

bool Session::mayClose()
{
    // The questions about unsaved readings wait for an exchange with the meter
    // to end.
    if (m_lists->endAsks() && m_lists->deferClose(m_panel.get()))
        return false;
    return m_lists->mayEndProgram();
}

void Session::closing()
{
    m_line.endPolling();
    // Waits in progress must give up, so that the handlers running them unwind.
    emit programEnding();
    QCoreApplication::quit();
}

void Session::reportSilentMeter()
{
    const QString text = QString::fromLatin1(texts::kMeterSilent);
    const QString detail = QString::fromLatin1(texts::kMeterSilentDetail);
    if (m_messageBox) {
        m_messageBox(text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, m_panel->windowTitle(), text, QMessageBox::Ok,
                    m_panel.get());
    box.setInformativeText(detail);
    box.exec();
}

void Session::reportLineTaken(MeterLine::Use holder)
{
    const QString text = QString::fromStdString(MeterLine::busyText(holder));
    if (m_messageBox) {
        m_messageBox(text, QString());
        return;
    }
    // One box at a time, and one that does not stop the exchange below it.
    if (!m_refusalBox) {
        m_refusalBox = new QMessageBox(QMessageBox::Information, m_panel->windowTitle(), text,
                                       QMessageBox::Ok, m_panel.get());
        m_refusalBox->setAttribute(Qt::WA_DeleteOnClose);
        m_refusalBox->setWindowModality(Qt::NonModal);
    }
    m_refusalBox->setText(text);
    m_refusalBox->show();
    m_refusalBox->raise();
}

void Session::sendDiagnosticCommand(const QByteArray &text)
{
    m_line.request(MeterLine::Use::Command, [this, text] {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Command);
        if (!lease)
            return;
        // No handshake and no MeterBusy: this sends exactly what was typed.
        m_line.port().readAvailable();
        m_line.port().write(Bytes(text.begin(), text.end()));
        delay(m_line.clock(), protocol::kDiagnosticWait);
        m_line.port().readAvailable();
    });
}

void Session::pollCountShown(int pollCount)
{
    m_panel->showPollCount(pollCount);
}

void Session::panelChanged(const PanelView &view)
{
    m_panel->showPanel(view);
}

void Session::rowLogged(const std::string &rowText)
{
    m_lists->appendLoggedRow(QString::fromStdString(rowText));
}

void Session::readingLogged(const Reading &reading, const std::string &rowText)
{
    m_lists->appendLoggedReading(reading, rowText);
}

QDateTime Session::wallClock() const
{
    const auto since = m_line.clock().wallTime().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string Session::clockTime() const
{
    return wallClock().time().toString(QStringLiteral("hh:mm:ss")).toStdString();
}

std::optional<ReadingTime> Session::clockDateTime() const
{
    // Date and time from one reading of the clock, so that they agree at midnight.
    const QDateTime now = wallClock();
    const QDate d = now.date();
    const QTime t = now.time();
    ReadingTime time;
    time.year = static_cast<std::int16_t>(d.year());
    time.month = static_cast<std::uint8_t>(d.month());
    time.day = static_cast<std::uint8_t>(d.day());
    time.hour = static_cast<std::uint8_t>(t.hour());
    time.minute = static_cast<std::uint8_t>(t.minute());
    time.second = static_cast<std::uint8_t>(t.second());
    return time;
}

void Session::linkLost()
{
    m_measure->setLinkHeard(false);
    m_panel->showLinkState(false);
}

void Session::linkHeard()
{
    m_measure->setLinkHeard(true);
    m_panel->showLinkState(true);
}
