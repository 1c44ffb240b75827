#include "portwindow.h"

#include "portname.h"
#include "twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

PortWindow::PortWindow(const QStringList &systemPorts, const QString &proposed, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(QStringLiteral("COM Port"));
    setObjectName(QStringLiteral("Port"));
    fillBackground(*this, kTeal);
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

    connect(m_okButton, &QPushButton::clicked, this, [this] { confirm(shownText()); });
    // Enter in the box confirms, as the OK key does, with the text the box shows.
    // Left to the box, Enter with a selection that reaches the end (Ctrl+A, Shift+End,
    // Tab back into the box) first replaces the text by the inline completer's
    // current completion, which Qt leaves at the list's first item ("COM1") when
    // the text was set by the program, and at a longer text when a character typed
    // was taken back. Enter is taken before the box and its line edit see it; the
    // box receives the keys while it has the focus, its line edit when sent there.
    m_portBox->installEventFilter(this);
    m_portBox->lineEdit()->installEventFilter(this);
    connect(m_port2Button, &QPushButton::clicked, this,
            [this] { confirm(QStringLiteral("COM2")); });
}

QString PortWindow::shownText() const
{
    return m_portBox->lineEdit()->text();
}

bool PortWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == m_portBox || watched == m_portBox->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The list, while it is open, takes its own keys and never passes here.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            confirm(shownText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PortWindow::confirm(const QString &text)
{
    // The window is passed through once: a second OK or Enter changes nothing.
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
