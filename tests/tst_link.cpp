// The link procedures against the simulated meter, in virtual time.
#include "bytewait.h"
#include "linkprocedures.h"
#include "meterbytes.h"
#include "protocol.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Drives the handshake, the wait for a returning link, the fixed delay and the wait for bytes with
// scripted meter traffic, and checks their results and timing. A test sets up what the meter
// sends, hands that meter and a clock bound to it to the procedure, then judges the outcome from
// the status, the bytes written, MeterState and the clock. Calls scheduled on the meter or the
// clock take effect while the procedure waits, so they must be registered before it is called.
struct Indicator : LinkIndicator {
    int lost = 0, heard = 0;
    void linkLost() override { ++lost; }
    void linkHeard() override { ++heard; }
};

int countOf(const Bytes &bytes, char letter)
{
    // The cast gives the letter the element type of Bytes, and the int result matches the literals
    // it is compared with.
    return int(std::count(bytes.begin(), bytes.end(), std::uint8_t(letter)));
}

// The meter behind a port that cannot count its bytes.
struct CountlessPort : BytePort {
    // Held by reference, so the port and the test share one input and output; the meter must
    // outlive the port. Counting is left to whatever BytePort does by default.
    SimulatedMeter &meter;
    explicit CountlessPort(SimulatedMeter &m) : meter(m) {}
    bool open(std::string *) override { return true; }
    void write(const Bytes &bytes) override { meter.write(bytes); }
    Bytes readAvailable() override { return meter.readAvailable(); }
    void clearInput() override { meter.clearInput(); }
    std::string name() const override { return "countless"; }
};

} // namespace

class LinkTest : public QObject {
    Q_OBJECT
private slots:
    void handshakeReply_data();
    void handshakeReply();
    void handshakeRetriesUntilValid_data();
    void handshakeRetriesUntilValid();
    void handshakeDiscardsEarlierInputOnce();
    void handshakeGivesUpAfterFiveSeconds();
    void handshakeStopsWhenProgramEnds();
    void awaitLinkNeedsOneBurstOf104();
    void awaitLinkClearsBusyAndSendsNothing();
    void delayLastsItsFullTime();
    void waitForBytesSleepsWhileTheyCome_data();
    void waitForBytesSleepsWhileTheyCome();
};

void LinkTest::handshakeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("records");
    // The third byte is the count. Zero is a valid count, so a rejected reply needs -1 to be told
    // apart from it.
    QTest::newRow("n = 0") << QByteArray::fromHex("02ff00ff03") << 0;
    // The count 0xff must be read as unsigned; as a signed char it would be -1, the result for a
    // rejected reply.
    QTest::newRow("n = 255") << QByteArray::fromHex("02ffffff03") << 255;
    QTest::newRow("traffic in front") << QByteArray::fromHex("aabb02ff12ff03") << 18;
    QTest::newRow("bad ETX") << QByteArray::fromHex("02ff12ff04") << -1;
    QTest::newRow("bad STX") << QByteArray::fromHex("03ff12ff03") << -1;
    QTest::newRow("bad byte 2") << QByteArray::fromHex("02fe12ff03") << -1;
    QTest::newRow("bad byte 4") << QByteArray::fromHex("02ff12fe03") << -1;
    QTest::newRow("four bytes") << QByteArray::fromHex("02ff12ff") << -1;
    // The last five bytes are ff 12 ff 03 03, which do not begin with 02; the good reply one byte
    // earlier is not searched for.
    QTest::newRow("valid reply followed by a stray byte") << QByteArray::fromHex("02ff12ff0303")
                                                          << -1;
}

void LinkTest::handshakeReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, records);
    QCOMPARE(handshakeRecordCount(Bytes(reply.begin(), reply.end())), records);
}

void LinkTest::handshakeRetriesUntilValid_data()
{
    QTest::addColumn<QByteArray>("firstReply");
    QTest::newRow("bad end byte") << QByteArray::fromHex("02ff12ff04");
    QTest::newRow("four bytes only") << QByteArray::fromHex("02ff12ff");
    QTest::newRow("garbage") << QByteArray::fromHex("0102030405060708");
}

void LinkTest::handshakeRetriesUntilValid()
{
    QFETCH(QByteArray, firstReply);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setRecords(std::vector<Bytes>(18, sim::MeasurementBlockBuilder().bytes()));
    // Replaces the answer to the first 'A' only; the second gets the meter's own reply with its 18
    // records.
    meter.reply('A', Bytes(firstReply.begin(), firstReply.end()));
    MeterState state;

    QCOMPARE(handshake(meter, clock, state), LinkStatus::Ok);

    QCOMPARE(meter.written(), Bytes({'A', 'A'}));
    QCOMPARE(state.memoryRecords, 18);
    // Two tries of 200 ms each: the valid second reply does not cut its wait short.
    QCOMPARE(clock.now(), 400ms);
}

void LinkTest::handshakeDiscardsEarlierInputOnce()
{
    // Frames already received must not be mistaken for a reply, and a frame still
    // arriving when 'A' goes out must not spoil it: only the last five bytes count.
    SimulatedMeter meter;
    VirtualClock clock(meter);
    clock.advance(1030ms); // mid-frame
    MeterState state;
    // A value the meter would not report, so the 0 below must come from the reply.
    state.memoryRecords = 99;
    QCOMPARE(handshake(meter, clock, state), LinkStatus::Ok);
    QCOMPARE(countOf(meter.written(), 'A'), 1);
    QCOMPARE(state.memoryRecords, 0);
}

void LinkTest::handshakeGivesUpAfterFiveSeconds()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSilent(true);
    MeterState state;
    state.memoryRecords = 7;

    QCOMPARE(handshake(meter, clock, state), LinkStatus::NoReply);

    QVERIFY(clock.now() >= 5000ms);
    QVERIFY(clock.now() <= 5200ms);
    // 25 tries of 200 ms make the 5000 ms; the upper bound above allows one more period.
    QCOMPARE(countOf(meter.written(), 'A'), 25); // one every 0.2 s
    QCOMPARE(state.memoryRecords, 7);            // kept from the last valid reply
}

void LinkTest::handshakeStopsWhenProgramEnds()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSilent(true);
    // Runs while handshake() is waiting, as virtual time passes 1000 ms.
    clock.at(1000ms, [&] { clock.setStopping(true); });
    MeterState state;
    QCOMPARE(handshake(meter, clock, state), LinkStatus::Stopped);
    // Far below the five seconds of giving up, so the stop request itself must have ended the
    // wait.
    QVERIFY(clock.now() < 1500ms);
}

void LinkTest::awaitLinkNeedsOneBurstOf104()
{
    SimulatedMeter meter;
    meter.setStreaming(false);
    // Any two of these bursts make 120 bytes, more than 104, so the count has to start again with
    // each wait instead of adding up.
    VirtualClock clock(meter);
    // 60 bytes every 0.2 s for four seconds never end the wait...
    for (int i = 0; i < 20; ++i)
        meter.at(std::chrono::microseconds(100'000 + i * 200'000),
                 [](SimulatedMeter &m) { m.sendRaw(Bytes(60, 0x55)); });
    // ...one burst of 104 within one wait does.
    meter.at(4'500'000us, [](SimulatedMeter &m) { m.sendRaw(Bytes(104, 0x55)); });
    MeterState state;
    Indicator indicator;

    awaitLink(meter, clock, state, indicator);

    // One notice each, although some twenty waits fail before the link returns.
    QCOMPARE(indicator.lost, 1);
    QCOMPARE(indicator.heard, 1);
    QVERIFY(clock.now() > 4500ms);
    QVERIFY(clock.now() <= 4800ms);
}

void LinkTest::awaitLinkClearsBusyAndSendsNothing()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSilent(true);
    meter.at(3'000'000us, [](SimulatedMeter &m) { m.setSilent(false); });
    MeterState state;
    state.meterBusy = true;
    Indicator indicator;

    awaitLink(meter, clock, state, indicator);

    QVERIFY(!state.meterBusy);
    QVERIFY(meter.written().empty());
    QVERIFY(clock.now() >= 3000ms);
}

void LinkTest::delayLastsItsFullTime()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    clock.advance(86'399'900ms); // as if a tenth of a second before midnight
    // From 86,399,900 to 86,400,100 ms: a time of day that wrapped at midnight would give a
    // negative difference here.
    const auto start = clock.now();
    delay(clock, 200ms);
    QCOMPARE(clock.now() - start, 200ms);
}

void LinkTest::waitForBytesSleepsWhileTheyCome_data()
{
    // A wait for a 105-byte frame from t = 0, at 20 ms at the earliest and 2 s at
    // the latest, noticing the bytes within 20 ms. A frame takes 54.7 ms on the
    // line; reading every 20 ms would wake the program 100 times in 2 s.
    QTest::addColumn<int>("sentAtMs"); // -1: nothing is sent
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("countless"); // the port cannot count its bytes
    QTest::addColumn<int>("endsFromMs");
    QTest::addColumn<int>("endsByMs");
    QTest::addColumn<int>("mostWakeUps");
    QTest::addColumn<bool>("frameThere");
    // 54.7 ms on the line rounds up to 55, and 20 ms to notice gives 75. The row below adds its
    // 100 ms start: 155 to 175.
    QTest::newRow("frame at once") << 0 << 105 << false << 55 << 75 << 2 << true;
    QTest::newRow("frame at 100 ms") << 100 << 105 << false << 155 << 175 << 3 << true;
    // The wait ends once 105 bytes are there; all 300 would take about 156 ms.
    QTest::newRow("more than enough at once") << 0 << 300 << false << 55 << 75 << 2 << true;
    // Only 50 ms remain before the 2 s limit, less than the 54.7 ms a frame needs, so it is still
    // incomplete at the end.
    QTest::newRow("frame cut by the end") << 1950 << 105 << false << 2000 << 2000 << 35 << false;
    QTest::newRow("silent line") << -1 << 0 << false << 2000 << 2000 << 35 << false;
    // With no count to go by, the wait ends at its earliest time after a single sleep, whether or
    // not the frame is complete.
    QTest::newRow("port that cannot count") << 0 << 105 << true << 20 << 20 << 1 << false;
}

void LinkTest::waitForBytesSleepsWhileTheyCome()
{
    QFETCH(int, sentAtMs);
    QFETCH(int, bytes);
    QFETCH(bool, countless);
    QFETCH(int, endsFromMs);
    QFETCH(int, endsByMs);
    QFETCH(int, mostWakeUps);
    QFETCH(bool, frameThere);
    SimulatedMeter meter;
    meter.setStreaming(false);
    if (sentAtMs >= 0)
        meter.at(std::chrono::milliseconds(sentAtMs),
                 [bytes](SimulatedMeter &m) { m.sendRaw(Bytes(std::size_t(bytes), 0x55)); });
    VirtualClock clock(meter);
    CountlessPort countlessPort(meter);
    // The cast gives both branches the type BytePort &; the two classes have no common type of
    // their own, and nothing is copied.
    BytePort &port = countless ? static_cast<BytePort &>(countlessPort) : meter;

    waitForBytes(port, clock, 105, 20ms, 2000ms, 20ms);

    QVERIFY2(clock.now() >= std::chrono::milliseconds(endsFromMs) &&
                 clock.now() <= std::chrono::milliseconds(endsByMs),
             qPrintable(QString::number(clock.now().count())));
    QVERIFY2(clock.wakeUps() <= mostWakeUps, qPrintable(QString::number(clock.wakeUps())));
    // The wait reads nothing: the bytes are all there for the read after it.
    QCOMPARE(meter.readAvailable().size() >= 105, frameThere);
}

// Supplies main() with a QCoreApplication and no GUI. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
