// The settings read ('E' and 'F') against the simulated meter, in virtual time,
// and the settings window with the "Cal" command.
#include "meterrig.h"
#include "meterbytes.h"
#include "settingscommand.h"
#include "settingsexchange.h"
#include "settingswindow.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Checks how a settings read turns two meter frames into texts and exact numbers, how it retries
// or gives up, and how the "Cal" command shows or reports the outcome. The tests up to
// lineLostDuringReply() script a simulated meter and call readSettings() on it directly; the cal
// ones run the whole command through Rig. Replies, faults and settings must be in place before the
// read starts, because the read runs to its end inside one call on the virtual clock. The tests
// then compare the letters sent, the result and, where timing matters, the clock.
Bytes hex(const char *text)
{
    const QByteArray b = QByteArray::fromHex(text);
    return Bytes(b.begin(), b.end());
}

// Copies with an explicit length, so a zero byte among those sent would not end the text early.
// The tests compare the result with strings such as "AEAF": a handshake 'A' goes out before each
// request letter.
QByteArray written(const SimulatedMeter &meter)
{
    return QByteArray(reinterpret_cast<const char *>(meter.written().data()),
                      qsizetype(meter.written().size()));
}

// Settings whose texts are easy to tell apart.
sim::MeterSettingsScript plainSettings()
{
    // Values are in thousandths, so 52000 reads back as "52" and 12345 as "12.34". Many tests
    // expect these literal texts, so a change here has to be carried through to them.
    sim::MeterSettingsScript s;
    s.settingNumber = 4;
    s.signFlags = 0;
    s.targets = {52000, 12345, 5500, 20100, 400, 350};
    s.tolerances = {1000, 1500, 2000, 2500, 3000, 3500, 4000};
    s.warningLevel = 80;
    return s;
}

// One message the command gave its callback, kept so that a test can check the text and detail
// without a dialog on screen.
struct Message {
    QMessageBox::Icon icon;
    QString text, detail;
};

// The main window's part in a command: the line, the clock, the state and Timer1.
struct Rig : MeterRig {
    QWidget panel;
    QList<Message> messages;
    // Declared after panel and messages because it is handed the address of one and its callback
    // appends to the other. Members are destroyed in reverse order, so both also outlive the
    // command.
    SettingsCommand command{line, &panel, [this](QMessageBox::Icon icon, const QString &text,
                                                 const QString &detail) {
                                messages.append({icon, text, detail});
                            }};
    Rig()
    {
        meter.setSettings(plainSettings());
        // Polling has to be running before a command starts; otherwise the later pollRunning()
        // checks could not tell a restored poll from one that never ran.
        line.startPolling();
    }
};

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data first fills the table of
// rows for the slot it is named after. Each row runs the test afresh with its own meter and clock,
// so no state passes between rows.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void formatSetting_data();
    void formatSetting();
    void readsBothFrames();
    void targetSigns_data();
    void targetSigns();
    void strayBytes_data();
    void strayBytes();
    void badReplies_data();
    void badReplies();
    void badRepliesCountPerExchange();
    void silentMeter();
    void lineLostDuringReply();

    void calShowsSettings_data();
    void calShowsSettings();
    void secondCalRefreshesTheSameWindow();
    void calAfterClosingOpensANewWindow();
    void calRefused_data();
    void calRefused();
    void calDuringCalIsRefused();
    void calGivingUpSaysWhatFailed_data();
    void calGivingUpSaysWhatFailed();
};

void SettingsTest::formatSetting_data()
{
    // The type of each column must match both the streamed values and the QFETCH in the test,
    // hence the u suffix on the numbers below. The expected texts drop trailing zeros first and
    // then keep at most five characters, point included: 12300 gives "12.3", while 12305 is
    // "12.305" cut to "12.30". A point left at the end goes too, so 1234567 gives "1234".
    QTest::addColumn<uint>("n");
    QTest::addColumn<QString>("text");
    // Worked examples, including the cut that keeps a trailing zero.
    QTest::newRow("0") << 0u << "0";
    QTest::newRow("5") << 5u << "0.005";
    QTest::newRow("500") << 500u << "0.5";
    QTest::newRow("12 000") << 12000u << "12";
    QTest::newRow("12 300") << 12300u << "12.3";
    QTest::newRow("12 305: a zero left by the cut stays") << 12305u << "12.30";
    QTest::newRow("12 345") << 12345u << "12.34";
    QTest::newRow("98 765: cut, not rounded") << 98765u << "98.76";
    QTest::newRow("123 456") << 123456u << "123.4";
    QTest::newRow("1 234 567") << 1234567u << "1234";
    QTest::newRow("100 000") << 100000u << "100";
    QTest::newRow("312") << 312u << "0.312";
    QTest::newRow("100 005") << 100005u << "100.0";
    QTest::newRow("9 999 999") << 9999999u << "9999";
    // Five integer digits: the integer part alone.
    QTest::newRow("10 000 000") << 10000000u << "10000";
    QTest::newRow("10 000 500") << 10000500u << "10000";
    QTest::newRow("largest, 16 777 215") << 16777215u << "16777";
}

void SettingsTest::formatSetting()
{
    QFETCH(uint, n);
    QFETCH(QString, text);
    // The leading :: is needed: inside this class the plain name finds the test slot, not the
    // function under test.
    QCOMPARE(QString::fromStdString(::formatSetting(n)), text);
}

// Feeds hand-written frames rather than ones built by the simulator, so the byte layout itself is
// pinned down: three-byte numbers, high byte first, as in 0x003039 = 12345.
void SettingsTest::readsBothFrames()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    // L 100.000, a 12.345 (negative), b 0 (negative), Y 100.000, x 0.312, y 0.329; bits 0
    // to 5 of byte 2 set as well. Number 7.
    meter.reply('E', hex("02ff07" "0186a0" "003039" "000000" "0186a0" "000138" "000149" "03"));
    // 1, 0.5, 12.305, 1234.567, 10000.5, 0, 2.5; warning level 255.
    meter.reply('F', hex("02" "0003e8" "0001f4" "003011" "12d687" "989874" "000000" "0009c4"
                         "ff" "03"));
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::Ok);
    // One handshake and one request per frame, with no retry.
    QCOMPARE(written(meter), QByteArray("AEAF"));
    const MeterSettings &s = read.settings;
    QCOMPARE(s.settingNumber, 7);
    // The sign is not counted in the five characters, so -12345 becomes "-12.34". A zero with its
    // flag set still shows the sign in its text, though not in the exact number below.
    const std::array<std::string, 6> targets = {"100", "-12.34", "-0", "100", "0.312", "0.329"};
    QCOMPARE(s.targets, targets);
    const std::array<std::string, 7> tolerances = {"1",     "0.5", "12.30", "1234",
                                                   "10000", "0",   "2.5"};
    QCOMPARE(s.tolerances, tolerances);
    QCOMPARE(s.warningLevel, 255);
    // The same targets as exact numbers, with their signs; a flagged 0 is 0.
    const std::array<std::int32_t, 6> exact = {100000, -12345, 0, 100000, 312, 329};
    QCOMPARE(s.targetThousandths, exact);
    const std::array<std::uint32_t, 7> exactTolerances = {1000,     500, 12305, 1234567,
                                                          10000500, 0,   2500};
    QCOMPARE(s.toleranceThousandths, exactTolerances);
}

void SettingsTest::targetSigns_data()
{
    QTest::addColumn<int>("signFlags");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Only the two top bits matter: 0x40 turns 12345 negative, 0x80 does so for 5500, and 0xC0 is
    // both. The 0x3F row sets all the other bits and must read like 0x00.
    QTest::newRow("none") << 0x00 << "12.34" << "5.5";
    QTest::newRow("bit 6: a") << 0x40 << "-12.34" << "5.5";
    QTest::newRow("bit 7: b") << 0x80 << "12.34" << "-5.5";
    QTest::newRow("both") << 0xC0 << "-12.34" << "-5.5";
    QTest::newRow("bits 0 to 5 change nothing") << 0x3F << "12.34" << "5.5";
}

void SettingsTest::targetSigns()
{
    QFETCH(int, signFlags);
    QFETCH(QString, a);
    QFETCH(QString, b);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    sim::MeterSettingsScript script = plainSettings();
    script.signFlags = std::uint8_t(signFlags);
    meter.setSettings(script);
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::Ok);
    QCOMPARE(QString::fromStdString(read.settings.targets[1]), a);
    QCOMPARE(QString::fromStdString(read.settings.targets[2]), b);
    // L, Y, x and y never carry a sign.
    QCOMPARE(read.settings.targets[0], "52");
    // Index 3 is Y; together with index 0 it shows that the flags for a and b do not spill over to
    // their neighbours.
    QCOMPARE(read.settings.targets[3], "20.1");
    // The exact numbers carry the same signs.
    QCOMPARE(read.settings.targetThousandths[1], a.startsWith('-') ? -12345 : 12345);
    QCOMPARE(read.settings.targetThousandths[2], b.startsWith('-') ? -5500 : 5500);
    QCOMPARE(read.settings.targetThousandths[0], 52000);
    QCOMPARE(read.settings.targetThousandths[3], 20100);
}

void SettingsTest::strayBytes_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("strayAfter");
    QTest::addColumn<QByteArray>("sent");
    // A stray byte in front is cut off with the rest of what came before the last
    // 22 (24) bytes; one behind shifts the frame, which then fails its check and is
    // asked for again after a new handshake.
    QTest::newRow("'E', in front") << 'E' << false << QByteArray("AEAF");
    QTest::newRow("'E', behind") << 'E' << true << QByteArray("AEAEAF");
    QTest::newRow("'F', in front") << 'F' << false << QByteArray("AEAF");
    QTest::newRow("'F', behind") << 'F' << true << QByteArray("AEAFAF");
}

void SettingsTest::strayBytes()
{
    QFETCH(char, letter);
    QFETCH(bool, strayAfter);
    QFETCH(QByteArray, sent);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    const sim::MeterSettingsScript script = plainSettings();
    meter.setSettings(script);
    // Starts from the good frame, so the stray byte is the only thing wrong. With it behind, 'E'
    // arrives as 02 00 04 ... 03 55, and the last 22 bytes start at 00 and end at 55, which fails
    // both the STX and the ETX check.
    Bytes reply = letter == 'E' ? sim::targetFrame(script) : sim::toleranceFrame(script);
    if (strayAfter)
        reply.push_back(0x55);
    else
        reply.insert(reply.begin(), 0x55);
    // Only one spoiled reply is queued. The repeated request gets the frame the meter builds from
    // its settings, so both cases end with the same values.
    meter.reply(letter, reply);
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::Ok);
    QCOMPARE(written(meter), sent);
    QCOMPARE(read.settings.settingNumber, 4);
    QCOMPARE(read.settings.targets[1], "12.34");
    QCOMPARE(read.settings.tolerances[6], "4");
    QCOMPARE(read.settings.warningLevel, 80);
}

void SettingsTest::badReplies_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("badReply");
    QTest::addColumn<int>("badCount");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<char>("failedLetter");
    QTest::addColumn<int>("endsAtMs");

    const sim::MeterSettingsScript script = plainSettings();
    Bytes e = sim::targetFrame(script);
    Bytes f = sim::toleranceFrame(script);
    auto bytes = [](Bytes b) { return QByteArray(reinterpret_cast<const char *>(b.data()),
                                                 qsizetype(b.size())); };
    // Each copy has one wrong framing byte and keeps its full length, so it is turned down as soon
    // as it has arrived, not after the 2 s wait.
    Bytes badStx = e, badEtx = f;
    badStx.front() = 0x03;
    badEtx.back() = 0x02;
    const QByteArray nothing;
    // 21 of the 22 bytes: everything but the closing ETX.
    const QByteArray shortE = bytes(e).left(21);

    // Each attempt: a 0.2 s handshake, then the reply's wait; a missing or short
    // reply is waited for 2 s.
    QTest::newRow("'E' with a wrong STX, twice") << 'E' << bytes(badStx) << 2
                                                 << QByteArray("AEAEAEAF") << '\0' << -1;
    // Three full-length replies cost 220 ms each, the 200 ms handshake plus about 20 ms for the
    // reply, so the read gives up at 660 ms. The row above ends well, so its -1 is never compared.
    QTest::newRow("'E' with a wrong STX, three times")
        << 'E' << bytes(badStx) << 3 << QByteArray("AEAEAE") << 'E' << 3 * 220;
    // Four times 220 ms, because the good 'E' exchange comes before the three failed 'F' ones.
    QTest::newRow("'F' with a wrong ETX, three times")
        << 'F' << bytes(badEtx) << 3 << QByteArray("AEAFAFAF") << 'F' << 4 * 220;
    QTest::newRow("'E' missing, three times")
        << 'E' << nothing << 3 << QByteArray("AEAEAE") << 'E' << 3 * 2200;
    QTest::newRow("'E' one byte short, three times")
        << 'E' << shortE << 3 << QByteArray("AEAEAE") << 'E' << 3 * 2200;
    // The good 'E' exchange takes 220 ms, then three attempts take 200 ms + 2000 ms each: 6820 ms
    // in all.
    QTest::newRow("'F' missing, three times")
        << 'F' << nothing << 3 << QByteArray("AEAFAFAF") << 'F' << 220 + 3 * 2200;
}

void SettingsTest::badReplies()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, badReply);
    QFETCH(int, badCount);
    QFETCH(QByteArray, sent);
    QFETCH(char, failedLetter);
    QFETCH(int, endsAtMs);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSettings(plainSettings());
    // No display frames after a reply: a reply that does not come leaves the line quiet.
    meter.setResumeGap(60s);
    // Queued replies are used up one per request. With two, the third attempt gets the real
    // settings; with three, the read has given up by then.
    for (int i = 0; i < badCount; ++i)
        meter.reply(letter, Bytes(badReply.begin(), badReply.end()));
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(written(meter), sent);
    QCOMPARE(read.failedLetter, failedLetter);
    // A zero letter marks the row that recovers, which has no end time to check.
    if (failedLetter == '\0') {
        QCOMPARE(read.status, LinkStatus::Ok);
        QCOMPARE(read.settings.targets[0], "52");
        return;
    }
    QCOMPARE(read.status, LinkStatus::NoReply);
    // Each attempt ends within a read step of its expected end.
    QVERIFY2(clock.now() >= std::chrono::milliseconds(endsAtMs - 30) &&
                 clock.now() <= std::chrono::milliseconds(endsAtMs + 30),
             qPrintable(QString::number(clock.now().count())));
}

void SettingsTest::badRepliesCountPerExchange()
{
    // Two bad 'E' replies and two bad 'F' replies are never three in a row.
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSettings(plainSettings());
    // Each letter gets two one-byte replies, so each succeeds on its third attempt. A count shared
    // by both would reach three at the first bad 'F'.
    for (int i = 0; i < 2; ++i) {
        meter.reply('E', hex("00"));
        meter.reply('F', hex("00"));
    }
    meter.setResumeGap(60s);
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::Ok);
    QCOMPARE(written(meter), QByteArray("AEAEAEAFAFAF"));
}

void SettingsTest::silentMeter()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSilent(true);
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::NoReply);
    QCOMPARE(read.failedLetter, 'A');
    // The handshake alone is given about 5 s, with up to 300 ms allowed on top for the last step.
    QVERIFY(clock.now() >= 5s && clock.now() < 5300ms);
    // No request may go out before the meter has answered the handshake.
    QVERIFY(!written(meter).contains('E'));
}

void SettingsTest::lineLostDuringReply()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setResumeGap(60s);
    meter.reply('E', Bytes{});
    // The handshake ends at about 200 ms and the empty reply would be waited for until about 2200
    // ms, so 300 ms falls inside that wait. Ending before 400 ms shows that a lost line is neither
    // waited out nor tried again.
    clock.at(300ms, [&] { meter.unplug(); });
    MeterState state;

    const SettingsRead read = readSettings(meter, clock, state);

    QCOMPARE(read.status, LinkStatus::PortError);
    QCOMPARE(read.failedLetter, 'E');
    QVERIFY(clock.now() < 400ms);
}

void SettingsTest::calShowsSettings_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("warning");
    QTest::addColumn<QString>("numberText");
    QTest::addColumn<QString>("warningText");
    QTest::newRow("7, 80 %") << 7 << 80 << "7" << "80%";
    QTest::newRow("0, 0 %") << 0 << 0 << "0" << "0%";
    // 255 is the largest value a byte holds; it must be shown as it is, not capped at 100%.
    QTest::newRow("255, 255 %") << 255 << 255 << "255" << "255%";
}

void SettingsTest::calShowsSettings()
{
    QFETCH(int, number);
    QFETCH(int, warning);
    QFETCH(QString, numberText);
    QFETCH(QString, warningText);
    Rig rig;
    sim::MeterSettingsScript script = plainSettings();
    script.settingNumber = std::uint8_t(number);
    script.warningLevel = std::uint8_t(warning);
    script.signFlags = 0x40;
    rig.meter.setSettings(script);

    rig.command.run();

    SettingsWindow *w = rig.command.window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), "Settings");
    QCOMPARE(w->numberText(), numberText);
    const QStringList targets = {"52", "-12.34", "5.5", "20.1", "0.4", "0.35"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(w->targetText(i), targets[i]);
    const QStringList tolerances = {"1", "1.5", "2", "2.5", "3", "3.5", "4"};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(w->toleranceText(i), tolerances[i]);
    // The warning level takes the eighth place, after the seven tolerances.
    QCOMPARE(w->toleranceText(7), warningText);
    // The labels at their places carry the values.
    QCOMPARE(w->findChild<QLabel *>("LblTar(1)")->text(), "-12.34");
    QCOMPARE(w->findChild<QLabel *>("Label3")->text(), "Warn");
    QVERIFY(rig.messages.isEmpty());
    // After the command the line must be free and polled again, or the display would stay stopped.
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    QCOMPARE(written(rig.meter), QByteArray("AEAF"));
}

void SettingsTest::secondCalRefreshesTheSameWindow()
{
    Rig rig;
    rig.command.run();
    // A QPointer turns null if the window is deleted, so a replaced window would fail the checks
    // below and not leave a dangling pointer.
    QPointer<SettingsWindow> first = rig.command.window();
    QVERIFY(first);
    sim::MeterSettingsScript script = plainSettings();
    script.settingNumber = 9;
    script.targets[0] = 61250;
    script.tolerances[6] = 750;
    script.warningLevel = 50;
    rig.meter.setSettings(script);

    rig.command.run();

    QCOMPARE(rig.command.window(), first.data());
    QCOMPARE(first->numberText(), "9");
    QCOMPARE(first->targetText(0), "61.25");
    QCOMPARE(first->toleranceText(6), "0.75");
    QCOMPARE(first->toleranceText(7), "50%");
}

void SettingsTest::calAfterClosingOpensANewWindow()
{
    Rig rig;
    rig.command.run();
    QPointer<SettingsWindow> first = rig.command.window();
    first->close();
    // The command must forget a closed window at once, even if the object itself is deleted later.
    QVERIFY(!rig.command.window());

    rig.command.run();

    // Runs deletions still pending from deleteLater(), which otherwise wait for an event loop to
    // take them up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first); // the closed one is gone
    QVERIFY(rig.command.window());
    QCOMPARE(rig.command.window()->targetText(0), "52");
}

void SettingsTest::calRefused_data()
{
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<bool>("busy");
    QTest::newRow("live logging runs") << true << false;
    QTest::newRow("another exchange is under way") << false << true;
}

void SettingsTest::calRefused()
{
    QFETCH(bool, measuring);
    QFETCH(bool, busy);
    Rig rig;
    rig.state.measuring = measuring;
    // Declared outside the if so that the other exchange still holds the line while run() is
    // called and checked.
    MeterLine::Lease other;
    if (busy)
        other = rig.otherExchange();

    rig.command.run();

    QVERIFY(rig.meter.written().empty());
    QVERIFY(!rig.command.window());
    QVERIFY(rig.messages.isEmpty());
    // Logging refuses quietly; another exchange is named.
    QCOMPARE(rig.refusals.size(), std::size_t(busy ? 1 : 0));
    // A refused command must leave the other exchange's claim alone: still busy, and still not
    // polled.
    QCOMPARE(rig.state.meterBusy, busy);
    QCOMPARE(rig.line.pollRunning(), !busy);
}

void SettingsTest::calDuringCalIsRefused()
{
    // A second "Cal" while the first waits for its reply sends nothing of its own.
    Rig rig;
    bool busyInside = false;
    // The clock calls this from within the first run(), so the second run() is nested in it.
    // busyInside also proves that the callback ran while the read was under way.
    rig.clock.at(300ms, [&] {
        busyInside = rig.state.meterBusy && !rig.line.pollRunning();
        rig.command.run();
    });

    rig.command.run();

    QVERIFY(busyInside);
    // The letters of a single read; a second one would have added its own.
    QCOMPARE(written(rig.meter), QByteArray("AEAF"));
    QVERIFY(rig.command.window());
}

void SettingsTest::calGivingUpSaysWhatFailed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detailPart");
    QTest::newRow("silent meter") << "silent" << "The meter does not answer."
                                  << "handshake";
    QTest::newRow("three bad target replies")
        << "E" << "The meter's target could not be read." << "('E')";
    QTest::newRow("three missing tolerance replies")
        << "F" << "The meter's tolerances could not be read." << "('F')";
    QTest::newRow("line lost") << "unplug"
                               << "The line to the meter was lost while its settings were read."
                               << "cable";
}

void SettingsTest::calGivingUpSaysWhatFailed()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(QString, detailPart);
    Rig rig;
    // Keeps display frames off the line after a reply, so that a missing reply really leaves it
    // quiet.
    rig.meter.setResumeGap(60s);
    if (fault == "silent")
        rig.meter.setSilent(true);
    // Three is the number of failed attempts at which the read gives up; with fewer, the command
    // would succeed and open its window.
    for (int i = 0; i < 3; ++i) {
        if (fault == "E")
            rig.meter.reply('E', hex("0000"));
        if (fault == "F")
            rig.meter.reply('F', Bytes{});
    }
    if (fault == "unplug") {
        rig.meter.reply('E', Bytes{});
        rig.clock.at(300ms, [&] { rig.meter.unplug(); });
    }

    rig.command.run();

    // Exactly one message, however many attempts failed.
    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, text);
    QVERIFY2(rig.messages[0].detail.contains(detailPart), qPrintable(rig.messages[0].detail));
    QVERIFY(!rig.command.window());
    QVERIFY(!rig.state.meterBusy);
    // Polling has to resume after every kind of failure, the lost line included.
    QVERIFY(rig.line.pollRunning());
}

// The command's widgets need a QApplication, which this macro creates before the tests run. The
// include after it is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
