// The port window as a user drives it: text typed into TxtCOM and confirmed with
// the OK key or with Enter chooses the same port either way, and the port chosen
// is the text the box shows when it is confirmed, however the user got there.
#include "portwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kByIdPath =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");

// Shows the window, active, with the keyboard in the box as the window starts.
bool showWithFocusInBox(PortWindow &window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    window.portBox()->setFocus(Qt::OtherFocusReason);
    return window.portBox()->hasFocus();
}

// Keys go where the application sends them: to the widget with the focus (the
// box, an open list), else to the window.
QWidget *focused(QWidget &window)
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : &window;
}

// Shows the window, active, with the text typed into its emptied box.
bool typeIntoBox(PortWindow &window, const QString &text)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    QLineEdit *edit = window.portBox()->lineEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    return true;
}

} // namespace

class PortWindowTest : public QObject {
    Q_OBJECT
private slots:
    void typedTextConfirmed_data();
    void typedTextConfirmed();
    void shownTextConfirmed_data();
    void shownTextConfirmed();
    void tabReachesNoKeyOutOfSight();
};

void PortWindowTest::typedTextConfirmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("COM3") << "COM3" << "COM3";
    QTest::newRow("com3 stays lower case") << "com3" << "com3";
    QTest::newRow("COM16") << "COM16" << "COM16";
    QTest::newRow("completed inline") << "COM" << "COM1";
    QTest::newRow("simulator in lower case") << "simulator" << "simulator";
    QTest::newRow("a listed device in other case") << "/dev/ttyusb0" << "/dev/ttyusb0";
    QTest::newRow("a listed device") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
}

void PortWindowTest::typedTextConfirmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    for (const bool enter : {false, true}) {
        PortWindow window({QStringLiteral("/dev/ttyUSB0")});
        QVERIFY(typeIntoBox(window, typed));
        QLineEdit *edit = window.portBox()->lineEdit();
        QSignalSpy choices(&window, &PortWindow::portChosen);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            QTest::mouseClick(window.okButton(), Qt::LeftButton);
        QCOMPARE(choices.size(), 1);
        QVERIFY2(choices.at(0).at(0).toString() == chosen,
                 qPrintable(QStringLiteral("%1 gave \"%2\"")
                                .arg(enter ? "Enter" : "OK", choices.at(0).at(0).toString())));
    }
}

// The ways a user confirms the box, each a sequence of steps on the real widget.
enum class Way {
    OkClick,
    Enter,
    EndEnter,
    SelectAllEnter,
    HomeShiftEndEnter,
    TabBackEnter,
    TypedDeletedEnter,
    FromListEnter,
    SelectAllOk,
    SelectAllKeypadEnter,
};

void PortWindowTest::shownTextConfirmed_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("chosen");
    // The list: "COM1".."COM16", /dev/ttyUSB0, "Simulator". A device path the
    // system does not report (a pseudo-terminal, a by-id link) is proposed as
    // text, with "COM1" current in the list behind it.
    struct Proposal {
        const char *name;
        QString text;
        QString shown;      // what the box shows at the start
        QString nextInList; // the list's item below the current one
    };
    const Proposal proposals[] = {
        {"COM3", QStringLiteral("COM3"), QStringLiteral("COM3"), QStringLiteral("COM4")},
        {"device path", QStringLiteral("/dev/pts/4"), QStringLiteral("/dev/pts/4"),
         QStringLiteral("COM2")},
        {"Simulator", QStringLiteral("Simulator"), QStringLiteral("Simulator"),
         QStringLiteral("Simulator")},
        {"by-id path", kByIdPath, kByIdPath, QStringLiteral("COM2")},
        {"nothing", QString(), QStringLiteral("COM1"), QStringLiteral("COM2")},
    };
    const std::pair<Way, const char *> ways[] = {
        {Way::OkClick, "OK"},
        {Way::Enter, "Enter"},
        {Way::EndEnter, "End, Enter"},
        {Way::SelectAllEnter, "Ctrl+A, Enter"},
        {Way::HomeShiftEndEnter, "Home, Shift+End, Enter"},
        {Way::TabBackEnter, "Tab, Shift+Tab, Enter"},
        {Way::TypedDeletedEnter, "typed and deleted, Ctrl+A, Enter"},
        {Way::FromListEnter, "from the list, Ctrl+A, Enter"},
        {Way::SelectAllOk, "Ctrl+A, OK"},
        {Way::SelectAllKeypadEnter, "Ctrl+A, keypad Enter"},
    };
    for (const Proposal &p : proposals)
        for (const auto &[way, wayName] : ways)
            QTest::addRow("%s: %s", p.name, wayName)
                << p.text << int(way) << (way == Way::FromListEnter ? p.nextInList : p.shown);
}

void PortWindowTest::shownTextConfirmed()
{
    QFETCH(QString, proposed);
    QFETCH(int, way);
    QFETCH(QString, chosen);
    PortWindow window({QStringLiteral("/dev/ttyUSB0")}, proposed);
    QVERIFY(showWithFocusInBox(window));
    QSignalSpy choices(&window, &PortWindow::portChosen);
    const auto key = [&window](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(focused(window), k, mods);
    };
    switch (Way(way)) {
    case Way::OkClick:
    case Way::Enter:
        break;
    case Way::EndEnter:
        key(Qt::Key_End);
        break;
    case Way::SelectAllEnter:
    case Way::SelectAllOk:
    case Way::SelectAllKeypadEnter:
        key(Qt::Key_A, Qt::ControlModifier);
        break;
    case Way::HomeShiftEndEnter:
        key(Qt::Key_Home);
        key(Qt::Key_End, Qt::ShiftModifier);
        break;
    case Way::TabBackEnter:
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.okButton());
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(window.portBox()->hasFocus());
        break;
    case Way::TypedDeletedEnter:
        // A character typed and taken back leaves the completer with the longer
        // text, and the box as it was.
        key(Qt::Key_End);
        QTest::keyClicks(focused(window), QStringLiteral("1"));
        key(Qt::Key_Backspace);
        key(Qt::Key_A, Qt::ControlModifier);
        break;
    case Way::FromListEnter: {
        key(Qt::Key_F4);
        QAbstractItemView *list = window.portBox()->view();
        QTRY_VERIFY(list->isVisible());
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QVERIFY(window.portBox()->hasFocus());
        key(Qt::Key_A, Qt::ControlModifier);
        break;
    }
    }
    const QString shown = window.portBox()->lineEdit()->text();
    QCOMPARE(shown, chosen);
    if (Way(way) == Way::OkClick || Way(way) == Way::SelectAllOk)
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
    else if (Way(way) == Way::SelectAllKeypadEnter)
        key(Qt::Key_Enter, Qt::KeypadModifier);
    else
        key(Qt::Key_Return);
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices.at(0).at(0).toString(), chosen);
    // The box still shows what was chosen.
    QCOMPARE(window.portBox()->currentText(), chosen);
}

void PortWindowTest::tabReachesNoKeyOutOfSight()
{
    // COM2's shortcut lies out of sight: Tab and Space after typing a port choose
    // the typed port or nothing, never COM2 behind the user's back.
    for (int tabs = 1; tabs <= 4; ++tabs) {
        PortWindow window({});
        QVERIFY(typeIntoBox(window, QStringLiteral("COM3")));
        QSignalSpy choices(&window, &PortWindow::portChosen);
        const auto focused = [&window] {
            return QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        };
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::keyClick(focused(), Qt::Key_Space);
        for (const QList<QVariant> &choice : choices)
            QVERIFY2(choice.at(0).toString() == QStringLiteral("COM3"),
                     qPrintable(QStringLiteral("%1 Tab: %2").arg(tabs).arg(choice.at(0).toString())));
    }
}

QTEST_MAIN(PortWindowTest)
#include "tst_portwindow.moc"
