// tintrix-cli's commands against the simulated meter in virtual time: what each
// prints of the display, of live readings (stamped when their 'G' went out), of
// the memory and of the settings, and how each ends when the meter falls silent,
// the line goes, the reader of its output leaves or Ctrl+C comes.
#include "clisession.h"
#include "meterbytes.h"
#include "simulatedmeter.h"
#include "standardjudge.h"
#include "virtualclock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

// Runs CliSession's commands with no device and no real waiting. Each test makes a Run, which
// wires a simulated meter, a virtual clock and a watching port to one session, then prepares the
// meter and schedules any interruption or failure before it calls the command, since the command
// does not return until it is over. Afterwards it compares the exit code, the text gathered in out
// and err, the letters the meter received and the virtual time that passed. blockOf and valueOf
// are a pair: one makes the bytes a meter sends, the other the text expected for them.
Q_DECLARE_METATYPE(ExitCode)
Q_DECLARE_METATYPE(sim::DisplayState)

namespace {

// The simulated meter's line, noting the calendar time of each 'G'.
struct WatchedPort : BytePort {
    // Holds references, so the meter and the clock must outlive the port.
    WatchedPort(SimulatedMeter &m, VirtualClock &c) : meter(m), clock(c) {}
    bool open(std::string *error) override { return meter.open(error); }
    void write(const Bytes &bytes) override
    {
        // One time is noted for each write that contains a 'G', however many it holds. This
        // happens before the bytes reach the meter, so a hook in onG can still change how the
        // meter takes this very 'G'.
        if (std::find(bytes.begin(), bytes.end(), 'G') != bytes.end()) {
            // Noted before onG runs, so a hook that looks at gTimes.size() finds the current 'G'
            // already counted: 1 at the first, 2 at the second.
            gTimes.push_back(clock.wallTime());
            if (onG)
                onG();
        }
        meter.write(bytes);
    }
    Bytes readAvailable() override { return meter.readAvailable(); }
    void clearInput() override { meter.clearInput(); }
    std::optional<std::size_t> available() override { return meter.available(); }
    bool isConnected() const override { return meter.isConnected(); }
    std::string name() const override { return meter.name(); }

    SimulatedMeter &meter;
    VirtualClock &clock;
    std::vector<std::chrono::system_clock::time_point> gTimes;
    // Empty unless a test sets it; write() checks for that before calling it.
    std::function<void()> onG;
};

// One session with all it needs. The order of the members matters: the clock is built on the meter
// and the port on both, and the session, declared last, is destroyed first, while the things it
// refers to still exist. The callbacks capture this, so a Run must stay where it was made.
struct Run {
    SimulatedMeter meter;
    VirtualClock clock{meter};
    WatchedPort port{meter, clock};
    std::string out, err;
    int linesTaken = -1; // the output takes this many writes, then is closed; -1: all
    std::unique_ptr<CliSession> session;

    explicit Run(OutputFormat format = OutputFormat::Text, const StandardJudge *judge = nullptr,
                 std::chrono::milliseconds timeout = 10s)
    {
        // 2026-12-18 09:05:00 local time.
        clock.setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(
            QDateTime(QDate(2026, 12, 18), QTime(9, 5)).toMSecsSinceEpoch())));
        port.open(nullptr);
        CliSession::Io io;
        // Returning false tells the session that its output is closed, and the refused text is not
        // kept. With linesTaken at 1 the first write is stored and brings the count to 0, and the
        // second is refused. At -1 neither test applies and everything is taken.
        io.out = [this](std::string_view text) {
            if (linesTaken == 0)
                return false;
            if (linesTaken > 0)
                --linesTaken;
            out += text;
            return true;
        };
        // Messages arrive without a line end, so one is added here to keep them apart in err.
        io.err = [this](std::string_view text) {
            err += text;
            err += '\n';
        };
        CliSession::Settings settings;
        settings.format = format;
        settings.timeout = timeout;
        settings.judge = judge;
        session = std::make_unique<CliSession>(port, clock, io, settings,
                                               [this] { clock.setStopping(true); });
    }
    // Counts a byte in everything the meter has received since the Run was made, so 0 shows that
    // the command was never sent.
    int lettersSent(char letter) const
    {
        const Bytes &w = meter.written();
        return int(std::count(w.begin(), w.end(), std::uint8_t(letter)));
    }
    QStringList lines() const
    {
        // The final line end adds no empty entry, and blank lines are dropped. A '\r' stays on its
        // line, which is why the CSV header is compared with one.
        return QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    }
    QJsonObject json(int line) const
    {
        // A line that does not exist gives an empty object, so a missing reading fails the
        // comparison rather than crashing the test. Numbers become doubles here, so exact digits
        // and a negative zero have to be looked for in out itself.
        return QJsonDocument::fromJson(lines().value(line).toUtf8()).object();
    }
};

// Local time in whole seconds, such as "2026-12-18T09:05:00"; the milliseconds are dropped, as
// they are in the printed stamps.
QString localIso(std::chrono::system_clock::time_point t)
{
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count())
        .toString(Qt::ISODate);
}

// A block with distinct values, a negative zero and no RGB.
Bytes blockOf(int base)
{
    sim::MeasurementBlockBuilder block;
    // Every value differs from its neighbours, and each third one is negative: blockOf(41000) has
    // 41.001, 41.002 and -41.003. A mixed-up column or a lost sign therefore shows.
    for (int i = 1; i <= 27; ++i)
        block.value(i, base + i, i % 3 == 0);
    // Must follow the loop, which has already given this value a magnitude of base + 5.
    block.value(value::A, 0, true).rgbUnavailable(true).diffValid(true);
    return block.bytes();
}

// Value i of blockOf(base), as the meter sent it.
QString valueOf(int base, int i)
{
    // Has to match the value blockOf sets after its loop, whatever the base.
    if (i == value::A)
        return "-0.000";
    // For base 7000 and i = 9, m is 7009: 7 whole, 9 padded to "009", and a minus since 9 is
    // divisible by 3, giving "-7.009". The RGB values blockOf leaves out are not handled here, so
    // the tests must not ask for them.
    const int m = base + i;
    return QString("%1%2.%3")
        .arg(i % 3 == 0 ? "-" : "")
        .arg(m / 1000)
        .arg(m % 1000, 3, 10, QChar('0'));
}

Standard standardAt(Thousandths L, Thousandths a, Thousandths b)
{
    Standard s;
    s.name = "Brick red";
    s.revision = 2;
    s.L = L;
    s.a = a;
    s.b = b;
    ToleranceRule rule;
    rule.quantity = Quantity::DeltaEab;
    rule.upper = 1000;
    s.rules = {rule};
    return s;
}

} // namespace

// QTest runs each slot once for every row that the slot of the same name ending in _data supplies,
// or once if there is none.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void displayAsThePanelShowsIt_data();
    void displayAsThePanelShowsIt();
    void displayFollowsUntilCtrlC();
    void measureTakesReadingsAsLiveLogging();
    void measureStopsAfterTheReadingInProgress_data();
    void measureStopsAfterTheReadingInProgress();
    void measureJudgesAgainstAStandard();
    void downloadPrintsTheMemory_data();
    void downloadPrintsTheMemory();
    void downloadThatDoesNotEndWhole_data();
    void downloadThatDoesNotEndWhole();
    void settingsAsTheWindowAndExact();
    void silentMeter_data();
    void silentMeter();
    void lineGone_data();
    void lineGone();
    void closedOutputEndsCleanly();
};

void CliTest::displayAsThePanelShowsIt_data()
{
    QTest::addColumn<sim::DisplayState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    using D = sim::DisplayState;
    D lab;
    // The digits and the decimals are set apart: 5234 with two decimals reads 52.34, 1230 with
    // three and a minus reads -1.230, and 450 with two reads 04.50, where the leading zero must
    // survive.
    lab.readoutRaw(D::Upper, 5234, sim::decimals::kTwo, false)
        .readoutRaw(D::Middle, 1230, sim::decimals::kThree, true)
        .readoutRaw(D::Lower, 450, sim::decimals::kTwo, false);
    lab.mode = sim::bits::kPassOn;
    lab.memory = sim::bits::kMaxOn;
    lab.mrNumber = 7;
    QTest::newRow("L*a*b*, PASS, MAX") << lab
                                       << "L*       52.34\na*      -1.230\nb*       04.50\n"
                                          "PASS  MAX  M 07\n"
                                       << QStringList{"PASS", "MAX", "M 07"};
    // Starts from lab, so the digits stay the same and the row tests the labels and words alone.
    // Clearing mode and memory takes away PASS and MAX but leaves M 07.
    D xyz = lab;
    xyz.view = sim::bits::kViewXYZ;
    xyz.mode = 0;
    xyz.memory = 0;
    QTest::newRow("XYZ") << xyz << "X        52.34\nY       -1.230\nZ        04.50\nM 07\n"
                         << QStringList{"M 07"};
    // With the target on, the expected words name T 3 and no longer M 07, although mrNumber is
    // still 7 in the copy.
    D diff = lab;
    diff.view = sim::bits::kViewLab | sim::bits::kDiffMode | sim::bits::kTolJudge;
    diff.mode = sim::bits::kTargetOn;
    diff.memory = 0;
    diff.judgement = sim::bits::kUpFail;
    diff.tNumber = 3;
    // The literals are split after \x94 because a hexadecimal escape takes in every hex digit that
    // follows: "a" and "b" would become part of it. "L" is no hex digit, so it needs no split.
    QTest::newRow("differences against target 3, failing") << diff
                                                           << "\xCE\x94L*      52.34\n\xCE\x94"
                                                              "a*     -1.230\n\xCE\x94"
                                                              "b*      04.50\n"
                                                              "FAIL  T 3  TOL\n"
                                                           << QStringList{"FAIL", "T 3", "TOL"};
    QTest::newRow("the meter's set-up mode") << D::setMode() << "SET\n" << QStringList{"SET"};
    QTest::newRow("an error") << D::error()
                              << "L*         Err\na*         Err\nb*         Err\nM 00\n"
                              << QStringList{"M 00"};
    QTest::newRow("no data") << D::noData()
                             << "L*        ----\na*        ----\nb*        ----\nM 00\n"
                             << QStringList{"M 00"};
}

void CliTest::displayAsThePanelShowsIt()
{
    QFETCH(sim::DisplayState, state);
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    {
        Run run;
        run.meter.setDisplay(state);
        QCOMPARE(run.session->display(false), ExitCode::Done);
        QCOMPARE(QString::fromStdString(run.out), text);
        // Nothing sent but the poll's keep-alive.
        QCOMPARE(run.meter.written(), Bytes{'M'});
    }
    // A second Run, so that out and the meter's written bytes start empty for the other format.
    Run run(OutputFormat::Json);
    run.meter.setDisplay(state);
    QCOMPARE(run.session->display(false), ExitCode::Done);
    QCOMPARE(run.lines().size(), 1);
    const QJsonObject o = run.json(0);
    QStringList said;
    for (const QJsonValue &w : o.value("words").toArray())
        said << w.toString();
    QCOMPARE(said, words);
    // Set must be true in the set-up row and false in every other.
    QCOMPARE(o.value("set").toBool(), words == QStringList{"SET"});
    // Cut to the minute, because some virtual seconds may pass before the frame is printed.
    QCOMPARE(o.value("time").toString().left(16), QStringLiteral("2026-12-18T09:05"));
    if (!o.value("set").toBool())
        QCOMPARE(o.value("readouts").toArray().size(), 3);
}

void CliTest::displayFollowsUntilCtrlC()
{
    Run run(OutputFormat::Csv);
    run.meter.setLively(true);
    // Scheduled beforehand, because display(true) runs until something interrupts it. It then
    // returns Done though Interrupted was passed in: Ctrl+C is the normal way to end following.
    run.clock.at(3s, [&] { run.session->interrupt(ExitCode::Interrupted); });
    QCOMPARE(run.session->display(true), ExitCode::Done);
    const QStringList lines = run.lines();
    QCOMPARE(lines.first(), QStringLiteral("Time,Upper quantity,Upper,Middle quantity,Middle,"
                                           "Lower quantity,Lower,Words\r"));
    // A frame every tick of 150 ms, for 3 s.
    QVERIFY2(lines.size() >= 15 && lines.size() <= 22, qPrintable(QString::number(lines.size())));
    // The command must end within 200 ms of the interruption at 3 s.
    QVERIFY(run.clock.now() < 3200ms);
}

void CliTest::measureTakesReadingsAsLiveLogging()
{
    Run run(OutputFormat::Json);
    run.meter.queueMeasurement(blockOf(41000));
    run.meter.queueMeasurement(blockOf(7000));
    QCOMPARE(run.session->measure(2), ExitCode::Done);
    // Two readings, two 'G's: none after the last.
    QCOMPARE(run.lettersSent('G'), 2);
    QCOMPARE(run.port.gTimes.size(), std::size_t(2));
    QCOMPARE(run.lines().size(), 2);
    for (int n = 0; n < 2; ++n) {
        const QJsonObject o = run.json(n);
        QCOMPARE(o.value("reading").toInt(), n + 1);
        // Each stamp is compared with the time of its own 'G', so a stamp taken when the reply
        // arrived, or the stamp of the other reading, would not match.
        QCOMPARE(o.value("time").toString(), localIso(run.port.gTimes[std::size_t(n)]));
        const int base = n == 0 ? 41000 : 7000;
        // A choice that takes in plain values, the negative zero (5) and negative values (9 and
        // 27), looked for as text because parsing would lose the trailing digits.
        for (int i : {1, 4, 5, 9, 14, 27})
            QVERIFY(run.out.find(valueOf(base, i).toStdString()) != std::string::npos);
        // isNull() is false for a key that is missing, so this also checks that Rs is written, as
        // null, when the block has no RGB.
        QVERIFY(o.value("Rs").isNull());
        QCOMPARE(o.value("L").toDouble(), (base + 4) / 1000.0);
        // Z is value 3, one of the negative ones: -41.003 for the first block and -7.003 for the
        // second.
        QCOMPARE(o.value("Z").toDouble(), -(base + 3) / 1000.0);
    }
    // The exact text, a negative zero included.
    QVERIFY(run.out.find("\"X\":41.001,\"Y\":41.002,\"Z\":-41.003,\"L\":41.004,\"a\":-0.000,") !=
            std::string::npos);

    Run text;
    text.meter.queueMeasurement(blockOf(41000));
    QCOMPARE(text.session->measure(1), ExitCode::Done);
    const QStringList lines = text.lines();
    QCOMPARE(lines.size(), 2);
    // The time column is 19 wide, the length of "2026-12-18 09:05:00", and each value column 10,
    // with headings and values aligned to the right.
    QVERIFY(lines[0].startsWith("               Time         X         Y"));
    QVERIFY(lines[1].startsWith(localIso(text.port.gTimes[0]).replace('T', ' ') +
                                "    41.001    41.002   -41.003    41.004    -0.000"));
    QVERIFY(!lines[1].endsWith(' '));
}

void CliTest::measureStopsAfterTheReadingInProgress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("ctrlCs");
    QTest::addColumn<ExitCode>("code");
    QTest::addColumn<int>("readings");
    // The reading whose 'G' is already out is finished and printed, so two come out. Five were
    // asked for, so stopping early counts as Interrupted.
    QTest::newRow("five asked, Ctrl+C after the second 'G'")
        << 5 << 1 << ExitCode::Interrupted << 2;
    // A count of 0 sets no end, so here Ctrl+C is the expected way to stop and the code is Done.
    QTest::newRow("until Ctrl+C") << 0 << 1 << ExitCode::Done << 2;
    // The second Ctrl+C gives up the reading in progress, which leaves the first reading alone in
    // the output.
    QTest::newRow("Ctrl+C twice: at once") << 5 << 2 << ExitCode::Interrupted << 1;
}

void CliTest::measureStopsAfterTheReadingInProgress()
{
    QFETCH(int, count);
    QFETCH(int, ctrlCs);
    QFETCH(ExitCode, code);
    QFETCH(int, readings);
    Run run(OutputFormat::Csv);
    // Acts on the second 'G' and schedules the interruptions 500 ms later, while that reading is
    // still under way. For two, both fall on the same instant.
    run.port.onG = [&] {
        if (run.port.gTimes.size() == 2)
            for (int i = 0; i < ctrlCs; ++i)
                run.clock.at(run.clock.now() + 500ms,
                             [&] { run.session->interrupt(ExitCode::Interrupted); });
    };
    QCOMPARE(run.session->measure(count), code);
    QCOMPARE(run.lettersSent('G'), 2);
    // The 1 is the CSV header.
    QCOMPARE(run.lines().size(), 1 + readings);
    // Less than the Run's default timeout of 10 s, so the timeout cannot be what ended the
    // command.
    QVERIFY(run.clock.now() < 10s);
}

void CliTest::measureJudgesAgainstAStandard()
{
    // The first reading lies on the target, the second 2 away in L*.
    const StandardJudge judge(standardAt(50000, 40000, 30000));
    Run run(OutputFormat::Json, &judge);
    run.meter.queueMeasurement(sim::MeasurementBlockBuilder()
                                   .value(value::L, 50000)
                                   .value(value::A, 40000)
                                   .value(value::B, 30000));
    // Differs from the target in L* alone, so ΔE*ab is the root of 2² + 0² + 0², exactly 2.000,
    // against a limit of 1.000.
    run.meter.queueMeasurement(sim::MeasurementBlockBuilder()
                                   .value(value::L, 52000)
                                   .value(value::A, 40000)
                                   .value(value::B, 30000));
    // Both readings were taken, yet one failure among them is enough for NotPassed.
    QCOMPARE(run.session->measure(2), ExitCode::NotPassed);
    QCOMPARE(run.json(0).value("verdict").toString(), QStringLiteral("pass"));
    QVERIFY(run.json(0).value("decided_by").isNull());
    QCOMPARE(run.json(1).value("verdict").toString(), QStringLiteral("fail"));
    QCOMPARE(run.json(1).value("standard").toString(), QStringLiteral("Brick red"));
    QCOMPARE(run.json(1).value("revision").toInt(), 2);
    // Reads "ΔE*ab ≤ 1.000 was 2.000". The literal is split because "E" is a hex digit and would
    // be drawn into the escape before it.
    QCOMPARE(run.json(1).value("decided_by").toString(),
             QString::fromUtf8("\xCE\x94"
                               "E*ab \xE2\x89\xA4 1.000 was 2.000"));
    // The summary goes to err, so the JSON in out stays one object to a line.
    QVERIFY2(run.err.find("1 of 2 readings did not pass Brick red (revision 2).") !=
                 std::string::npos,
             run.err.c_str());
}

void CliTest::downloadPrintsTheMemory_data()
{
    QTest::addColumn<int>("records");
    // Carried as an int, so OutputFormat needs no metatype declaration.
    QTest::addColumn<int>("format");
    QTest::newRow("three, JSON") << 3 << int(OutputFormat::Json);
    QTest::newRow("three, CSV") << 3 << int(OutputFormat::Csv);
    QTest::newRow("three, CGATS") << 3 << int(OutputFormat::Cgats);
    QTest::newRow("empty memory, text") << 0 << int(OutputFormat::Text);
}

void CliTest::downloadPrintsTheMemory()
{
    QFETCH(int, records);
    QFETCH(int, format);
    Run run{OutputFormat(format)};
    std::vector<Bytes> stored;
    // Record r + 1 is built on 1000 * (r + 1), so the whole part of each magnitude tells which
    // record it came from: 2.001 belongs to the second.
    for (int r = 0; r < records; ++r)
        stored.push_back(blockOf(1000 * (r + 1)));
    run.meter.setRecords(stored);
    QCOMPARE(run.session->download(), ExitCode::Done);
    // With an empty memory the command ends well without ever asking for the records.
    QCOMPARE(run.lettersSent('N'), records > 0 ? 1 : 0);
    const QStringList lines = run.lines();
    switch (OutputFormat(format)) {
    case OutputFormat::Json:
        QCOMPARE(lines.size(), records);
        for (int r = 0; r < records; ++r) {
            QCOMPARE(run.json(r).value("record").toInt(), r + 1);
            // DBs is value 27, the last in the block and a negative one: -1.027 in the first
            // record. It shows that the record was read to its end.
            QCOMPARE(run.json(r).value("DBs").toDouble(), -(1000 * (r + 1) + 27) / 1000.0);
        }
        break;
    case OutputFormat::Csv:
        QCOMPARE(lines.size(), 1 + records);
        QVERIFY(lines[0].startsWith("No.s,X,Y,Z,"));
        QVERIFY(lines[3].startsWith("3,3.001,3.002,-3.003,3.004,-0.000,"));
        break;
    case OutputFormat::Cgats:
        QCOMPARE(lines.first(), QStringLiteral("CGATS.17"));
        QVERIFY(lines.contains("NUMBER_OF_SETS 3"));
        // The leading line end ties the match to the start of a row, so the 2 is the record's
        // number and not the tail of some other value.
        QVERIFY(run.out.find("\n2 2.001 2.002 -2.003 2.004 -0.000 ") != std::string::npos);
        QCOMPARE(lines.last(), QStringLiteral("END_DATA"));
        break;
    case OutputFormat::Text:
        // The column header alone goes to out; that the memory is empty is told in err.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(" No.         X"));
        QVERIFY(run.err.find("No Data in Memory") != std::string::npos);
        break;
    }
}

void CliTest::downloadThatDoesNotEndWhole_data()
{
    QTest::addColumn<int>("how"); // 0: cut short, 1: Ctrl+C, 2: SIGTERM
    QTest::addColumn<ExitCode>("code");
    QTest::addColumn<QString>("told");
    QTest::newRow("the reply breaks off")
        << 0 << ExitCode::LineLost << "stopped short: 5 of the 12";
    QTest::newRow("Ctrl+C") << 1 << ExitCode::Interrupted << "nothing was written";
    QTest::newRow("SIGTERM") << 2 << ExitCode::Terminated << "nothing was written";
}

void CliTest::downloadThatDoesNotEndWhole()
{
    QFETCH(int, how);
    QFETCH(ExitCode, code);
    QFETCH(QString, told);
    Run run(OutputFormat::Json);
    run.meter.setPlausibleRecords(12);
    // 1 + 5 * 87 + 40 is 476 bytes, which ends inside the sixth of the 12 records. Five are whole,
    // as the expected message says.
    if (how == 0)
        run.meter.cutNextReply(1 + 5 * 87 + 40, 'N');
    else
        run.clock.at(500ms, [&] {
            run.session->interrupt(how == 1 ? ExitCode::Interrupted : ExitCode::Terminated);
        });
    bool written = false;
    // The callback stands in for the writing of a file. It must not be called for a partial
    // download, and if it were, its Done would not match the expected code either.
    QCOMPARE(run.session->download([&](const MemoryDownload &) {
        written = true;
        return ExitCode::Done;
    }),
             code);
    QVERIFY(!written);
    // The five records that did arrive are not printed: a download comes out whole or not at all.
    QVERIFY(run.out.empty());
    QVERIFY2(QString::fromStdString(run.err).contains(told), run.err.c_str());
}

void CliTest::settingsAsTheWindowAndExact()
{
    sim::MeterSettingsScript script;
    script.settingNumber = 4;
    // Magnitudes in thousandths; the signs come from signFlags. b is 0 with its negative flag set,
    // to see what each format makes of a negative zero.
    script.targets = {52345, 1250, 0, 20144, 492, 345};
    script.signFlags = sim::MeterSettingsScript::kANegative | sim::MeterSettingsScript::kBNegative;
    script.tolerances = {1500, 1500, 1000, 1000, 1000, 1000, 2000};
    script.warningLevel = 80;
    {
        Run run;
        run.meter.setSettings(script);
        QCOMPARE(run.session->settings(), ExitCode::Done);
        // The window's short form: 52.345 appears as 52.34, a tolerance of 1.000 as 1, and the
        // negative zero as "-0".
        QCOMPARE(QString::fromStdString(run.out), QStringLiteral("Target            Tolerance\n"
                                                                 "No.   4           L*+   1.5\n"
                                                                 "L     52.34       L*-   1.5\n"
                                                                 "a     -1.25       a*+   1\n"
                                                                 "b     -0          a*-   1\n"
                                                                 "Y     20.14       b*+   1\n"
                                                                 "x     0.492       b*-   1\n"
                                                                 "y     0.345       Eab   2\n"
                                                                 "                  Warn  80%\n"));
    }
    Run run(OutputFormat::Json);
    run.meter.setSettings(script);
    QCOMPARE(run.session->settings(), ExitCode::Done);
    // The exact form keeps all three decimals, 52.345 and 1.000, and writes the negative zero of b
    // as 0.000 without a sign. It is compared as text, since parsing would hide the decimals.
    QCOMPARE(QString::fromStdString(run.out),
             QStringLiteral("{\"number\":4,\"target\":{\"L\":52.345,\"a\":-1.250,\"b\":0.000,"
                            "\"Y\":20.144,\"x\":0.492,\"y\":0.345},\"tolerance\":{\"L*+\":1.500,"
                            "\"L*-\":1.500,\"a*+\":1.000,\"a*-\":1.000,\"b*+\":1.000,\"b*-\":1.000,"
                            "\"Eab\":2.000},\"warning_percent\":80}\n"));
}

void CliTest::silentMeter_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("display") << int(CliCommand::Display);
    QTest::newRow("measure") << int(CliCommand::Measure);
    QTest::newRow("download") << int(CliCommand::Download);
    QTest::newRow("settings") << int(CliCommand::Settings);
}

void CliTest::silentMeter()
{
    QFETCH(int, command);
    // A timeout of 3 s in place of the default 10, which the message checked below must name.
    Run run(OutputFormat::Text, nullptr, 3s);
    run.meter.setSilent(true);
    ExitCode code = ExitCode::Done;
    switch (CliCommand(command)) {
    case CliCommand::Display:
        code = run.session->display(false);
        break;
    case CliCommand::Measure:
        code = run.session->measure(1);
        break;
    case CliCommand::Download:
        code = run.session->download();
        break;
    default:
        code = run.session->settings();
        break;
    }
    QCOMPARE(code, ExitCode::MeterSilent);
    // Given up after the timeout, not before and not much later.
    QVERIFY(run.clock.now() >= 3s && run.clock.now() < 3300ms);
    QVERIFY2(run.err.find("The meter does not answer. No display frame came for 3 seconds.") !=
                 std::string::npos,
             run.err.c_str());
    // Each command waits for a display frame before it sends its own letter, so a silent meter
    // receives none of them.
    QCOMPARE(run.lettersSent('G') + run.lettersSent('N') + run.lettersSent('E'), 0);

    // Silent once logging has begun: its handshake gets no reply.
    if (CliCommand(command) == CliCommand::Measure) {
        Run later(OutputFormat::Json, nullptr, 3s);
        // The hook runs before the first 'G' is passed on, so the meter is already silent when it
        // arrives. The session must give up without sending a second one.
        later.port.onG = [&] {
            if (later.port.gTimes.size() == 1)
                later.meter.setSilent(true);
        };
        QCOMPARE(later.session->measure(3), ExitCode::MeterSilent);
        QCOMPARE(later.lettersSent('G'), 1);
    }
}

void CliTest::lineGone_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("display followed") << int(CliCommand::Display);
    QTest::newRow("measure") << int(CliCommand::Measure);
    QTest::newRow("download") << int(CliCommand::Download);
}

void CliTest::lineGone()
{
    QFETCH(int, command);
    Run run(OutputFormat::Json);
    // Enough records that the download is still running when the line goes at 4 s; a short one
    // would end with Done first.
    run.meter.setPlausibleRecords(255);
    run.meter.at(std::chrono::microseconds(4'000'000), [](SimulatedMeter &m) { m.unplug(); });
    ExitCode code = ExitCode::Done;
    switch (CliCommand(command)) {
    case CliCommand::Display:
        // display(true) and measure(0) have no end of their own, so losing the line is what stops
        // them.
        code = run.session->display(true);
        break;
    case CliCommand::Measure:
        code = run.session->measure(0);
        break;
    default:
        code = run.session->download();
        break;
    }
    QCOMPARE(code, ExitCode::LineLost);
    // At once, or after logging's step (its 2.5 s pause is never cut short).
    QVERIFY(run.clock.now() < (CliCommand(command) == CliCommand::Measure ? 6500ms : 4500ms));
    QVERIFY2(run.err.find("lost") != std::string::npos, run.err.c_str());
    // Checked for the download alone, because the other two commands may have printed before the
    // line went.
    if (CliCommand(command) == CliCommand::Download)
        QVERIFY(run.out.empty());
}

void CliTest::closedOutputEndsCleanly()
{
    Run run(OutputFormat::Json);
    // JSON has no header, so the one write that is accepted is the first reading.
    run.linesTaken = 1;
    QCOMPARE(run.session->measure(0), ExitCode::OutputClosed);
    // The reading that could not be printed was the last: no 'G' after it.
    QCOMPARE(run.lettersSent('G'), 2);
    QCOMPARE(run.lines().size(), 1);
}

// Makes a QCoreApplication rather than a GUI one, so the tests run without a display.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
