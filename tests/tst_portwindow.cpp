// The port window as a user drives it: text typed into TxtCOM and confirmed with
// the OK key or with Enter chooses the same port either way.
#include "portwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class PortWindowTest : public QObject {
    Q_OBJECT
private slots:
    void typedTextConfirmed_data();
    void typedTextConfirmed();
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
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QLineEdit *edit = window.portBox()->lineEdit();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, typed);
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

QTEST_MAIN(PortWindowTest)
#include "tst_portwindow.moc"
