#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

// Port: the start-up window in which the user names the meter's port.
class PortWindow : public QWidget {
    Q_OBJECT
public:
    // systemPorts: the device paths the system reports, offered after "COM1" to
    // "COM16" and before "Simulator". proposed: the text TxtCOM starts with
    // ("COM1" when empty), selected in the list when the list holds it.
    explicit PortWindow(const QStringList &systemPorts, const QString &proposed = {},
                        QWidget *parent = nullptr);

    QComboBox *portBox() const { return m_portBox; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *port2Button() const { return m_port2Button; }

signals:
    // The text TxtCOM shows at the click on OK or at Enter, whatever is selected in
    // it ("COM2" from the hidden Port2 key); once per window.
    void portChosen(const QString &text);
    // The window was closed (after a choice, or with its close box instead of one).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString shownText() const;
    void confirm(const QString &text);

    bool m_confirmed = false;
    QComboBox *m_portBox;      // TxtCOM
    QPushButton *m_okButton;   // CmdOK
    QPushButton *m_port2Button; // Port2, below the visible client area
};
