// The simulated meter: pacing, the handshake and its pause, each letter's reply,
// the faults, the virtual clock, the "Simulator" port and meter-sim on a
// pseudo-terminal. Expected bytes are written out from the protocol's tables.

#include "controlline.h"
#include "linkprocedures.h"
#include "meterbytes.h"
#include "simulatedmeter.h"
#include "simulatorport.h"
#include "virtualclock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

// QFETCH and addColumn carry row values in a QVariant, so a column type that Qt does not know must
// be declared first. Bytes and microseconds are used as columns below; without these two lines the
// tables would not compile.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(std::chrono::microseconds)

namespace {

// When the n-th byte since the line fell free has fully arrived, at 1920 bytes/s.
Micros arrival(long long n)
{
    // Adding 1919 before dividing by 1920 rounds up, because a byte counts only once its last bit
    // is in. One byte gives 1,001,919 / 1920 = 521 µs for an exact 520.83, and a whole frame of
    // 105 bytes gives 54,688 µs for 54,687.5. Rounding down would ask for a byte just before it is
    // there.
    return Micros((n * 1'000'000 + 1919) / 1920);
}

// Everything the meter has sent by time t.
Bytes readAt(SimulatedMeter &meter, Micros t)
{
    // The read empties the meter's buffer, so a later call returns just what came since this one.
    // Times must therefore go forward from call to call within a test.
    meter.advanceTo(t);
    return meter.readAvailable();
}

// Looks at the length and the two framing bytes, not at the 103 bytes between them. The length is
// tested first, so a short buffer gives false instead of an index beyond its end.
bool isFrameAt(const Bytes &b, std::size_t at)
{
    // A frame is 105 bytes long, so with the start byte 0x02 at offset `at` the end byte 0x03
    // stands at `at + 104`.
    return b.size() >= at + 105 && b[at] == 0x02 && b[at + 104] == 0x03;
}

// A buffer shorter than n comes back whole, so a failing test shows the bytes that did arrive. The
// cast to long makes the offset signed before it is subtracted from the iterator.
Bytes tail(const Bytes &b, std::size_t n)
{
    return Bytes(b.end() - static_cast<long>(std::min(n, b.size())), b.end());
}

// Handshakes at t and reads everything up to the end of the reply, so that the
// next letter's reply is all that comes after it.
void handshakeAt(SimulatedMeter &meter, Micros t)
{
    // On return the clock stands at t + 100 ms, the buffer is empty and the meter waits in its
    // pause for a letter. The 100 ms cover the worst case: a frame that has just begun takes 54.7
    // ms to finish and the five reply bytes another 2.6 ms. The pause lasts 3 s, so it is still
    // open when the caller writes its letter.
    meter.advanceTo(t);
    meter.write({'A'});
    meter.advanceTo(t + 100ms);
    // The reply has one byte for the number of records, so 300 records are announced as 255.
    // Frames sent before the reply may be in the same buffer, and the count has to be found behind
    // them.
    QCOMPARE(handshakeRecordCount(meter.readAvailable()),
             static_cast<int>(std::min<std::size_t>(meter.records().size(), 255)));
}

} // namespace

// Each test makes its own meter, whose time starts at 0, so no state passes from one test to the
// next. Apart from the port test and the two meter-sim tests, which sleep and wait for real, time
// moves only when a test advances the meter or a virtual clock, and the byte counts can be exact.
class SimTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: signed24_data() fills the rows and signed24()
    // then runs once for each row. Renaming one of a pair without the other leaves the test
    // without its data.
    void signed24_data();
    void signed24();
    void measurementBlockLayout();
    void displayFrameLayout();
    void pacing_data();
    void pacing();
    void framePeriodIsSettable();
    void rawFrameIsSentAsGiven();
    void handshakeFinishesFrameAndPauses();
    void handshakeAnsweredAgainAndLetterResumes();
    void withoutHandshakeOnlyKeepAliveCounts();
    void replyLengths_data();
    void replyLengths();
    void settingsFramesLayout();
    void memoryReplyLayout();
    void measurementFollowsG();
    void scriptedReplyIsUsedOnce();
    void scheduledAction();
    void silence();
    void misframedFrames_data();
    void misframedFrames();
    void garbage();
    void replyCutShort();
    void unplugged();
    void controlLines_data();
    void controlLines();
    void garbageRefusedWhileTheLineIsFull();
    void longControlLineRefusedWhole();
    void virtualClockSteps();
    void virtualClockNestedWaitsAndStopping();
    void handshakeAgainstVirtualClock();
    void livelyMeter();
    void simulatorPortRunsInRealTime();
    void meterSimOnPseudoTerminal();
    void meterSimScriptsRepliesAndCuts();
};

void SimTest::signed24_data()
{
    // The values streamed into a row must follow the columns in number, order and type. The sign
    // has a column of its own because the format is sign and magnitude: the top bit of the first
    // byte is the sign and the other 23 bits are the size, high byte first. So 12345 is 0x003039,
    // -12345 is 0x803039, and minus zero differs from zero. A size above 8388607 is held at that
    // limit instead of running into the sign bit.
    QTest::addColumn<int>("magnitude");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<Bytes>("expected");
    QTest::newRow("zero") << 0 << false << Bytes{0x00, 0x00, 0x00};
    QTest::newRow("7") << 7 << false << Bytes{0x00, 0x00, 0x07};
    QTest::newRow("12345") << 12345 << false << Bytes{0x00, 0x30, 0x39};
    QTest::newRow("-12345") << 12345 << true << Bytes{0x80, 0x30, 0x39};
    QTest::newRow("largest") << 8388607 << false << Bytes{0x7F, 0xFF, 0xFF};
    QTest::newRow("largest negative") << 8388607 << true << Bytes{0xFF, 0xFF, 0xFF};
    QTest::newRow("negative zero") << 0 << true << Bytes{0x80, 0x00, 0x00};
    QTest::newRow("clamped") << 9000000 << false << Bytes{0x7F, 0xFF, 0xFF};
}

void SimTest::signed24()
{
    QFETCH(int, magnitude);
    QFETCH(bool, negative);
    QFETCH(Bytes, expected);
    QCOMPARE(sim::encodeSigned24(magnitude, negative), expected);
}

void SimTest::measurementBlockLayout()
{
    // Each value takes three bytes. Values 1 to 13 start at index 5 + 3 (n - 1), and values 14 to
    // 27 at 45 + 3 (n - 14), one byte later than a straight count would give. The first and last
    // value on each side of that gap are set here, so an offset that is wrong by one shows up:
    // value 27 must end exactly on the last byte, index 86.
    const Bytes block = sim::MeasurementBlockBuilder()
                            .value(1, 95047)   // X: block bytes 6-8
                            .value(13, -1)     // Bs: bytes 42-44
                            .value(14, 12345)  // DX: bytes 46-48, after the unused byte 45
                            .value(27, -8388607)
                            .rgbUnavailable(true)
                            .diffValid(true)
                            .rgbDiffUnavailable(true)
                            .bytes();
    QCOMPARE(block.size(), std::size_t(87));
    QCOMPARE(block[0], std::uint8_t(0xA0));  // byte 1: bits 7 and 5
    QCOMPARE(block[2], std::uint8_t(0x30));  // byte 3: bits 4 and 5
    QCOMPARE(Bytes(block.begin() + 5, block.begin() + 8), (Bytes{0x01, 0x73, 0x47}));
    QCOMPARE(Bytes(block.begin() + 41, block.begin() + 44), (Bytes{0x80, 0x00, 0x01}));
    QCOMPARE(block[44], std::uint8_t(0));
    QCOMPARE(Bytes(block.begin() + 45, block.begin() + 48), (Bytes{0x00, 0x30, 0x39}));
    QCOMPARE(Bytes(block.begin() + 84, block.end()), (Bytes{0xFF, 0xFF, 0xFF}));

    // A builder can start from an existing block and change single flags in it. Clearing the two
    // RGB flags must leave 0x20 in the first byte, the flag for valid differences, which neither
    // of these calls may touch.
    const Bytes cleared =
        sim::MeasurementBlockBuilder(block).rgbUnavailable(false).rgbDiffUnavailable(false).bytes();
    QCOMPARE(cleared[0], std::uint8_t(0x20));
    QCOMPARE(cleared[2], std::uint8_t(0x00));
}

void SimTest::displayFrameLayout()
{
    // Every field set here gets a value that is neither zero nor its neighbour's, so that two
    // swapped bytes of the head would fail the comparison below.
    sim::DisplayState s;
    s.byte2 = 0x11;
    s.view = sim::bits::kViewLCh | sim::bits::kTolJudge;
    s.mode = sim::bits::kPassOn;
    s.judgement = sim::bits::kDeltaEWarn;
    s.memory = sim::bits::kMaxOn;
    s.tNumber = 3;
    s.mrNumber = 7;
    // In these three cases the readout keeps as many decimals as fit into four digits. 52.00 is
    // stored as 5200, since 52.000 would need five digits, and 1234.4 loses its decimal for the
    // same reason. The sign is kept apart from the count.
    s.readout(sim::DisplayState::Upper, 52.0);   // 52.00: count 5200, code 4
    s.readout(sim::DisplayState::Middle, -1.5);  // -1.500: count 1500, code 2, sign
    s.readout(sim::DisplayState::Lower, 1234.4); // 1234.: count 1234, code 1
    Bytes block(87);
    block[0] = 0xAB;
    block[86] = 0xCD;
    const Bytes f = sim::displayFrame(s, block);

    // Byte index 2 holds the signs, here the bit for the middle readout. Index 3 packs two decimal
    // codes, the middle one in the high half and the upper one in the low half (2 and 4 make
    // 0x24), and index 4 has the lower one. The three counts close the head, high byte first: 5200
    // is 0x1450, 1500 is 0x05DC and 1234 is 0x04D2.
    const Bytes expectedHead{0x02, 0x11, 0x02, 0x24, 0x01, 0x44, 0x08, 0x40, 0x08,
                             3,    7,    0x14, 0x50, 0x05, 0xDC, 0x04, 0xD2};
    // One start byte, 16 bytes of display state, the block of 87 and one end byte make 105.
    QCOMPARE(f.size(), std::size_t(105));
    QCOMPARE(Bytes(f.begin(), f.begin() + 17), expectedHead);
    QCOMPARE(f[17], std::uint8_t(0xAB)); // block byte 1 is frame byte 18
    QCOMPARE(f[103], std::uint8_t(0xCD)); // block byte 87 is frame byte 104
    QCOMPARE(f[104], std::uint8_t(0x03));

    // The ready-made states are checked by the one byte that sets each of them apart. For a
    // tolerance view the item number travels in the place of the lower readout's decimal code.
    QCOMPARE(sim::DisplayState::tolerance(3).lowerCode, std::uint8_t(3));
    QCOMPARE(sim::DisplayState::tolerance(3).mode, std::uint8_t(0x02));
    QCOMPARE(sim::DisplayState::setMode().mode, std::uint8_t(0x04));
    QCOMPARE(sim::DisplayState::error().signs, std::uint8_t(0x08));
    QCOMPARE(sim::DisplayState::noData().memory, std::uint8_t(0x80));
    QCOMPARE(sim::DisplayState::readMode(5).memory, std::uint8_t(0x01));
}

void SimTest::pacing_data()
{
    // The rows sit on both sides of each edge. At 30 ms, 0.030 × 1920 = 57.6, so 57 bytes are
    // complete and the 58th is not. One microsecond before arrival(105) the frame still lacks its
    // end byte. The frame is over at 54.7 ms, and the line then rests until 120 ms, which is why
    // the count stays at 105 up to 119,999 µs.
    QTest::addColumn<Micros>("at");
    QTest::addColumn<int>("bytes");
    // Frames start at 0, 120 ms, 240 ms; each byte takes 1/1920 s.
    QTest::newRow("start") << Micros(0) << 0;
    QTest::newRow("first byte") << arrival(1) << 1;
    QTest::newRow("mid frame") << Micros(30'000) << 57;
    QTest::newRow("one short") << arrival(105) - Micros(1) << 104;
    QTest::newRow("frame done") << arrival(105) << 105;
    QTest::newRow("idle gap") << Micros(119'999) << 105;
    QTest::newRow("second frame") << Micros(120'000) + arrival(1) << 106;
    QTest::newRow("three frames") << Micros(240'000) + arrival(105) << 315;
}

void SimTest::pacing()
{
    QFETCH(Micros, at);
    QFETCH(int, bytes);
    SimulatedMeter meter;
    const Bytes got = readAt(meter, at);
    QCOMPARE(int(got.size()), bytes);
    // Only complete frames are checked; a partial one at the end is left to the byte count above.
    // With 106 bytes the loop looks at offset 0 and stops, since 105 + 105 is more than 106.
    for (std::size_t i = 0; i + 105 <= got.size(); i += 105)
        QVERIFY(isFrameAt(got, i));
}

void SimTest::framePeriodIsSettable()
{
    SimulatedMeter meter;
    meter.setFramePeriod(200ms);
    // Reading in pieces gives the same bytes as one read.
    Bytes got;
    // The last step is at 994 ms, because 7 does not divide 1000. The frame of 800 ms is complete
    // by then and the one due at 1000 ms has not begun, so exactly five frames come. The odd step
    // also makes most reads end inside a frame.
    for (Micros t{0}; t <= 1000ms; t += 7ms) {
        const Bytes piece = readAt(meter, t);
        got.insert(got.end(), piece.begin(), piece.end());
    }
    QCOMPARE(got.size(), std::size_t(5 * 105)); // frames at 0, 200, ..., 800 ms
    for (std::size_t i = 0; i < got.size(); i += 105)
        QVERIFY(isFrameAt(got, i));
}

void SimTest::rawFrameIsSentAsGiven()
{
    SimulatedMeter meter;
    // The raw frame is five bytes longer than a real one, with an end byte in the usual place, so
    // the test would notice if the meter trimmed it to 105 bytes or built its own frame around it.
    Bytes raw(110, 0x55);
    raw[0] = 0x02;
    raw[104] = 0x03;
    meter.setRawFrame(raw);
    Bytes twice = raw;
    twice.insert(twice.end(), raw.begin(), raw.end());
    QCOMPARE(readAt(meter, 120ms + arrival(110)), twice);
    // An empty optional puts the meter back to frames built from its own state, here a default
    // display with a block of zeros. The raw frame of 120 ms has been read completely by now, so
    // the next bytes belong to the frame of 240 ms.
    meter.setRawFrame(std::nullopt);
    QCOMPARE(readAt(meter, 240ms + arrival(105)), sim::displayFrame({}, Bytes(87, 0)));
}

void SimTest::handshakeFinishesFrameAndPauses()
{
    SimulatedMeter meter;
    meter.setRecords(std::vector<Bytes>(18, Bytes(87)));
    meter.advanceTo(30ms); // in the middle of the first frame
    meter.write({'A'});
    // The two times are rounded one by one: 54,688 + 2,605 = 57,293 µs, while arrival(110) would
    // be 57,292. The read one microsecond earlier expects 109 bytes, so this sum and not
    // arrival(110) is the end of the reply, as the reply is timed as a run of its own that starts
    // when the frame is done.
    const Micros replyEnd = arrival(105) + arrival(5); // the reply follows the frame
    Bytes got = readAt(meter, replyEnd - 1us);
    QCOMPARE(got.size(), std::size_t(109));
    QVERIFY(isFrameAt(got, 0));
    // One byte is missing from the reply, and at(0) throws if it did not come. The read goes on to
    // 3 s, which is still inside the pause, because the 3 s count from the end of the reply and
    // not from the 'A'.
    got.push_back(readAt(meter, 3s).at(0));
    QCOMPARE(tail(got, 5), (Bytes{0x02, 0xFF, 18, 0xFF, 0x03}));
    // Without a letter the frames come again 3 s after the reply.
    QVERIFY(readAt(meter, replyEnd + 3s - 1us).empty());
    // The frames start again exactly when the pause ends, without another idle gap, so one frame
    // time later there is exactly one frame.
    got = readAt(meter, replyEnd + 3s + arrival(105));
    QCOMPARE(got.size(), std::size_t(105));
    QVERIFY(isFrameAt(got, 0));
    QCOMPARE(meter.commandsTaken(), std::string("A"));
}

void SimTest::handshakeAnsweredAgainAndLetterResumes()
{
    SimulatedMeter meter;
    QVERIFY(isFrameAt(readAt(meter, 60ms), 0));
    meter.write({'A'}); // in the idle gap: answered at once, and no frame at 120 ms
    // The second frame was due at 120 ms; reading up to 150 ms would have shown its first bytes
    // after the reply. A second 'A' inside the pause must be answered in the same way and must not
    // end the pause.
    QCOMPARE(readAt(meter, 150ms), (Bytes{0x02, 0xFF, 0, 0xFF, 0x03}));
    QVERIFY(!meter.streaming());
    meter.write({'A'});
    QCOMPARE(readAt(meter, 200ms), (Bytes{0x02, 0xFF, 0, 0xFF, 0x03}));
    meter.write({'H'}); // a key letter: no reply, then the frames after an idle gap
    QVERIFY(readAt(meter, 200ms + 120ms - 1us).empty());
    const Bytes got = readAt(meter, 200ms + 120ms + arrival(105));
    QCOMPARE(got.size(), std::size_t(105));
    QVERIFY(isFrameAt(got, 0));
    QCOMPARE(meter.keysPressed(), std::string("H"));
    QVERIFY(meter.streaming());
    // The three records differ in what they take in: written() has every byte that reached the
    // meter, commandsTaken() the letters it acted on, and keysPressed() those that stand for a
    // key.
    QCOMPARE(meter.commandsTaken(), std::string("AAH"));
    QCOMPARE(meter.written(), (Bytes{'A', 'A', 'H'}));
    meter.clearWritten();
    QVERIFY(meter.written().empty());
}

void SimTest::withoutHandshakeOnlyKeepAliveCounts()
{
    SimulatedMeter meter;
    // Outside the pause after a handshake 'E' and 'G' have no effect: there is no reply and no
    // measurement, and they appear in written() alone. 'M' is taken at any time, and here it
    // neither stops nor shifts the frames, so the second one still starts at 120 ms.
    meter.write({'E', 'G', 'M'});
    const Bytes got = readAt(meter, 120ms + arrival(105));
    QCOMPARE(got.size(), std::size_t(210)); // two frames, no reply
    QVERIFY(isFrameAt(got, 0) && isFrameAt(got, 105));
    QCOMPARE(meter.commandsTaken(), std::string("M"));
    QCOMPARE(meter.measurementsTaken(), 0);
    QCOMPARE(meter.written(), (Bytes{'E', 'G', 'M'}));

    // Frames turned off stay off whatever comes, until they are turned on again.
    meter.setStreaming(false);
    // This read throws away what was left from before, so that the next one holds nothing but the
    // answer to the letters.
    readAt(meter, 1s);
    // 'G' may follow 'A' at once, before the reply has gone out, and still counts as coming after
    // a handshake. It would normally bring the frames back, but with streaming off only the five
    // reply bytes come in the next 4 s.
    meter.write({'M', 'A', 'G'});
    QCOMPARE(readAt(meter, 5s), (Bytes{0x02, 0xFF, 0, 0xFF, 0x03}));
    QCOMPARE(meter.measurementsTaken(), 1);
    meter.setStreaming(true);
    QCOMPARE(readAt(meter, 5s + arrival(105)).size(), std::size_t(105));
}

void SimTest::replyLengths_data()
{
    // A memory reply is the start byte, 87 bytes for each record and the end byte, so one record
    // gives 89 bytes and none gives 2. From 255 records on the length stays at 87 × 255 + 2 =
    // 22,187, in step with the one-byte count of the handshake. 'G' and 'J' act without any reply.
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("length");
    QTest::newRow("E") << 'E' << 0 << 22;
    QTest::newRow("F") << 'F' << 0 << 24;
    QTest::newRow("N, no records") << 'N' << 0 << 2;
    QTest::newRow("N, one record") << 'N' << 1 << 89;
    QTest::newRow("N, 255 records") << 'N' << 255 << 87 * 255 + 2;
    QTest::newRow("N, 300 records") << 'N' << 300 << 87 * 255 + 2;
    QTest::newRow("B") << 'B' << 0 << 256;
    QTest::newRow("G") << 'G' << 0 << 0;
    QTest::newRow("J") << 'J' << 0 << 0;
}

void SimTest::replyLengths()
{
    QFETCH(char, letter);
    QFETCH(int, records);
    QFETCH(int, length);
    SimulatedMeter meter;
    meter.setRecords(std::vector<Bytes>(static_cast<std::size_t>(records), Bytes(87, 0x55)));
    // With the frames off, whatever comes after the handshake is the reply and nothing else, so
    // its length can be compared exactly.
    meter.setStreaming(false);
    handshakeAt(meter, 0ms);
    meter.write({static_cast<std::uint8_t>(letter)});
    // Everything up to the end of the reply and half the idle gap after it.
    const Bytes got = readAt(meter, meter.now() + arrival(length) + 60ms);
    QCOMPARE(int(got.size()), length);
    QVERIFY(length >= 192 || letter != 'B');
    if (length > 0) {
        QCOMPARE(got.front(), std::uint8_t(0x02));
        QCOMPARE(got.back(), std::uint8_t(0x03));
    }
}

void SimTest::settingsFramesLayout()
{
    // All values differ and several need more than one byte, so a swapped field or byte order
    // fails the comparison.
    sim::MeterSettingsScript s;
    s.settingNumber = 7;
    s.signFlags = 0x40; // target a negative
    s.targets = {100000, 12345, 0x123456, 1, 312, 0xFFFFFF};
    s.tolerances = {1500, 1400, 1000, 900, 800, 700, 2000};
    s.warningLevel = 80;
    SimulatedMeter meter;
    meter.setSettings(s);
    meter.setStreaming(false);

    handshakeAt(meter, 0ms);
    meter.write({'E'});
    const Bytes e = readAt(meter, meter.now() + 50ms);
    // After the start byte come the sign flags, the setting number and six targets of three bytes
    // each, then the end byte: 1 + 1 + 1 + 18 + 1 = 22. 100000 is 0x0186A0 and 312 is 0x000138.
    // The sign of target a is in the flags and not in the value itself.
    const Bytes expectedE{0x02, 0x40, 7,    0x01, 0x86, 0xA0, 0x00, 0x30, 0x39, 0x12, 0x34,
                          0x56, 0x00, 0x00, 0x01, 0x00, 0x01, 0x38, 0xFF, 0xFF, 0xFF, 0x03};
    QCOMPARE(e, expectedE);

    // Each settings letter gets a handshake of its own, because a letter uses up the pause that
    // the handshake opened.
    handshakeAt(meter, meter.now() + 1s);
    meter.write({'F'});
    const Bytes f = readAt(meter, meter.now() + 50ms);
    // Seven tolerances of three bytes and one byte for the warning level stand between the framing
    // bytes: 1 + 21 + 1 + 1 = 24. 1500 is 0x0005DC.
    const Bytes expectedF{0x02, 0x00, 0x05, 0xDC, 0x00, 0x05, 0x78, 0x00, 0x03, 0xE8, 0x00, 0x03,
                          0x84, 0x00, 0x03, 0x20, 0x00, 0x02, 0xBC, 0x00, 0x07, 0xD0, 80,   0x03};
    QCOMPARE(f, expectedF);
}

void SimTest::memoryReplyLayout()
{
    std::vector<Bytes> records;
    // The first value is the record's number, so records that were swapped, repeated or shifted by
    // a byte could not pass the comparison below.
    for (int i = 1; i <= 3; ++i)
        records.push_back(sim::MeasurementBlockBuilder().value(1, i).raw(87, 0xE0).bytes());
    SimulatedMeter meter;
    meter.setRecords(records);
    meter.setStreaming(false);
    handshakeAt(meter, 0ms);
    meter.write({'N'});
    const Bytes got = readAt(meter, meter.now() + arrival(87 * 3 + 2) + 1ms);
    QCOMPARE(got.size(), std::size_t(87 * 3 + 2));
    for (int i = 1; i <= 3; ++i) {
        // Record byte k of record i is reply byte 87 (i - 1) + k + 1.
        const std::size_t first = 87 * (i - 1) + 1;
        QCOMPARE(Bytes(got.begin() + first, got.begin() + first + 87), records[i - 1]);
    }
}

void SimTest::measurementFollowsG()
{
    SimulatedMeter meter;
    const Bytes first = sim::MeasurementBlockBuilder().value(2, 50000).diffValid(true).bytes();
    const Bytes second = sim::MeasurementBlockBuilder().value(2, 60000).bytes();
    meter.queueMeasurement(first);
    meter.queueMeasurement(second);
    // Takes the 87 bytes before the end byte of the last frame. That works only if the read stops
    // where a frame is complete or in the gap after it, so the callers pass times that do.
    auto blockOfLastFrame = [&meter](Micros t) {
        const Bytes got = readAt(meter, t);
        return Bytes(got.end() - 88, got.end() - 1);
    };
    QCOMPARE(blockOfLastFrame(100ms), Bytes(87, 0)); // nothing measured yet

    // Three measurements are taken from a queue of two. When the queue is empty the last block
    // stays, which is why `second` is expected twice.
    for (const Bytes &expected : {first, second, second}) {
        handshakeAt(meter, meter.now() + 200ms);
        meter.write({'G'});
        // After 'G' the meter rests 120 ms and then sends a frame, so this time is the end of the
        // first frame that can show the new block.
        QCOMPARE(blockOfLastFrame(meter.now() + 120ms + arrival(105)), expected);
    }
    QCOMPARE(meter.measurementsTaken(), 3);
}

void SimTest::scriptedReplyIsUsedOnce()
{
    SimulatedMeter meter;
    meter.setStreaming(false);
    // Scripted replies wait per letter: the one for 'E' must survive both 'A's. The one for 'A' is
    // sent byte for byte, wrong end byte included, and the second 'A' gets the ordinary reply
    // again.
    meter.reply('A', {0x02, 0xFF, 0x12, 0xFF, 0x04});
    meter.reply('E', {0xAA});
    meter.write({'A'});
    QCOMPARE(readAt(meter, 50ms), (Bytes{0x02, 0xFF, 0x12, 0xFF, 0x04}));
    meter.write({'A'});
    QCOMPARE(readAt(meter, 100ms), (Bytes{0x02, 0xFF, 0x00, 0xFF, 0x03}));
    meter.write({'E'});
    QCOMPARE(readAt(meter, 110ms), Bytes{0xAA});
}

void SimTest::scheduledAction()
{
    SimulatedMeter meter;
    // A start value of -1 can't be mistaken for a time at which the action ran.
    Micros ranAt{-1};
    meter.at(2s, [&ranAt](SimulatedMeter &m) {
        ranAt = m.now();
        m.setSilent(true);
    });
    // The meter jumps to 10 s in one call, yet the action must see 2 s as the current time.
    // advanceTo() therefore has to stop at each scheduled time on its way instead of running the
    // actions at the end.
    meter.advanceTo(10s);
    QCOMPARE(ranAt, Micros(2s));
    QVERIFY(meter.silent());
}

void SimTest::silence()
{
    SimulatedMeter meter;
    meter.at(1s, [](SimulatedMeter &m) { m.setSilent(true); });
    // Frames start every 120 ms; the one started at 960 ms is cut at 1 s.
    const Bytes before = readAt(meter, 2s);
    // Eight frames start from 0 to 840 ms and are complete. The ninth has had 40 ms by the time
    // the meter falls silent, and 0.040 × 1920 = 76.8, so 76 of its bytes are in and the rest
    // never comes.
    QCOMPARE(before.size(), std::size_t(8 * 105 + 76));
    meter.write({'A'}); // not answered
    QVERIFY(readAt(meter, 3s).empty());
    meter.setSilent(false); // the frames come again at once
    // The new frame starts at the moment the silence ends. Exactly 105 bytes also show that the
    // 'A' written during the silence was not kept for a late answer.
    const Bytes after = readAt(meter, 3s + arrival(105));
    QCOMPARE(after.size(), std::size_t(105));
    QVERIFY(isFrameAt(after, 0));
}

void SimTest::misframedFrames_data()
{
    // The enum travels through the table as an int, since no metatype is declared for it, and is
    // cast back in the test.
    QTest::addColumn<int>("how");
    QTest::addColumn<std::uint8_t>("first");
    QTest::addColumn<std::uint8_t>("last");
    QTest::newRow("STX") << int(SimulatedMeter::Misframe::Stx) << std::uint8_t(0x03)
                         << std::uint8_t(0x03);
    QTest::newRow("ETX") << int(SimulatedMeter::Misframe::Etx) << std::uint8_t(0x02)
                         << std::uint8_t(0x00);
    QTest::newRow("both") << int(SimulatedMeter::Misframe::Both) << std::uint8_t(0x03)
                          << std::uint8_t(0x00);
}

void SimTest::misframedFrames()
{
    QFETCH(int, how);
    QFETCH(std::uint8_t, first);
    QFETCH(std::uint8_t, last);
    SimulatedMeter meter;
    // The two bad frames keep their length and their times and differ only in the framing bytes,
    // so the third frame still begins at offset 210.
    meter.misframeNextFrames(2, SimulatedMeter::Misframe(how));
    const Bytes got = readAt(meter, 240ms + arrival(105));
    QCOMPARE(got.size(), std::size_t(315));
    for (std::size_t at : {0, 105}) {
        QCOMPARE(got[at], first);
        QCOMPARE(got[at + 104], last);
    }
    QVERIFY(isFrameAt(got, 210)); // a good frame after the bad ones
}

void SimTest::garbage()
{
    SimulatedMeter meter;
    meter.advanceTo(80ms); // in the idle gap
    meter.injectGarbage(10);
    const Bytes got = readAt(meter, 120ms + arrival(105));
    // Ten bytes from 80 ms on are through after 5.3 ms, well before 120 ms, so they fill part of
    // the gap and do not delay the next frame. That one then begins at offset 105 + 10 = 115.
    QCOMPARE(got.size(), std::size_t(105 + 10 + 105));
    QVERIFY(isFrameAt(got, 0));
    QVERIFY(isFrameAt(got, 115));
}

void SimTest::replyCutShort()
{
    SimulatedMeter meter;
    meter.setRecords(std::vector<Bytes>(10, Bytes(87, 0x11)));
    handshakeAt(meter, 0ms);
    // The cut is meant for 'N' and is set after the handshake, so it takes the first 40 bytes of
    // the memory reply: the start byte and part of the first record.
    meter.cutNextReply(40, 'N');
    meter.write({'N'});
    const Micros start = meter.now();
    // 40 bytes, then quiet for as long as the whole 872 bytes would have taken.
    QCOMPARE(readAt(meter, start + arrival(872) + 119ms).size(), std::size_t(40));
    const Bytes after = readAt(meter, start + arrival(872) + 120ms + arrival(105));
    QCOMPARE(after.size(), std::size_t(105));
    QVERIFY(isFrameAt(after, 0));

    // The next reply is whole again; a cut of the handshake works the same way.
    handshakeAt(meter, meter.now() + 1s);
    // Without a letter the cut applies to the next reply, whichever letter asks for it. Here it
    // leaves the record count but not the last two bytes, and the 1 s read stays inside the pause,
    // so no frame follows.
    meter.cutNextReply(3);
    meter.write({'A'});
    QCOMPARE(readAt(meter, meter.now() + 1s), (Bytes{0x02, 0xFF, 10}));
}

void SimTest::unplugged()
{
    SimulatedMeter meter;
    meter.advanceTo(30ms);
    // By 30 ms 57 bytes have arrived and nobody has read them. Unplugging drops these too, as the
    // empty read at 1 s shows, and the bytes written in between are not recorded.
    meter.unplug();
    QVERIFY(!meter.isConnected());
    QVERIFY(!meter.open());
    std::string why;
    QVERIFY(!meter.open(&why));
    QVERIFY(!why.empty());
    meter.write({'A'});
    QVERIFY(meter.written().empty());
    QVERIFY(readAt(meter, 1s).empty());

    meter.plugIn();
    QVERIFY(meter.isConnected());
    QVERIFY(meter.open());
    // After plugging in, a new frame starts at once from its first byte; the frame broken off at
    // 30 ms is not continued.
    const Bytes got = readAt(meter, 1s + arrival(105));
    QCOMPARE(got.size(), std::size_t(105));
    QVERIFY(isFrameAt(got, 0));
}

void SimTest::controlLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<QString>("refusal"); // a part of it
    using K = ControlLine::Kind;
    // Fills in the usual case: no count and no refusal. An empty refusal means that the line must
    // be accepted.
    auto row = [](const char *name, const char *line, K kind, qulonglong count = 0,
                  const char *refusal = "") {
        QTest::newRow(name) << QString(line) << int(kind) << count << QString(refusal);
    };
    row("blank", "  \t ", K::Empty);
    row("silence on", "silence on", K::Silence);
    row("blanks around words", "  lively\t off ", K::Lively);
    row("records at most 255", "records 255", K::Records, 255);
    // Each limit is tested at its last good value and the first or a later bad one. A number too
    // large for 64 bits must be refused and not wrapped into a small one that would pass.
    row("records over 255", "records 256", K::Refused, 0,
        "records takes a number of records from 0 to 255");
    row("garbage at most 65536", "garbage 65536", K::Garbage, 65536);
    row("garbage that would exhaust memory", "garbage 322422056", K::Refused, 0,
        "garbage takes a number of bytes from 0 to 65536");
    row("garbage beyond 64 bits", "garbage 99999999999999999999999", K::Refused, 0,
        "garbage takes");
    row("negative count", "cut -1", K::Refused, 0, "cut takes");
    row("count with a sign", "misframe +3", K::Refused, 0, "misframe takes");
    row("misframe", "misframe 3", K::Misframe, 3);
    row("misframe over its cap", "misframe 1000001", K::Refused, 0, "misframe takes");
    row("cut", "cut 0", K::Cut, 0);
    row("cut for one letter", "cut 500 N", K::Cut, 500);
    row("cut for a small letter", "cut 500 n", K::Refused, 0, "and a capital letter");
    row("reply", "reply A 02 ff 07 ff 04", K::Reply);
    row("reply with a bad byte", "reply A 02 1ff", K::Refused, 0, "hex bytes");
    // A measurement needs exactly 27 values, each at most 8388607 in size, the largest that fits
    // in 23 bits. This row has both ends: "-0", which the format can tell from 0, and the largest
    // value.
    row("measurement", "measurement -0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "
                       "23 24 25 8388607", K::Measurement);
    row("measurement, a value too large", "measurement 8388608 1 2 3 4 5 6 7 8 9 10 11 12 13 14 "
                                          "15 16 17 18 19 20 21 22 23 24 25 26", K::Refused, 0,
        "at most 8388607");
    row("measurement, 26 values", "measurement 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
                                  "21 22 23 24 25 26", K::Refused, 0, "27 values");
    row("count missing", "garbage", K::Refused, 0, "garbage takes");
    row("two counts", "garbage 1 2", K::Refused, 0, "garbage takes");
    row("neither on nor off", "silence maybe", K::Refused, 0, "silence takes on or off");
    row("show", "show 12.34 -5.67 9999", K::Show);
    row("show two numbers", "show 1 2", K::Refused, 0, "show takes three numbers");
    row("show beyond four digits", "show 1 2 10000", K::Refused, 0, "show takes");
    row("show not a number", "show nan 1 2", K::Refused, 0, "show takes");
    row("quit", "quit", K::Quit);
    row("quit with words after it", "quit now", K::Refused, 0, "quit takes nothing after it");
    row("unplug", "unplug", K::Unplug);
    row("unknown", "jump 3", K::Refused, 0, "refused \"jump 3\": unknown control line");
}

void SimTest::controlLines()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(qulonglong, count);
    QFETCH(QString, refusal);
    const ControlLine c = parseControlLine(line.toStdString());
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(qulonglong(c.count), count);
    // Every string contains the empty one, so for accepted lines this check passes by itself and
    // the next one does the work: the refusal text must be empty exactly when the row names none.
    QVERIFY2(QString::fromStdString(c.refusal).contains(refusal), c.refusal.c_str());
    QCOMPARE(c.refusal.empty(), refusal.isEmpty());
}

void SimTest::garbageRefusedWhileTheLineIsFull()
{
    SimulatedMeter meter;
    meter.setStreaming(false);
    const ControlLine most = parseControlLine("garbage 65536");
    // applyControlLine() returns the reason for a refusal, or an empty string when the line was
    // carried out. Two times 65536 bytes bring the line to the limit of 131072, and then even one
    // more byte is refused and nothing is queued.
    QCOMPARE(applyControlLine(meter, most), std::string());
    QCOMPARE(applyControlLine(meter, most), std::string());
    QCOMPARE(meter.bytesOnTheWay(), std::size_t(131072));
    const std::string refusal = applyControlLine(meter, parseControlLine("garbage 1"));
    QVERIFY2(refusal.find("131072 bytes are still on their way") != std::string::npos,
             refusal.c_str());
    QCOMPARE(meter.bytesOnTheWay(), std::size_t(131072));
    // As the line drains, garbage is taken again.
    meter.advanceTo(1s);
    QCOMPARE(applyControlLine(meter, parseControlLine("garbage 1000")), std::string());
}

void SimTest::longControlLineRefusedWhole()
{
    ControlLineReader reader;
    // "show 1 2 3" has ten characters, so the blanks bring the line to exactly the longest length
    // allowed. It stays valid because blanks around the words do not count.
    const std::string longest = "show 1 2 3" + std::string(controlline::kMaxLineLength - 10, ' ');
    // In pieces: a line of the longest length with CR LF, one far longer, a short one.
    const std::string input = longest + "\r\n" + "garbage " + std::string(100000, '9') +
                              "\nquit\n";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < input.size(); at += 1000) {
        reader.add(std::string_view(input).substr(at, 1000));
        // All finished lines are taken out before the next piece goes in. What stays is at most
        // one unfinished line, and the bound of the longest length plus two for CR LF must hold
        // even while the line of 100,008 characters passes through.
        while (const auto line = reader.next())
            lines.push_back(*line);
        QVERIFY(reader.bytesKept() <= controlline::kMaxLineLength + 2);
    }
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0], longest);
    QCOMPARE(parseControlLine(lines[0]).kind, ControlLine::Kind::Show);
    // The overlong line still comes out as one line, so the sender gets one refusal with the
    // reason, and the line behind it is read as usual.
    const ControlLine refused = parseControlLine(lines[1]);
    QCOMPARE(refused.kind, ControlLine::Kind::Refused);
    QVERIFY2(refused.refusal.find("at most 1024 characters") != std::string::npos,
             refused.refusal.c_str());
    QCOMPARE(lines[2], std::string("quit"));
    QCOMPARE(reader.bytesKept(), std::size_t(0));
}

void SimTest::virtualClockSteps()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    QCOMPARE(clock.now(), 0ms);
    std::vector<std::pair<std::chrono::milliseconds, Micros>> ran;
    // Each action notes both clocks, so the test can see that the meter is brought to the action's
    // time before the action runs. Two actions at the same time must both run.
    clock.at(300ms, [&] { ran.push_back({clock.now(), meter.now()}); });
    clock.at(300ms, [&] { ran.push_back({clock.now(), meter.now()}); });
    clock.at(1500ms, [&] { ran.push_back({clock.now(), meter.now()}); });

    QElapsedTimer real;
    real.start();
    clock.waitUntil(2s);
    QVERIFY2(real.elapsed() < 500, "a virtual wait must not take real time");
    QCOMPARE(clock.now(), 2000ms);
    QCOMPARE(meter.now(), Micros(2s));
    QCOMPARE(ran.size(), std::size_t(3));
    QCOMPARE(ran[0].first, 300ms);
    QCOMPARE(ran[0].second, Micros(300ms));
    QCOMPARE(ran[1].first, 300ms);
    QCOMPARE(ran[2].first, 1500ms);
    // The meter delivered at its pace meanwhile: frames at 0, 120, ..., 1920 ms.
    QCOMPARE(meter.readAvailable().size(), std::size_t(17 * 105));

    // An action whose time has passed runs in the next wait; a clock without a
    // meter works alone.
    VirtualClock alone;
    bool late = false;
    alone.waitUntil(100ms);
    alone.at(50ms, [&] { late = true; });
    // A wait until the current time has no length, but it must still run what is overdue.
    alone.waitUntil(alone.now());
    QVERIFY(late);
}

void SimTest::virtualClockNestedWaitsAndStopping()
{
    VirtualClock clock;
    std::chrono::milliseconds innerEnd{};
    // "Press a key at 0.3 s" whose handler itself waits 2.5 s.
    clock.at(300ms, [&] {
        delay(clock, 2500ms);
        innerEnd = clock.now();
    });
    // The wait should end at 1 s, but the action at 300 ms waits 2500 ms inside it and takes the
    // clock to 2800 ms. The outer wait must then return without setting the time back to 1 s.
    clock.waitUntil(1s);
    QCOMPARE(innerEnd, 2800ms);
    QCOMPARE(clock.now(), 2800ms);

    clock.setStopping(true);
    QVERIFY(clock.stopping());
    clock.waitUntil(10s);
    QCOMPARE(clock.now(), 2800ms); // waits return at once while the program ends
}

void SimTest::handshakeAgainstVirtualClock()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.reply('A', {0x02, 0xFF, 0x12, 0xFF, 0x04});       // bad end byte
    meter.reply('A', {0xAA, 0x02, 0xFF, 0x12, 0xFF, 0x03}); // stray byte, then good
    MeterState state;

    // The first reply fails on its end byte, so handshake() has to ask again. The second one has a
    // stray byte in front, which must be skipped. Two 'A's in written() prove that there was one
    // retry and no more, and 0x12 is the count of 18.
    QCOMPARE(handshake(meter, clock, state), LinkStatus::Ok);

    QCOMPARE(meter.written(), (Bytes{'A', 'A'}));
    QCOMPARE(state.memoryRecords, 18);
}

void SimTest::livelyMeter()
{
    SimulatedMeter meter;
    meter.setLively(true);
    QCOMPARE(meter.records().size(), std::size_t(12));
    // Cuts the last 105 bytes off what came, which is a frame only if the read ends in an idle
    // gap. The callers below use 300 ms after a letter: frames start at 120 and 240 ms, and the
    // second is complete at about 295 ms.
    auto lastFrame = [&meter](Micros t) {
        const Bytes got = readAt(meter, t);
        return Bytes(got.end() - 105, got.end());
    };
    Bytes frame = lastFrame(100ms);
    QVERIFY(isFrameAt(frame, 0));
    // The mask keeps the low five bits for the view, because the same byte also carries other
    // flags above them.
    QCOMPARE(frame[5] & 0x1F, sim::bits::kViewLab);
    // The upper readout shows L* (52 give or take) with two decimals.
    QCOMPARE(frame[3] & 0x0F, sim::decimals::kTwo);
    // The count has its high byte first, and with two decimals 5200 means 52.00. The range of 40
    // to 65 leaves room for the readings to vary.
    const int upper = frame[11] * 256 + frame[12];
    QVERIFY2(upper > 4000 && upper < 6500, qPrintable(QString::number(upper)));
    QCOMPARE(frame[9], std::uint8_t(3));  // the setting number after "T"
    QCOMPARE(frame[10], std::uint8_t(12)); // the records after "M"

    // Each 'G' brings another reading.
    const Bytes before(frame.begin() + 17, frame.end() - 1);
    // Each letter below needs its own handshake. A frame that is under way at that moment is
    // finished and read away inside handshakeAt().
    handshakeAt(meter, meter.now() + 50ms);
    meter.write({'G'});
    frame = lastFrame(meter.now() + 300ms);
    QVERIFY(Bytes(frame.begin() + 17, frame.end() - 1) != before);

    // R short steps the view to XYZ; T long shows tolerance item 0.
    handshakeAt(meter, meter.now() + 50ms);
    meter.write({'K'});
    QCOMPARE(lastFrame(meter.now() + 300ms)[5] & 0x1F, sim::bits::kViewXYZ);
    handshakeAt(meter, meter.now() + 50ms);
    meter.write({'I'});
    frame = lastFrame(meter.now() + 300ms);
    QCOMPARE(frame[6] & sim::bits::kTolView, sim::bits::kTolView);
    QCOMPARE(frame[4], std::uint8_t(0));

    // The target is plausible: L* between 0 and 100.
    handshakeAt(meter, meter.now() + 50ms);
    meter.write({'E'});
    // The 20 ms are enough for 22 bytes, which take 11.5 ms, and end before the frames return
    // after the idle gap. The first target follows the start byte, the signs and the setting
    // number, so it is at index 3 to 5, in thousandths: 100000 stands for 100.
    const Bytes e = tail(readAt(meter, meter.now() + 20ms), 22);
    const int targetL = (e[3] << 16) | (e[4] << 8) | e[5];
    QVERIFY(targetL > 0 && targetL < 100000);
}

void SimTest::simulatorPortRunsInRealTime()
{
    SimulatorPort port;
    QCOMPARE(port.name(), std::string("Simulator"));
    QVERIFY(port.open());
    QVERIFY(port.isConnected());
    // This port follows the real clock, so the test has to sleep. A frame needs 54.7 ms, and a
    // sleep may last longer than asked but not shorter, so at least one frame is in. A loaded
    // machine only adds bytes, hence the lower bound instead of an exact count.
    std::this_thread::sleep_for(150ms);
    const Bytes got = port.readAvailable();
    QVERIFY(got.size() >= 105);
    QVERIFY(isFrameAt(got, 0));
    QVERIFY(port.meter().lively());
}

void SimTest::meterSimOnPseudoTerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("meter");
    QProcess sim;
    sim.start(METER_SIM_PATH, {"--link", link, "--records", "12"});
    QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
    // Waits up to 5 s for a whole line, as output may come in pieces. On a timeout it returns an
    // empty or partial text, and the comparison that follows then fails.
    auto readLine = [&sim]() -> QString {
        QElapsedTimer t;
        t.start();
        while (!sim.canReadLine() && t.elapsed() < 5000)
            sim.waitForReadyRead(100);
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    };
    const QString device = readLine();
    QVERIFY2(device.startsWith("/dev/"), qPrintable(device));
    // The link is polled for because the line with the device path may be read before the link is
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(link).symLinkTarget(), device, 5000);

    // The real serial path, by plain POSIX calls.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    ::tcflush(fd, TCIFLUSH); // what came before the open
    // Reads until done() is true or 5 s are over. No data and an error are treated alike, as a
    // reason to try again, so the caller must check afterwards whether it got what it wanted.
    auto collect = [fd](Bytes &into, auto done) {
        QElapsedTimer t;
        t.start();
        std::uint8_t buffer[512];
        while (!done() && t.elapsed() < 5000) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                into.insert(into.end(), buffer, buffer + n);
            else
                std::this_thread::sleep_for(5ms);
        }
    };
    const Bytes reply{0x02, 0xFF, 12, 0xFF, 0x03};
    Bytes got;
    QCOMPARE(::write(fd, "A", 1), ssize_t(1));
    // The 'A' may reach the meter in the middle of a frame, so the reply is searched for in all
    // the bytes and not expected at the front.
    collect(got, [&] { return std::search(got.begin(), got.end(), reply.begin(), reply.end()) !=
                              got.end(); });
    // The search is repeated after collecting, since an insertion can move the vector's storage
    // and make earlier iterators invalid.
    const auto afterReply = std::search(got.begin(), got.end(), reply.begin(), reply.end());
    QVERIFY(afterReply != got.end());
    QCOMPARE(handshakeRecordCount(Bytes(got.begin(), afterReply + 5)), 12);

    // 'M' brings the frames back: the first byte after the reply starts a frame.
    Bytes frames(afterReply + 5, got.end());
    QVERIFY(frames.empty());
    QCOMPARE(::write(fd, "M", 1), ssize_t(1));
    QElapsedTimer lineTime;
    lineTime.start();
    collect(frames, [&] { return frames.size() >= 105; });
    qInfo("105 bytes of a display frame came within %lld ms", lineTime.elapsed());
    QVERIFY(isFrameAt(frames, 0));

    // The meter saw both letters.
    QCOMPARE(readLine(), QString("rx A"));
    QCOMPARE(readLine(), QString("rx M"));

    // A control line that would exhaust memory is refused with the reason.
    sim.write("garbage 322422056\n");
    QByteArray errors;
    // The macro evaluates this expression again and again, and each read empties the pipe. Adding
    // the pieces to `errors` makes the message whole even if it arrives in parts.
    QTRY_VERIFY_WITH_TIMEOUT((errors += sim.readAllStandardError())
                                 .contains("meter-sim: refused \"garbage 322422056\": garbage "
                                           "takes a number of bytes from 0 to 65536\n"),
                             5000);

    // A closed standard input is no reason to end; SIGTERM is, and takes the link along.
    sim.closeWriteChannel();
    // Here a false result is the good one: after 300 ms the program is still running.
    QVERIFY(!sim.waitForFinished(300));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    // The terminal is closed: our side of it has hung up. (Its number may already
    // serve another program's terminal, so the device path proves nothing.)
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd, &byte, 1); // a live one would say EAGAIN
    QVERIFY2(n == 0 || (n < 0 && errno == EIO), std::strerror(errno));
    ::close(fd);
}

void SimTest::meterSimScriptsRepliesAndCuts()
{
    QTemporaryDir dir;
    QProcess sim;
    sim.start(METER_SIM_PATH, {"--link", dir.filePath("meter"), "--records", "12"});
    QVERIFY(sim.waitForStarted(5000));
    QVERIFY(sim.waitForReadyRead(5000) && sim.canReadLine());
    const QByteArray device = sim.readLine().trimmed();
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // Two of these lines set up the test and three must be refused. A refused line must not stop
    // the ones after it from being read, nor change the cut or the reply already set.
    sim.write("cut 3 N\nreply A 02 ff 07 ff 04\nreply a 02\nreply B 2x\ncut 3 n\n");
    QVERIFY(sim.waitForBytesWritten(5000));
    // Control lines come through standard input and letters through the terminal, and nothing
    // orders the two. The wait gives the program time to take in the script before the first
    // letter.
    QTest::qWait(200);
    // Writes a letter and reads what came within the given time.
    auto ask = [fd](char letter, int ms) {
        ::tcflush(fd, TCIFLUSH);
        [[maybe_unused]] auto n = ::write(fd, &letter, 1);
        QTest::qWait(ms);
        Bytes got;
        std::uint8_t buffer[4096];
        for (ssize_t r; (r = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + r);
        return got;
    };
    const Bytes valid{0x02, 0xFF, 12, 0xFF, 0x03};

    // The scripted reply, once (behind the frame in progress). From then on the
    // meter waits for a letter, so each reply below comes alone.
    QCOMPARE(tail(ask('A', 150), 5), (Bytes{0x02, 0xFF, 0x07, 0xFF, 0x04}));
    QCOMPARE(ask('A', 150), valid);
    // The cut waited for 'N'; the line then stays quiet for the 545 ms the whole
    // reply would have taken.
    QCOMPARE(ask('N', 300).size(), std::size_t(3));
    // This 'A' comes about 300 ms after the 'N', before the quiet time is over, and is still
    // answered within the 150 ms.
    QCOMPARE(ask('A', 150), valid);
    // The full reply is through after 545 ms and the frames return 120 ms later, at about 665 ms,
    // so a part of a frame may follow within the 800 ms. The test therefore asks for a minimum.
    QVERIFY(ask('N', 800).size() >= std::size_t(87 * 12 + 2));
    ::close(fd);

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    // Lines it cannot read are refused aloud: a small letter, a bad byte.
    const QByteArray refused = sim.readAllStandardError();
    QCOMPARE(refused.count("refused \"reply a 02\": reply takes a capital letter and hex "
                           "bytes"),
             1);
    QCOMPARE(refused.count("refused \"reply B 2x\": reply takes a capital letter and hex "
                           "bytes"),
             1);
    QCOMPARE(refused.count("refused \"cut 3 n\": cut takes a number of bytes from 0 to 65536 "
                           "and a capital letter"),
             1);
}

// Gives the tests a QCoreApplication without a window system, which QProcess and qWait() need for
// their events. The .moc file is included below because a class with Q_OBJECT that is defined in a
// .cpp needs its generated code in the same file.
QTEST_GUILESS_MAIN(SimTest)
#include "tst_sim.moc"
