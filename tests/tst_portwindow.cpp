// The port window as a user drives it: text typed into TxtCOM and confirmed with
// the OK key or with Enter chooses the same port either way.
#include "portwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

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
