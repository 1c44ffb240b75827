// What the port window's text names, and the device behind a port number.
#include "portname.h"

#include <QTest>

// Feeds port texts to choosePort and compares the kind, port number and label that come back, then
// checks deviceForComPort by itself and through choosePort. choice_data fills a table and Qt runs
// choice once for each of its rows. Kinds travel through the table as int, so the result is cast
// to int before comparing.
class PortNameTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void numberToDevice();
};

void PortNameTest::choice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("label");
    using K = PortChoice::Kind;
    QTest::newRow("COM1") << "COM1" << int(K::Numbered) << 1 << "COM1";
    QTest::newRow("COM9") << "COM9" << int(K::Numbered) << 9 << "COM9";
    QTest::newRow("COM16") << "COM16" << int(K::Numbered) << 16 << "COM16";
    // Gives the same kind, number and label as "COM1", so the label does not show that the text
    // was "Auto".
    QTest::newRow("Auto is port 1") << "Auto" << int(K::Numbered) << 1 << "COM1";
    QTest::newRow("COM17 is no port") << "COM17" << int(K::Unknown) << 0 << "";
    QTest::newRow("COM0 is no port") << "COM0" << int(K::Unknown) << 0 << "";
    QTest::newRow("lower case not recognised") << "com3" << int(K::Unknown) << 0 << "";
    QTest::newRow("auto in lower case") << "auto" << int(K::Unknown) << 0 << "";
    QTest::newRow("leading zero") << "COM03" << int(K::Unknown) << 0 << "";
    QTest::newRow("trailing blank") << "COM3 " << int(K::Unknown) << 0 << "";
    QTest::newRow("empty") << "" << int(K::Unknown) << 0 << "";
    QTest::newRow("usb adapter") << "/dev/ttyUSB0" << int(K::Device) << 0 << "ttyUSB0";
    QTest::newRow("symbolic link") << "/tmp/meter-link" << int(K::Device) << 0 << "meter-link";
    QTest::newRow("simulator") << "Simulator" << int(K::Simulator) << 0 << "Simulator";
}

void PortNameTest::choice()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, comPort);
    QFETCH(QString, label);
    const PortChoice c = choosePort(text.toStdString());
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.comPort, comPort);
    QCOMPARE(QString::fromStdString(c.label), label);
    // A device's label is only the last part of its path, ttyUSB0 for /dev/ttyUSB0, so the whole
    // path has to come back in device.
    if (c.kind == PortChoice::Kind::Device)
        QCOMPARE(QString::fromStdString(c.device), text);
}

void PortNameTest::numberToDevice()
{
#ifdef _WIN32
    QCOMPARE(deviceForComPort(1), std::string("COM1"));
#else
    // Port n is the n-th serial device, counted from ttyS0.
    QCOMPARE(deviceForComPort(1), std::string("/dev/ttyS0"));
    QCOMPARE(deviceForComPort(9), std::string("/dev/ttyS8"));
    QCOMPARE(deviceForComPort(16), std::string("/dev/ttyS15"));
    // Both steps together: the text gives port 3, and 3 - 1 gives ttyS2.
    QCOMPARE(choosePort("COM3").device, std::string("/dev/ttyS2"));
#endif
}

QTEST_GUILESS_MAIN(PortNameTest)
#include "tst_portname.moc"
