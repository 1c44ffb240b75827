#pragma once

#include "meterline.h"
#include "showmessage.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class SettingsWindow;
struct MeterSettings;

// The "Cal" key: ReadSettings, then ShowSettings in the one settings window.
class SettingsCommand : public QObject {
    Q_OBJECT
public:
    // panel: the main window, parent of this command and of the messages.
    SettingsCommand(MeterLine &line, QWidget *panel, ShowMessage showMessage = {});
    ~SettingsCommand() override;

    // Ignored while live logging runs; refused (the line tells why) while another
    // exchange holds the line. The read holds the line, with MeterBusy set; a read
    // that gives up is reported once, after the line is free again.
    void run();

    // The settings window while it is open, or nullptr.
    SettingsWindow *window() const;

signals:
    // A read ended well: the settings just shown.
    void settingsRead(const MeterSettings &settings);

private:
    void read();

    MeterLine &m_line;
    QWidget *m_panel;
    ShowMessage m_showMessage;
    QPointer<SettingsWindow> m_window; // Setup
};
