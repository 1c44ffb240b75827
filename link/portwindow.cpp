#include "portwindow.h"

#include "portname.h"
#include "twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

PortWindow::PortWindow(const QStringList &systemPorts, const QString &proposed, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("COM Port"));
    setObjectName(QStringLiteral("Port"));
    fillBackground(*this, QColor(0, 128, 128));
    setFixedSize(twipsToPixels(2040), twipsToPixels(585));
    move(twipsToPixels(3700), twipsToPixels(2700));

    m_portBox = new QComboBox(this);
    m_portBox->setObjectName(QStringLiteral("TxtCOM"));
    m_portBox->setEditable(true);
    m_portBox->setInsertPolicy(QComboBox::NoInsert);
    m_portBox->setGeometry(twipsRect(120, 120, 1095, 345));
    m_portBox->setFont(designFont(QStringLiteral("Times New Roman"), 9.75, true));
    for (int n = 1; n <= 16; ++n)
        m_portBox->addItem(QStringLiteral("COM%1").arg(n));
    m_portBox->addItems(systemPorts);
    m_portBox->addItem(QString::fromLatin1(kSimulatorEntry));
    // The port that opened last time, else "COM1"; a device that is
    // not in the list today is still proposed as text.
    const QString start = proposed.isEmpty() ? QStringLiteral("COM1") : proposed;
    m_portBox->setCurrentIndex(std::max(0, m_portBox->findText(start, Qt::MatchExactly |
                                                                          Qt::MatchCaseSensitive)));
    m_portBox->setEditText(start);
    // Names are compared case-sensitively ("com3" is no port). A completer that
    // ignored case would turn "com3" into "COM3" when the box loses focus to OK,
    // but not on Enter, so the same text would choose differently.
    m_portBox->completer()->setCaseSensitivity(Qt::CaseSensitive);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("CmdOK"));
    m_okButton->setGeometry(twipsRect(1320, 120, 615, 375));
    m_okButton->setDefault(true);

    // A diagnostic shortcut for port 2, out of sight below the client area.
    m_port2Button = new QPushButton(QStringLiteral("COM2"), this);
    m_port2Button->setObjectName(QStringLiteral("Port2"));
    m_port2Button->setGeometry(twipsRect(120, 840, 615, 375));
    // Out of sight, it takes the keyboard only when clicked: otherwise Tab reached
    // it after OK, and Space then chose COM2 whatever the box said.
    m_port2Button->setFocusPolicy(Qt::ClickFocus);

    connect(m_okButton, &QPushButton::clicked, this, [this] { confirm(m_portBox->currentText()); });
    // Enter in the box confirms, as the OK key does.
    connect(m_portBox->lineEdit(), &QLineEdit::returnPressed, m_okButton, &QPushButton::click);
    connect(m_port2Button, &QPushButton::clicked, this,
            [this] { confirm(QStringLiteral("COM2")); });
}

void PortWindow::confirm(const QString &text)
{
    // The window is passed through once. Enter reaches the box's line edit twice
    // (the box hands the key back to it), and the second time changes nothing.
    if (m_confirmed)
        return;
    m_confirmed = true;
    emit portChosen(text);
}

void PortWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}
