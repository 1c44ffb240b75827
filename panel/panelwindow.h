#pragma once

#include "meterstate.h"
#include "panelview.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

// Panel: the main window. It pictures the meter's display from every accepted
// display frame (as the display poll reports them) and carries the toolbar whose
// keys start the meter commands; what a key does is the program's to wire.
class PanelWindow : public QWidget {
    Q_OBJECT
public:
    // state: read for the SET flag, under which every key does nothing.
    // portLabel: what LblCOM shows while the meter is heard.
    explicit PanelWindow(const MeterState &state, const QString &portLabel,
                         QWidget *parent = nullptr);
    ~PanelWindow() override;

    // Form_Load's part in the window, once the line is open: at the top left of
    // the screen, the port label showing the port.
    void showLineOpened();

    // The device behind the port label, in full, as the label's tooltip: a long
    // name is elided on the label itself.
    void setDevicePath(const QString &path);

    // Toolbar1_ButtonClick, by key string: "Measure", "Open", "Cal", "Memory",
    // "Buttons". Every key does nothing while the meter is in its SET mode.
    void pressKey(const QString &key);
    QAction *toolbarKey(const QString &key) const { return m_keys.value(key); }
    QToolBar *toolbar() const { return m_toolbar; }
    // The "Measure" key's picture and tooltip: "Stop Measuring" while logging runs.
    void showMeasuring(bool measuring);

    // What the display poll shows: LblWith232, the display picture, and LblCOM
    // ("No COM" while the meter is silent; it changes only with the state).
    void showPollCount(int pollCount);
    void showPanel(const PanelView &view);
    void showLinkState(bool heard);

    // Asked when the window is closed: false keeps it open.
    void setCloseQuestion(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

signals:
    // A toolbar key was pressed outside the SET mode.
    void keyPressed(const QString &key);
    // CmdCOM: the text typed in TxtCmd, to go to the meter exactly as typed.
    void diagnosticCommand(const QByteArray &text);
    // The window closes, and with it the program.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildDisplay();
    void buildDiagnostics();
    QLabel *indicator(const char *name, const QString &text, int left, int top);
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

    const MeterState &m_state;
    QString m_portLabel;
    enum class LinkState { Heard, Silent } m_linkState = LinkState::Heard;
    std::function<bool()> m_mayClose;

    QToolBar *m_toolbar = nullptr; // Toolbar1
    QHash<QString, QAction *> m_keys;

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
