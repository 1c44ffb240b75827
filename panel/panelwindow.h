#pragma once

#include "displaypoll.h"
#include "meterline.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDateTime;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolBar;
class ListDialogs;
class ReadingLists;

// Panel: the main window. It owns the line to the meter, Timer1 and the
// program-wide state, pictures the meter's display from every accepted display
// frame, and carries the toolbar whose keys start the meter commands.
class PanelWindow : public QWidget, private PollObserver {
    Q_OBJECT
public:
    // comPort: the chosen port number (0 for a device or the simulator);
    // portLabel: what LblCOM shows while the meter is heard.
    // listDialogs: the reading lists' file dialogs and questions (the program's
    // own when none are given).
    PanelWindow(BytePort &port, Clock &clock, int comPort, const QString &portLabel,
                ListDialogs *listDialogs = nullptr, QWidget *parent = nullptr);
    ~PanelWindow() override;

    // Form_Load: opens the line and starts Timer1. False with the system's reason
    // when the line cannot be opened.
    bool load(std::string *errorText);

    // The device behind the port label, in full, as the label's tooltip: a long
    // name is elided on the label itself.
    void setDevicePath(const QString &path);

    MeterState &state() { return m_state; }
    MeterLine &line() { return m_line; }
    DisplayPoll &poll() { return m_poll; }
    ReadingLists &lists() { return *m_lists; }

    // Toolbar1_ButtonClick, by key string: "Measure", "Open", "Cal", "Memory",
    // "Buttons". Every key does nothing while the meter is in its SET mode.
    void pressKey(const QString &key);
    QAction *toolbarKey(const QString &key) const { return m_keys.value(key); }
    // The commands of other windows install themselves on their keys.
    void setKeyHandler(const QString &key, std::function<void()> handler);

    // Tells the user that the meter did not answer a command's handshake.
    void reportSilentMeter();
    // Tells the user that a command was refused because the line is taken. The
    // box does not wait for an answer: the exchange that holds the line goes on.
    void reportLineTaken(MeterLine::Use holder);
    // How messages are shown (a message box by default; tests record them).
    using MessageBox = std::function<void(const QString &text, const QString &detail)>;
    void setMessageBox(MessageBox box) { m_messageBox = std::move(box); }

signals:
    // The main window is closing and the program ends: every wait must give up.
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // PollObserver
    void pollCountShown(int pollCount) override;
    void panelChanged(const PanelView &view) override;
    void rowLogged(const std::string &rowText) override;
    void readingLogged(const Reading &reading, const std::string &rowText) override;
    std::string clockTime() const override;
    std::optional<ReadingTime> clockDateTime() const override;
    // The clock's calendar time, in local time.
    QDateTime wallClock() const;
    void linkLost() override;
    void linkHeard() override;

    void buildToolbar();
    void buildDisplay();
    void buildDiagnostics();
    QLabel *indicator(const char *name, const QString &text, int left, int top);
    void showLinkState(bool heard);
    void showComText(const QString &text);
    // Where a right-aligned number stands: its right edge is fixed, and it may
    // grow left as far as leftmost (pixels).
    struct NumberPlace {
        int leftmost = 0;
        int right = 0;
    };
    void showNumber(QLabel *label, const PanelView::Text &t, NumberPlace place);
    QRect showReadout(std::size_t r, const PanelView::Text &t);
    void toggleCaption();
    void sendDiagnosticCommand();
    void measureKey();
    void startMeasuring();
    void stopMeasuring();

    MeterState m_state;
    MeterLine m_line; // the port, the clock and Timer1
    DisplayPoll m_poll;
    QString m_portLabel;
    enum class LinkState { Heard, Silent } m_linkState = LinkState::Heard;
    std::unique_ptr<ReadingLists> m_lists;

    QToolBar *m_toolbar = nullptr; // Toolbar1
    QHash<QString, QAction *> m_keys;
    QHash<QString, std::function<void()>> m_keyHandlers;
    MessageBox m_messageBox;
    QPointer<QMessageBox> m_refusalBox;

    // The display picture; names as on the meter's display.
    QWidget *m_shape = nullptr;   // Shape1
    QWidget *m_setCover = nullptr; // PicSet
    QLabel *m_btImage = nullptr;  // ImgBt
    QLabel *m_pass, *m_warn, *m_fail, *m_t, *m_set, *m_max, *m_mem, *m_read, *m_user, *m_min,
        *m_tol, *m_sd, *m_avg, *m_percent, *m_star;
    QLabel *m_tValue, *m_mrValue, *m_tolEab;
    std::array<QLabel *, 3> m_lab{}, m_xyz{}, m_yxy{}, m_lch{}, m_ech{}, m_rgb{}, m_plus{},
        m_triangle{};
    std::array<QLabel *, 3> m_readouts{}; // LblUp, LblMd, LblDn
    std::array<NumberPlace, 3> m_readoutPlaces{};
    NumberPlace m_tValuePlace, m_mrValuePlace;
    QLabel *m_comLabel = nullptr;  // LblCOM
    QLabel *m_pollLabel = nullptr; // LblWith232, below the visible area
    QLineEdit *m_cmdText = nullptr; // TxtCmd, right of the visible area
    QPushButton *m_cmdButton = nullptr; // CmdCOM
};
