#pragma once

#include "controlpanelwindow.h"

#include <QObject>
#include <QPointer>

// The "Buttons" key: shows the control panel, placed centred under the main
// window when it opens; an open one only comes to the front.
class ControlPanel : public QObject {
    Q_OBJECT
public:
    // panel: the main window, parent of this object and of the control panel.
    ControlPanel(MeterLine &line, QWidget *panel, ShowMessage showMessage = {});

    void show();
    // The control panel while it is open, or nullptr.
    ControlPanelWindow *window() const;

private:
    MeterLine &m_line;
    QWidget *m_panel;
    ShowMessage m_showMessage;
    QPointer<ControlPanelWindow> m_window; // Btn
};
