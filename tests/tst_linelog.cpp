// The line log: its text read back exactly, the ring that keeps the last ten
// minutes, and the tracing port under the display poll against the simulated
// meter in virtual time (every byte sent and every byte that came off the line,
// the dropped ones included).
#include "displaypoll.h"
#include "linelog.h"
#include "memorydownload.h"
#include "simulatedmeter.h"
#include "tracingport.h"
#include "virtualclock.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

using namespace std::chrono_literals;
using linelog::Kind;
using linelog::Micros;

// Lets a log entry be a column type in test data. It has to stand at global scope and ahead of the
// addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(linelog::Entry)

namespace {

// Builds an entry from plain numbers: monotonic time in microseconds, wall time in milliseconds.
// The note may be left out, as entries that carry bytes have none here.
linelog::Entry entry(Kind kind, std::int64_t us, std::int64_t wallMs, Bytes bytes,
                     std::string note = {})
{
    return {kind, Micros(us), wallMs, std::move(bytes), std::move(note)};
}

// 2026-12-18T05:06:03.123Z
constexpr std::int64_t kWall = 1797570363123;

// Writes a log straight through the formatting functions, without a ring, so it also serves as the
// expected text for what the ring produces.
std::string textOf(const std::vector<linelog::Entry> &entries, const std::string &port = "COM3")
{
    std::string text = linelog::headerLine("Tintrix", "7.0", port, kWall);
    for (const auto &e : entries)
        linelog::appendEntryLine(text, e.kind, e.monotonic, e.wallMs, e.bytes, e.note);
    return text;
}

// The meter's side of a port, recording every byte its reads handed out.
struct RecordingPort : BytePort {
    // Sits between the tracing port and the simulated meter, so what the log claims can be
    // compared with what was really read. It keeps a reference, so the meter has to outlive it.
    explicit RecordingPort(SimulatedMeter &m) : meter(m) {}
    bool open(std::string *error) override { return meter.open(error); }
    void write(const Bytes &bytes) override { meter.write(bytes); }
    Bytes readAvailable() override
    {
        // Reading takes the bytes from the meter, so they are copied into the record here before
        // being passed on.
        Bytes got = meter.readAvailable();
        handedOut.insert(handedOut.end(), got.begin(), got.end());
        return got;
    }
    void clearInput() override
    {
        // Counted so that a test can prove that the tracing port does not use this call: bytes
        // cleared this way would bypass both the record and the log.
        ++clears;
        meter.clearInput();
    }
    std::optional<std::size_t> available() override { return meter.available(); }
    bool isConnected() const override { return meter.isConnected(); }
    std::string name() const override { return "meter"; }

    SimulatedMeter &meter;
    Bytes handedOut;
    int clears = 0;
};

// Counts the panel updates, as proof that the poll really received frames, and ignores the other
// notifications. The clock text is fixed because no check depends on it.
struct Observer : PollObserver {
    int frames = 0;
    void pollCountShown(int) override {}
    void panelChanged(const PanelView &) override { ++frames; }
    void rowLogged(const std::string &) override {}
    std::string clockTime() const override { return "10:11:12"; }
    void linkLost() override {}
    void linkHeard() override {}
};

struct NullDownload : DownloadObserver {
    void downloadStarting(int) override {}
    void downloadProgress(std::size_t, std::size_t) override {}
};

} // namespace

class LineLogTest : public QObject {
    Q_OBJECT
private slots:
    void textReadsBack_data();
    void textReadsBack();
    void headerNamesProgramPortAndStart();
    void faultsNameTheirLine_data();
    void faultsNameTheirLine();
    void ringKeepsTheLastStretch_data();
    void ringKeepsTheLastStretch();
    void ringTextReadsBack();
    void writerPutsEachLineOnFile();
    void tracingPortLogsEveryByte();
    void tracingPortNotesLossAndReturn();
};

void LineLogTest::textReadsBack_data()
{
    QTest::addColumn<linelog::Entry>("e");
    QTest::newRow("sent letter") << entry(Kind::Sent, 1520, kWall + 2, {0x41});
    QTest::newRow("handshake reply")
        << entry(Kind::Received, 203311, kWall + 204, {0x02, 0xFF, 0x12, 0xFF, 0x03});
    // All 256 values in one entry, so zero, the line feed and the log's own marker characters have
    // to survive as hex.
    QTest::newRow("every byte value") << [] {
        Bytes all(256);
        for (int i = 0; i < 256; ++i)
            all[std::size_t(i)] = std::uint8_t(i);
        return entry(Kind::Received, 5'000'000, kWall + 5000, all);
    }();
    QTest::newRow("dropped") << entry(Kind::Dropped, 206002, kWall + 207, {0x02, 0x33});
    QTest::newRow("note") << entry(Kind::Note, 876543, kWall + 877, {}, "line lost");
    // Ten hours and one microsecond, 36000.000001 seconds: the seconds part must grow past the
    // usual width without losing the last digit.
    QTest::newRow("hours later") << entry(Kind::Sent, 36000'000'001, kWall + 36000'000, {0x4D});
    // Wall time 0 lies far before that of the entry written ahead of it. The log still has to read
    // back, since only the monotonic time must not go backwards.
    QTest::newRow("the epoch") << entry(Kind::Sent, 7, 0, {0x4D});
}

void LineLogTest::textReadsBack()
{
    QFETCH(linelog::Entry, e);
    // Puts an entry at time 0 in front, so the one under test is read as a later line and has a
    // predecessor to be ordered against.
    const linelog::Entry earlier = entry(Kind::Sent, 0, kWall, {0x41});
    const auto read = linelog::parse(textOf({earlier, e}));
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.log.entries.size(), std::size_t(2));
    QCOMPARE(read.log.entries[1], e);
}

void LineLogTest::headerNamesProgramPortAndStart()
{
    // The port name itself contains ", started here". The reader has to split at the last such
    // marker, or it would cut the name short and fail on the start time.
    const std::string text = textOf({}, "/dev/serial/by-id/usb-FTDI, started here");
    QCOMPARE(text, std::string("# Tintrix 7.0 line log, port /dev/serial/by-id/usb-FTDI, started "
                               "here, started 2026-12-18T05:06:03.123Z\n"));
    const auto read = linelog::parse(text);
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.log.program, std::string("Tintrix"));
    QCOMPARE(read.log.version, std::string("7.0"));
    QCOMPARE(read.log.port, std::string("/dev/serial/by-id/usb-FTDI, started here"));
    QCOMPARE(read.log.startedWallMs, kWall);

    std::string line;
    linelog::appendEntryLine(line, Kind::Received, Micros(12'345'678), kWall, Bytes{0x02, 0xFF});
    // Shows the line format: 12'345'678 microseconds become +12.345678 with six decimals, "<"
    // marks received bytes, and each byte is two upper-case hex digits.
    QCOMPARE(line, std::string("2026-12-18T05:06:03.123Z +12.345678 < 02 FF\n"));
}

void LineLogTest::faultsNameTheirLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    const QByteArray header =
        "# Tintrix 7.0 line log, port COM3, started 2026-12-18T05:06:03.123Z\n";
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("no header") << QByteArray("2026-12-18T05:06:03.123Z +0.000001 > 41\n") << 1;
    QTest::newRow("header without a start")
        << QByteArray("# Tintrix 7.0 line log, port COM3, started yesterday\n") << 1;
    QTest::newRow("odd hex") << header + "2026-12-18T05:06:03.123Z +0.000001 > 4\n" << 2;
    QTest::newRow("no bytes") << header + "2026-12-18T05:06:03.123Z +0.000001 <\n" << 2;
    QTest::newRow("two blanks") << header + "2026-12-18T05:06:03.123Z +0.000001 > 41  42\n" << 2;
    QTest::newRow("unknown direction") << header + "2026-12-18T05:06:03.123Z +0.000001 ? 41\n" << 2;
    // The date has the right shape but 30 February does not exist, so checking the digits alone is
    // not enough.
    QTest::newRow("no such day") << header + "2026-02-30T05:06:03.123Z +0.000001 > 41\n" << 2;
    QTest::newRow("monotonic without micros") << header + "2026-12-18T05:06:03.123Z +0.1 > 41\n"
                                              << 2;
    QTest::newRow("time goes back") << header + "2026-12-18T05:06:03.123Z +0.000002 > 41\n"
                                                "2026-12-18T05:06:03.123Z +0.000001 > 41\n"
                                    << 3;
}

void LineLogTest::faultsNameTheirLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    const auto read = linelog::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY(!read.ok);
    QCOMPARE(read.errorLine, line);
    QVERIFY(!read.error.empty());
}

// The 100 pieces hold 1000 bytes together and span 99 seconds, so in each row at most one of the
// three limits takes effect.
void LineLogTest::ringKeepsTheLastStretch_data()
{
    QTest::addColumn<qint64>("windowSeconds");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<int>("firstKept"); // of pieces 0 to 99, one a second, 10 bytes each
    QTest::newRow("all within the window") << qint64(600) << 4096 << 1000 << 0;
    // The newest piece is at 99 s, so a window of 30 s reaches back to 69 s, and the piece exactly
    // on that edge is kept.
    QTest::newRow("the window") << qint64(30) << 4096 << 1000 << 69;
    // 250 bytes hold 25 pieces of 10 bytes, which are pieces 75 to 99.
    QTest::newRow("the byte cap") << qint64(600) << 250 << 1000 << 75;
    QTest::newRow("the entry cap") << qint64(600) << 4096 << 10 << 90;
    // A cap of 5 bytes is below the size of one piece, yet the newest is kept whole: the ring
    // never trims itself to nothing.
    QTest::newRow("a cap smaller than a piece keeps the newest") << qint64(600) << 5 << 1000 << 99;
}

void LineLogTest::ringKeepsTheLastStretch()
{
    QFETCH(qint64, windowSeconds);
    QFETCH(int, maxBytes);
    QFETCH(int, maxEntries);
    QFETCH(int, firstKept);
    LineLogRing ring{std::chrono::seconds(windowSeconds), std::size_t(maxBytes),
                     std::size_t(maxEntries)};
    for (int i = 0; i < 100; ++i)
        ring.record(Kind::Received, Micros(std::int64_t(i) * 1'000'000), kWall + i * 1000,
                    Bytes(10, std::uint8_t(i)), {});
    QCOMPARE(int(ring.entryCount()), 100 - firstKept);
    QCOMPARE(int(ring.bytesKept()), 10 * (100 - firstKept));
    // Set once something has been discarded, so it must stay false in the row where everything
    // fits.
    QCOMPARE(ring.droppedAny(), firstKept > 0);
    const auto read = linelog::parse(ring.text("Tintrix", "7.0", "COM3", kWall));
    QVERIFY2(read.ok, read.error.c_str());
    std::vector<linelog::Entry> entries = read.log.entries;
    // After a loss the text opens with a note about the stretch it covers. That note is not a
    // stored entry and is missing from entryCount(), so it is removed before the entries are
    // compared.
    if (firstKept > 0) {
        QCOMPARE(entries.front().kind, Kind::Note);
        QVERIFY(entries.front().note.find("last") != std::string::npos);
        entries.erase(entries.begin());
    }
    QCOMPARE(int(entries.size()), 100 - firstKept);
    QCOMPARE(entries.front().bytes, Bytes(10, std::uint8_t(firstKept)));
    // Kept entries retain their original times; they are not counted anew from the first one left.
    QCOMPARE(entries.front().monotonic, Micros(std::int64_t(firstKept) * 1'000'000));
    QCOMPARE(entries.back().bytes, Bytes(10, std::uint8_t(99)));
}

void LineLogTest::ringTextReadsBack()
{
    const std::vector<linelog::Entry> entries = {
        entry(Kind::Note, 0, kWall, {}, "opened COM3"),
        entry(Kind::Sent, 10, kWall, {0x41}),
        entry(Kind::Received, 200'000, kWall + 200, {0x02, 0xFF, 0x00, 0xFF, 0x03}),
        entry(Kind::Dropped, 300'000, kWall + 300, {0x02}),
        entry(Kind::Note, 400'000, kWall + 400, {}, "line lost"),
    };
    LineLogRing ring;
    for (const auto &e : entries)
        ring.record(e.kind, e.monotonic, e.wallMs, e.bytes, e.note);
    const std::string text = ring.text("Tintrix", "7.0", "COM3", kWall);
    // The ring's text has to match the direct formatting exactly. Nothing was discarded, so there
    // must be no extra note at the top.
    QCOMPARE(text, textOf(entries));
    QVERIFY(ring.memoryBytes() < 4096);
}

void LineLogTest::writerPutsEachLineOnFile()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // A second, independent handle on the same file. The writer uses this one, while the
    // QTemporaryFile reads back what has actually reached the file.
    std::FILE *out = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    QVERIFY(out);
    LineLogWriter writer(out);
    writer.writeHeader("tintrix-cli", "7.0", "/dev/pts/4", kWall);
    writer.record(Kind::Sent, Micros(1), kWall, Bytes{0x41}, {});
    // On file before the writer is done with it: nothing waits in a buffer.
    const QByteArray soFar = file.readAll();
    QCOMPARE(soFar, QByteArray("# tintrix-cli 7.0 line log, port /dev/pts/4, started "
                               "2026-12-18T05:06:03.123Z\n"
                               "2026-12-18T05:06:03.123Z +0.000001 > 41\n"));
    std::fclose(out);
    QVERIFY(writer.good());
}

// Stacks the tracing port on the recording port on the meter, runs a poll and a memory download
// through it, and then checks the log against two independent witnesses: what the meter was sent
// and what the recording port handed out.
void LineLogTest::tracingPortLogsEveryByte()
{
    SimulatedMeter meter;
    meter.setPlausibleRecords(3);
    VirtualClock clock(meter);
    RecordingPort recording(meter);
    LineLogRing ring;
    // Takes both times from the virtual clock, so the log's times can be checked against the clock
    // at the end.
    TracingPort port(recording, ring, [&clock] {
        return TracingPort::Times{std::chrono::duration_cast<Micros>(clock.now()),
                                  linelog::millisecondsOf(clock.wallTime())};
    });
    QVERIFY(port.open());
    MeterState state;
    Observer observer;
    DisplayPoll poll(port, clock, state, observer);
    // Between ticks the virtual clock moves on by 150 ms, which gives the meter time to answer
    // without any real waiting.
    for (int tick = 0; tick < 10; ++tick) {
        poll.tick();
        clock.advance(150ms);
    }
    NullDownload none;
    const MemoryDownload download = downloadMemory(port, clock, state, none);
    QCOMPARE(download.outcome, MemoryDownload::Outcome::Complete);
    // What waits when the input is cleared is dropped, and in the log.
    clock.advance(500ms);
    port.clearInput();
    QCOMPARE(port.available(), std::optional<std::size_t>(0));
    poll.tick();
    QVERIFY(observer.frames >= 10);

    const auto read =
        linelog::parse(ring.text("Tintrix", "7.0", port.name(), port.startedWallMs()));
    QVERIFY2(read.ok, read.error.c_str());
    // Every byte the program sent, in order.
    QCOMPARE(linelog::bytesOf(read.log, Kind::Sent), meter.written());
    // Every byte that came off the line, read or dropped, in order: clearing the
    // input went through reads, none through the port's own clear.
    Bytes cameOff;
    // Merges received and dropped bytes in log order. Collecting each kind separately and joining
    // them would lose the order in which they came off the line.
    for (const auto &e : read.log.entries)
        if (e.kind == Kind::Received || e.kind == Kind::Dropped)
            cameOff.insert(cameOff.end(), e.bytes.begin(), e.bytes.end());
    QCOMPARE(cameOff, recording.handedOut);
    QCOMPARE(recording.clears, 0);
    QVERIFY(!linelog::bytesOf(read.log, Kind::Dropped).empty());
    // The memory reply is there whole.
    const Bytes received = linelog::bytesOf(read.log, Kind::Received);
    const Bytes reply = sim::memoryReply(meter.records());
    // Searched for in the joined bytes because the reply may have arrived over several reads and
    // so be spread over several entries.
    QVERIFY(std::search(received.begin(), received.end(), reply.begin(), reply.end()) !=
            received.end());
    // Times as the clock gave them, never going back.
    QCOMPARE(read.log.entries.front().note, std::string("opened meter"));
    const Micros last = read.log.entries.back().monotonic;
    QVERIFY(last <= std::chrono::duration_cast<Micros>(clock.now()));
    // The last entry has to be recent: the final tick came after the clock had moved, so an older
    // time would mean that the log had stopped or used a stale clock.
    QVERIFY(last >= std::chrono::duration_cast<Micros>(clock.now() - 150ms));
}

void LineLogTest::tracingPortNotesLossAndReturn()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    LineLogRing ring;
    // No time function is passed here, so the port falls back on its own. The test looks at the
    // notes and not at their times.
    TracingPort port(meter, ring);
    QVERIFY(port.open());
    // The simulated meter sends as virtual time passes; without this step there would be nothing
    // to read, and the line would not have been seen working.
    clock.advance(300ms);
    QVERIFY(!port.readAvailable().empty());
    meter.unplug();
    // Reading from the unplugged line gives nothing. This read and the lost write that follows
    // must together leave a single "line lost" note.
    QVERIFY(port.readAvailable().empty());
    port.write(Bytes{'A'}); // lost on an unplugged line
    meter.plugIn();
    clock.advance(300ms);
    QVERIFY(!port.readAvailable().empty());
    const auto read =
        linelog::parse(ring.text("Tintrix", "7.0", "Simulator", port.startedWallMs()));
    QVERIFY2(read.ok, read.error.c_str());
    std::vector<std::string> notes;
    for (const auto &e : read.log.entries)
        if (e.kind == Kind::Note)
            notes.push_back(e.note);
    // The exact list shows that each change of state is noted once and in order. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(notes, (std::vector<std::string>{"opened Simulator", "line lost", "line back"}));
}

// Runs with a QCoreApplication and so without a display, which is enough because no widget is used
// here.
QTEST_GUILESS_MAIN(LineLogTest)
#include "tst_linelog.moc"
