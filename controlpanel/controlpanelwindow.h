#pragma once

#include "keycommands.h"
#include "meterline.h"
#include "showmessage.h"

#include <QColor>
#include <QMessageBox>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

// Btn, "Control Panel": the meter's keys T, C and R and the Measurement key,
// each sending its letter after a handshake. T and R tell a short press from a
// long one (3 s or more) by the monotonic clock.
class ControlPanelWindow : public QWidget {
    Q_OBJECT
public:
    ControlPanelWindow(MeterLine &line, ShowMessage showMessage, QWidget *parent = nullptr);

    // Form_Load's placement: centred under the main window, top edge on its
    // bottom edge (frame geometry, so the borders count).
    void placeUnder(const QWidget &panel);

    // The widgets the user presses: LblT, LblC, LblR, SSPMeasure.
    QWidget *key(PanelKey key) const;
    // The colour of a key's disc (T, C, R) or of the Measurement panel.
    QColor keyColour(PanelKey key) const;
    // Command1, the hidden diagnostic dump below the client area.
    QPushButton *dumpButton() const { return m_command1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class Disc;

    void build();
    QLabel *legend(const char *name, const char *text, int left, int top);
    QLabel *keyLabel(const char *name, const char *text, int left, int top);
    void pressed(PanelKey key);
    void released(PanelKey key, bool inside);
    void releaseTimedKey(PanelKey key);
    void sendTimedKey(PanelKey key, std::chrono::milliseconds pressLength);
    void clickKey(PanelKey key);
    void sendKey(PanelKey key);
    void diagnosticDump();
    void runDump();
    // A handshake that got no valid reply is the one failure a key command has.
    void reportSilentMeter(LinkStatus status);
    void setMeasureColour(const QColor &colour);

    MeterLine &m_line;
    ShowMessage m_showMessage;
    std::chrono::milliseconds m_pressTime{0}; // PressTime, for T and R alike

    Disc *m_discT = nullptr, *m_discC = nullptr, *m_discR = nullptr; // ShT, ShC, ShR
    QLabel *m_keyT = nullptr, *m_keyC = nullptr, *m_keyR = nullptr;  // LblT, LblC, LblR
    QLabel *m_measure = nullptr;                                     // SSPMeasure
    QPushButton *m_command1 = nullptr;                               // Command1
};
