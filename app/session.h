#pragma once

#include "displaypoll.h"
#include "meterline.h"
#include "showmessage.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ControlPanel;
class ListDialogs;
class MeasureCommand;
class MemoryCommand;
class PanelWindow;
class QAction;
class QDateTime;
class QMessageBox;
class ListWindows;
class SettingsCommand;

// The program's parts for one opened port, for as long as it runs: the program
// state, the line to the meter with Timer1, the display poll, the reading lists,
// the main window and the meter commands behind its keys ("Measure", "Open",
// "Cal", "Memory", "Buttons"). It wires them: the poll's frames go to the main
// window's picture and its logged readings to List; the keys start the commands;
// closing the main window ends the program, but not over unsaved readings.
class Session : public QObject, private PollObserver {
    Q_OBJECT
public:
    // comPort: the chosen port number (0 for a device or the simulator);
    // portLabel: what LblCOM shows while the meter is heard. listDialogs: the
    // reading lists' file dialogs and questions, showMessage: the commands'
    // messages (the program's own when none are given).
    Session(BytePort &port, Clock &clock, int comPort, const QString &portLabel,
            ListDialogs *listDialogs = nullptr, ShowMessage showMessage = {});
    ~Session() override;

    // Form_Load: opens the line and starts Timer1. False with the system's reason
    // when the line cannot be opened.
    bool load(std::string *errorText);

    MeterState &state() { return m_state; }
    MeterLine &line() { return m_line; }
    DisplayPoll &poll() { return m_poll; }
    ListWindows &lists() { return *m_lists; }
    PanelWindow &panel() { return *m_panel; }
    MeasureCommand &measure() { return *m_measure; }
    SettingsCommand &settings() { return *m_settings; }
    ControlPanel &controlPanel() { return *m_controlPanel; }
    MemoryCommand &memory() { return *m_memory; }

    // The main window's toolbar keys, as PanelWindow::pressKey presses them.
    void pressKey(const QString &key);
    QAction *toolbarKey(const QString &key) const;
    // Puts another handler on a key.
    void setKeyHandler(const QString &key, std::function<void()> handler);

    // Tells the user that the meter did not answer a command's handshake.
    void reportSilentMeter();
    // Tells the user that a command was refused because the line is taken. The
    // box does not wait for an answer: the exchange that holds the line goes on.
    void reportLineTaken(MeterLine::Use holder);
    // How these messages are shown (a message box by default; tests record them).
    using MessageBox = std::function<void(const QString &text, const QString &detail)>;
    void setMessageBox(MessageBox box) { m_messageBox = std::move(box); }

signals:
    // The main window is closing and the program ends: every wait must give up.
    void programEnding();

private:
    // PollObserver
    void pollCountShown(int pollCount) override;
    void panelChanged(const PanelView &view) override;
    void rowLogged(const std::string &rowText) override;
    void readingLogged(const Reading &reading, const std::string &rowText) override;
    std::string clockTime() const override;
    std::optional<ReadingTime> clockDateTime() const override;
    void linkLost() override;
    void linkHeard() override;
    // The clock's calendar time, in local time.
    QDateTime wallClock() const;

    void keyPressed(const QString &key);
    bool mayClose();
    void closing();
    void sendDiagnosticCommand(const QByteArray &text);

    MeterState m_state;
    MeterLine m_line; // the port, the clock and Timer1
    DisplayPoll m_poll;
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<ListWindows> m_lists;
    std::unique_ptr<MeasureCommand> m_measure;
    // Children of the main window, as their windows are.
    SettingsCommand *m_settings = nullptr;
    ControlPanel *m_controlPanel = nullptr;
    MemoryCommand *m_memory = nullptr;
    QHash<QString, std::function<void()>> m_keyHandlers;
    MessageBox m_messageBox;
    QPointer<QMessageBox> m_refusalBox;
};
