#pragma once

#include "installers.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

// MainForm: the launcher's one window, "Installation", with the buttons
// "USB Driver" (CmdUSB) and "Meter Software" (CmdMeter).
class MainForm : public QWidget {
    Q_OBJECT

public:
    // A Yes/No question: returns true for Yes.
    using QuestionBox = std::function<bool(const QString &title, const QString &text)>;
    // A message that something failed.
    using FailureBox = std::function<void(const QString &title, const QString &text)>;

    explicit MainForm(QWidget *parent = nullptr);

    // Seams for tests: the driver file looked at, and the two message boxes.
    void setDriverFile(const QString &path) { m_driverFile = path; }
    void setQuestionBox(QuestionBox box) { m_questionBox = std::move(box); }
    void setFailureBox(FailureBox box) { m_failureBox = std::move(box); }

signals:
    // An installer has been started; program is the path that was started.
    void installerStarted(const QString &program);

private:
    void meterClicked(); // CmdMeter_Click
    void usbClicked();   // CmdUSB_Click
    launcher::StartResult start(const char *installer);
    void startOrReport(const char *installer);

    QPushButton *m_usbButton;   // CmdUSB
    QPushButton *m_meterButton; // CmdMeter
    QString m_driverFile;
    QuestionBox m_questionBox;
    FailureBox m_failureBox;
};
