// tintrix-cli end to end: the program itself against meter-sim on a
// pseudo-terminal at 19200 baud. Each command prints exactly what meter-sim sent
// (decoded here from the bytes it logged, or from its own model), in each format;
// each exit code comes from a real cause; Ctrl+C, SIGTERM and a second program on
// the port end as promised; the line log holds every byte that went over the line.
// (Cases that need another user or a Tintrix window are in e2e_cli.sh.)
#include "controlline.h"
#include "datafile.h"
#include "displayframe.h"
#include "linelog.h"
#include "localstore.h"
#include "memorydownload.h"
#include "meterbytes.h"
#include "metersimprocess.h"
#include "panelview.h"
#include "readingtable.h"
#include "settingsexchange.h"
#include "simulatedmeter.h"
#include "statusdecoding.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Runs the built command-line program as a child process against a simulator process and compares
// its output, exit code and files with an independent account of the same data. Each test starts a
// simulator on its own link, scripts it with control lines and passes that link as the port. The
// runner keeps the event loop turning while the program works, so the simulator's log is collected
// meanwhile, and hands back exit code and both output streams. A code of -1 stands for a run that
// crashed or had to be killed. Time here is real, so tests wait for a logged letter or a short
// pause before they act.
struct Result {
    int code = -1;
    QByteArray out, err;
};

// tintrix-cli with these arguments (and these variables set), to its end.
Result runCli(const QStringList &arguments, const QStringList &environment = {},
              int timeoutMs = 60000)
{
    // The child inherits this process's environment, and the given variables are laid over it.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the first '=' splits name from value: "A=b=c" sets A to "b=c".
    for (const QString &variable : environment)
        env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TINTRIX_CLI_PATH), arguments);
    Result r;
    // The event loop runs meanwhile: meter-sim's lines are read as they come.
    if (!QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, timeoutMs)) {
        // A run past its time limit is killed, which makes the exit status a crash and the code
        // below -1.
        cli.kill();
        cli.waitForFinished();
    }
    // And the last of them, printed as the program ended.
    QTest::qWait(200);
    // Dying from a signal is kept apart from an exit code the program chose itself, so an expected
    // code cannot be met by a crash.
    r.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    r.out = cli.readAllStandardOutput();
    r.err = cli.readAllStandardError();
    return r;
}

// meter-sim on a link of its own.
struct Meter {
    // The order of these members matters: the link's path is made from the folder and the
    // simulator is given the link. Destruction runs the other way, so the simulator goes before
    // its folder is deleted.
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("meter"));
    MeterSim sim;
    // The sent bytes are logged for each simulator, because several tests take their expected
    // values from them. A test's own options come after the fixed ones.
    explicit Meter(const QStringList &options = {})
        : sim(link, QStringList{"--no-lively", "--log-sent"} + options)
    {
    }
    // The port goes in front of the command, where other general options such as --trace may
    // follow it.
    QStringList with(const QStringList &arguments) const
    {
        return QStringList{"--port", link} + arguments;
    }
};

// Works in integers, so no rounding of a double can slip into the expected text. The sign comes
// from the flag alone, since an integer has no negative zero: (-4028, true) gives "-4.028", (5,
// false) gives "0.005" and (0, true) gives "-0.000".
QString exact(std::int64_t thousandths, bool negative)
{
    return QStringLiteral("%1%2.%3")
        .arg(negative ? "-" : "")
        .arg(std::abs(thousandths) / 1000)
        .arg(std::abs(thousandths) % 1000, 3, 10, QChar('0'));
}

// The memory reply in what meter-sim sent: the handshake's reply 02 FF n FF 03,
// then 02, n records of 87 bytes, 03.
std::optional<std::vector<Reading>> memoryIn(const QByteArray &sent)
{
    // The search runs backwards, so after several downloads the latest reply is found. Input
    // shorter than the five bytes of the handshake's reply skips the loop and yields nothing.
    for (qsizetype at = sent.size() - 5; at >= 0; --at) {
        if (sent[at] != 0x02 || uchar(sent[at + 1]) != 0xFF || uchar(sent[at + 3]) != 0xFF ||
            sent[at + 4] != 0x03)
            continue;
        const int n = uchar(sent[at + 2]);
        const qsizetype reply = at + 5;
        // Two framing bytes plus 87 for each record: 40 records make 3482 bytes.
        const qsizetype length = qsizetype(memoryReplyLength(n));
        // The five-byte pattern may also turn up by chance in other data, so the reply must fit
        // and carry its own first and last byte. The length is tested before those bytes are read,
        // which keeps the indexes inside the array.
        if (n == 0 || reply + length > sent.size() || sent[reply] != 0x02 ||
            sent[reply + length - 1] != 0x03)
            continue;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(sent.constData() + reply);
        return memoryReadings(std::span(bytes, std::size_t(length)), n);
    }
    return std::nullopt;
}

QJsonObject jsonLine(const QByteArray &out, int line)
{
    // A line that is not there gives an empty text and so an empty object. A missing line then
    // fails the caller's comparison instead of reading out of range.
    return QJsonDocument::fromJson(out.split('\n').value(line)).object();
}

// The names of the lists' value columns, 1 to 27.
QString valueName(int i)
{
    // Index 0 of the headers is not a value column, so value numbers 1 to 27 serve as indexes
    // unchanged.
    return QString::fromLatin1(gridHeaders(ListKind::List)[std::size_t(i)]);
}

// The 27 values of a "measurement" control line and its text.
struct Measurement {
    // In thousandths, value number i at index i - 1.
    std::array<int, 27> values{};
    QByteArray line;
};
// Each value has a magnitude of its own, so two swapped columns cannot go unnoticed. Every fourth
// is negative: number 1 is 1007, number 4 is -4028 and number 27 is 27189, which prints as 27.189.
Measurement scriptedMeasurement()
{
    Measurement m;
    m.line = "measurement";
    for (int i = 1; i <= 27; ++i) {
        m.values[std::size_t(i - 1)] = (i % 4 == 0 ? -1 : 1) * (1000 * i + 7 * i);
        // Value 5 goes out as "-0" to show that the sign of a zero survives the whole way to the
        // output.
        m.line +=
            ' ' + (i == 5 ? QByteArray("-0") : QByteArray::number(m.values[std::size_t(i - 1)]));
    }
    // The array cannot hold the minus of that zero; whoever builds the expected text has to add it
    // for value 5.
    m.values[4] = 0;
    return m;
}

} // namespace

class EndToEndCliTest : public QObject {
    Q_OBJECT
private slots:
    void linksNoWindowLibrary();
    void displayShowsWhatTheMeterShows();
    void measureGivesTheMetersValues_data();
    void measureGivesTheMetersValues();
    void downloadWritesEachFormat();
    void settingsAsTheMeterKeepsThem();
    void exitCodesFromRealCauses_data();
    void exitCodesFromRealCauses();
    void ctrlCInTheMiddleOfADownload_data();
    void ctrlCInTheMiddleOfADownload();
    void sigtermStopsAfterTheReadingInProgress();
    void secondProgramSaysWhoHoldsThePort();
    void lineLogHoldsEveryByte();
    void recordKeepsEveryReadingOnce();
};

// ldd also lists libraries that are pulled in by other libraries, so an indirect dependency on a
// window library fails the test too.
void EndToEndCliTest::linksNoWindowLibrary()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TINTRIX_CLI_PATH)});
    QVERIFY(ldd.waitForFinished(10000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    // These two must be found first: an empty listing would otherwise pass the checks for absent
    // names below.
    QVERIFY(libraries.contains("libQt6Core.so"));
    QVERIFY(libraries.contains("libQt6SerialPort.so"));
    for (const char *window :
         {"libQt6Gui", "libQt6Widgets", "libQt6PrintSupport", "libQt6Charts", "libxcb", "libGL"})
        QVERIFY2(!libraries.contains(window), window);
}

void EndToEndCliTest::displayShowsWhatTheMeterShows()
{
    Meter meter;
    QVERIFY(meter.sim.started());
    // One control line goes to both the simulator process and a model in this process, so the
    // expected readouts need no fixed text.
    const QByteArray show = "show 52.34 -1.23 4.5";
    meter.sim.send(show);
    // What the panel shows of that display, by the program's own rules.
    SimulatedMeter model;
    // The result is an error text, and empty means the line was accepted.
    QVERIFY(applyControlLine(model, parseControlLine(show.toStdString())).empty());
    const Bytes frame = model.currentFrame();
    MeterState state;
    PanelView view;
    decodeStatus(state.flags, frame);
    renderIndicators(view, state.flags, frame);
    renderReadouts(view, state, frame);
    // The simulator is another process and needs a moment to take the line; an earlier frame would
    // show the old display.
    QTest::qWait(300);

    // The padding is counted from the end of the two-character name: 4 to fill its column and 8
    // for the readout make 12, less the text. A readout of five characters such as 52.34 gets 7
    // spaces.
    const Result text = runCli(meter.with({"display"}));
    QCOMPARE(text.code, 0);
    // Each quantity in six columns, each readout right-aligned in eight.
    QCOMPARE(text.out,
             QByteArray("L*" + QByteArray(12 - int(view.up.text.size()), ' ') +
                        view.up.text.c_str() + "\na*" +
                        QByteArray(12 - int(view.md.text.size()), ' ') + view.md.text.c_str() +
                        "\nb*" + QByteArray(12 - int(view.dn.text.size()), ' ') +
                        view.dn.text.c_str() + "\nM 00\n"));
    QVERIFY(text.err.isEmpty());

    const Result json = runCli(meter.with({"display", "--json"}));
    QCOMPARE(json.code, 0);
    // The frame is one JSON object on the first line, with the readouts in the order the text
    // lists them.
    const QJsonArray readouts = jsonLine(json.out, 0)["readouts"].toArray();
    QCOMPARE(readouts.size(), 3);
    QCOMPARE(readouts[0]["quantity"].toString(), QStringLiteral("L*"));
    QCOMPARE(readouts[1]["text"].toString(), QString::fromStdString(view.md.text));
    QCOMPARE(readouts[2]["text"].toString(), QString::fromStdString(view.dn.text));

    const Result csv = runCli(meter.with({"display", "--csv"}));
    QCOMPARE(csv.code, 0);
    const QList<QByteArray> lines = csv.out.split('\n');
    QCOMPARE(lines.size(), 3); // header, frame, nothing after the last line end
    QVERIFY(lines[1].contains(QByteArray(",L*," + QByteArray(view.up.text.c_str()) + ",a*,")));
}

void EndToEndCliTest::measureGivesTheMetersValues_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("text") << "";
    QTest::newRow("JSON") << "--json";
    QTest::newRow("CSV") << "--csv";
    QTest::newRow("CGATS") << "--cgats";
}

void EndToEndCliTest::measureGivesTheMetersValues()
{
    QFETCH(QString, format);
    Meter meter;
    QVERIFY(meter.sim.started());
    const Measurement m = scriptedMeasurement();
    // The values must be scripted before the program starts, and both measurements then return the
    // same ones, which is why the counts below expect each text twice.
    meter.sim.send(m.line);
    QStringList arguments = {"measure", "--count", "2"};
    if (!format.isEmpty())
        arguments << format;
    const Result r = runCli(meter.with(arguments));
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The meter took two measurements, each after a handshake.
    QCOMPARE(meter.sim.letters(), QByteArray("GG"));
    QStringList values;
    // Value 5 is marked negative by its number, since the stored 0 no longer shows it.
    for (int i = 1; i <= 27; ++i)
        values << exact(m.values[std::size_t(i - 1)], i == 5 || m.values[std::size_t(i - 1)] < 0);
    QCOMPARE(values[4], QStringLiteral("-0.000"));
    const QString out = QString::fromUtf8(r.out);
    // JSON numbers are compared as doubles, where -0.0 equals 0.0. The minus sign therefore gets a
    // separate check on the text after the loop.
    if (format == "--json") {
        for (int line = 0; line < 2; ++line) {
            const QJsonObject o = jsonLine(r.out, line);
            QCOMPARE(o["reading"].toInt(), line + 1);
            QVERIFY(o["time"].toString().startsWith(QDate::currentDate().toString(Qt::ISODate)));
            for (int i = 1; i <= 27; ++i)
                QCOMPARE(o[valueName(i)].toDouble(), values[i - 1].toDouble());
        }
        QVERIFY(out.contains("\"a\":-0.000,"));
    } else if (format == "--cgats") {
        QVERIFY(out.startsWith("CGATS.17\n"));
        QVERIFY(out.contains("NUMBER_OF_SETS 2\n"));
        QVERIFY(out.contains("\"MEASURED_AT\""));
        // All 27 values must stand in one row, in order and with single spaces between them.
        QVERIFY(out.contains(' ' + values.join(' ') + '\n'));
    } else {
        const QString separator = format == "--csv" ? "," : "";
        // The last value, 27.189, is there once for each reading. CSV must then show the whole row
        // between commas, as further columns stand on both sides; plain text must show -4.028 and
        // -0.000 side by side, each right-aligned to nine characters.
        QCOMPARE(out.count(values[26]), 2);
        if (format == "--csv")
            QCOMPARE(out.count("," + values.join(',') + ","), 2);
        else
            QCOMPARE(out.count(values[3].rightJustified(9) + ' ' + values[4].rightJustified(9)), 2);
    }
}

void EndToEndCliTest::downloadWritesEachFormat()
{
    Meter meter({"--records", "40"});
    QVERIFY(meter.sim.started());
    QTemporaryDir dir;

    // Printed as JSON: the records exactly as meter-sim sent them.
    const Result json = runCli(meter.with({"download", "--json"}));
    QCOMPARE(json.code, 0);
    const auto sent = memoryIn(meter.sim.sentBytes());
    QVERIFY(sent);
    QCOMPARE(sent->size(), std::size_t(40));
    for (int r = 0; r < 40; ++r) {
        const QJsonObject o = jsonLine(json.out, r);
        QCOMPARE(o["record"].toInt(), r + 1);
        for (int i = 1; i <= 27; ++i) {
            // A value the record lacks must be null in JSON. A value that is there is compared as
            // text, so its digits and its sign count, not just its size.
            const Reading &reading = (*sent)[std::size_t(r)];
            if (!reading.present(i))
                QVERIFY(o[valueName(i)].isNull());
            else
                QVERIFY2(json.out.split('\n')[r].contains('"' + valueName(i).toLatin1() + "\":" +
                                                          exactValueText(reading, i).c_str()),
                         qPrintable(valueName(i)));
        }
    }

    // Into files, each the way the Data List writes it.
    ReadingTable table(ListKind::DataList);
    // Rows are numbered from 1, as in the output, while the vector counts from 0.
    for (std::size_t r = 0; r < sent->size(); ++r)
        table.appendRowText(gridRowText(std::to_string(r + 1), (*sent)[r]));
    for (const char *name :
         {"memory.tnd", "memory.csv", "memory.json", "memory.cgats", "memory.xlsx"}) {
        const QString file = dir.filePath(name);
        // With --out the data goes to the file alone, and a successful run leaves both output
        // streams empty.
        const Result r = runCli(meter.with({"download", "--out", file}));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.isEmpty() && r.err.isEmpty(), r.err.constData());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (QByteArray(name).endsWith(".tnd")) {
            QCOMPARE(bytes, QByteArray::fromStdString(dataFileText(table)));
        } else if (QByteArray(name).endsWith(".csv")) {
            QVERIFY(bytes.startsWith("\xEF\xBB\xBFNo.s,X,Y,Z,"));
            // One header line and 40 records make 41 line ends.
            QCOMPARE(bytes.count("\r\n"), 41);
            QVERIFY(bytes.contains("\r\n40," + QByteArray(exactValueText(sent->back(), 1).c_str()) +
                                   ","));
        } else if (QByteArray(name).endsWith(".json")) {
            // The JSON file must equal the printed JSON byte for byte, so both ways out have to
            // agree.
            QCOMPARE(bytes, json.out);
        } else if (QByteArray(name).endsWith(".cgats")) {
            QVERIFY(bytes.contains("NUMBER_OF_SETS 40\n"));
            QVERIFY(bytes.contains("DESCRIPTOR \"Readings stored in the meter\""));
        } else {
            // An .xlsx file is a ZIP archive, and those start with "PK". Its content is read back
            // by a separate Python script, so the program's writer is not judged by its own code.
            QVERIFY(bytes.startsWith("PK"));
            QProcess reader;
            reader.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(TINTRIX_SOURCE_DIR "/tests/readxlsx.py"), file});
            QVERIFY(reader.waitForFinished(60000));
            QCOMPARE(reader.exitCode(), 0);
            const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                        .object()["sheets"]
                                        .toArray()[0]
                                        .toObject()["rows"]
                                        .toArray();
            QCOMPARE(rows.size(), 41);
            // Row 0 holds the headers, so row 40 is the last record. Cell 4 is L, after the
            // number, X, Y and Z.
            QCOMPARE(rows[40].toArray()[4].toObject()["value"].toString().toDouble(),
                     sent->back().number(value::L));
        }
    }
    // Nothing else was left in the folder: no file half-written beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 5);
}

void EndToEndCliTest::settingsAsTheMeterKeepsThem()
{
    Meter meter;
    QVERIFY(meter.sim.started());
    MeterSettings expected;
    // Expected values come from a freshly built model, sent through the frame format and decoded
    // again. This holds only while the simulator process starts with the same settings as the
    // model.
    const SimulatedMeter model;
    decodeTargetFrame(sim::targetFrame(model.settings()), expected);
    decodeToleranceFrame(sim::toleranceFrame(model.settings()), expected);

    const Result json = runCli(meter.with({"settings", "--json"}));
    QCOMPARE(json.code, 0);
    const QJsonObject o = jsonLine(json.out, 0);
    QCOMPARE(o["number"].toInt(), expected.settingNumber);
    const char *targets[] = {"L", "a", "b", "Y", "x", "y"};
    // Compared as text, since a double would hide a missing trailing zero.
    for (std::size_t i = 0; i < 6; ++i)
        QVERIFY(json.out.contains(
            QByteArray("\"") + targets[i] + "\":" +
            exact(expected.targetThousandths[i], expected.targetThousandths[i] < 0).toLatin1()));
    // Index 6 of the tolerances is Eab, kept in thousandths like the targets.
    QCOMPARE(o["tolerance"].toObject()["Eab"].toDouble(),
             expected.toleranceThousandths[6] / 1000.0);
    QCOMPARE(o["warning_percent"].toInt(), expected.warningLevel);
    // One letter asks for the targets and one for the tolerances. The check has to come before the
    // second run below, which adds its own letters to the log.
    QCOMPARE(meter.sim.letters(), QByteArray("EF"));

    const Result text = runCli(meter.with({"settings"}));
    QCOMPARE(text.code, 0);
    QVERIFY(text.out.contains("L     " + QByteArray(expected.targets[0].c_str())));
    QVERIFY(text.out.contains("Eab   " + QByteArray(expected.tolerances[6].c_str())));
}

// Groups of causes share a code: 64 for wrong arguments or an unknown standard, 66 for a port path
// that cannot serve, 69 for a silent meter, 73 for output that cannot be created and 1 for
// readings that fail their standard.
void EndToEndCliTest::exitCodesFromRealCauses_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    QTest::newRow("a usage error") << QStringList() << QStringList{"measure", "--count", "x"} << 64
                                   << "--count takes a number";
    QTest::newRow("no such device")
        << QStringList() << QStringList{"--port", "/dev/tintrix-none", "display"} << 66
        << "does not exist";
    QTest::newRow("a file, not a device")
        << QStringList() << QStringList{"--port", TINTRIX_SOURCE_DIR "/README.md", "display"} << 66
        << "is a file, not a serial device";
    QTest::newRow("a silent meter")
        << QStringList{"--silent"} << QStringList{"display", "--timeout", "2"} << 69
        << "The meter does not answer.";
    QTest::newRow("a silent meter, measure")
        << QStringList{"--silent"} << QStringList{"measure", "--timeout", "2"} << 69
        << "No display frame came for 2 seconds";
    QTest::newRow("an output folder that is not there")
        << QStringList() << QStringList{"download", "--out", "/tintrix-none/memory.csv"} << 73
        << "No such file or directory";
    QTest::newRow("a line log that cannot be written")
        << QStringList() << QStringList{"display", "--trace", "/tintrix-none/log.txt"} << 73
        << "the line log cannot be written";
    // STANDARD is a placeholder for the library's path, which exists only once the test runs. The
    // part after '#' picks one standard from the file by name.
    QTest::newRow("not up to the standard")
        << QStringList{"--records", "3"} << QStringList{"download", "--standard", "STANDARD"} << 1
        << "3 of 3 readings did not pass Tight";
    QTest::newRow("a standard not in the file")
        << QStringList{"--records", "3"} << QStringList{"download", "--standard", "STANDARD#Loose"}
        << 64 << "no standard named Loose";
}

void EndToEndCliTest::exitCodesFromRealCauses()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, told);
    Meter meter(simOptions);
    QVERIFY(meter.sim.started());
    // A standard no plausible reading meets.
    const QString library = meter.dir.filePath("standards.csv");
    QFile file(library);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // With a target of L 10 and a permitted difference of 0.001, the three stored readings all
    // fail.
    file.write("name,L,a,b,rules\nTight,10,0,0,DE*ab max 0.001 warn 80 critical\n");
    // Closing writes the buffered text to disk, where the child process can read it.
    file.close();
    // Replaces inside the strings too, so "STANDARD#Loose" keeps its ending.
    arguments.replaceInStrings("STANDARD", library);
    // Rows about a bad port bring their own; all others are pointed at the simulator.
    if (!arguments.contains("--port"))
        arguments = meter.with(arguments);
    const Result r = runCli(arguments);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(told), r.err.constData());
    QVERIFY2(r.err.startsWith("tintrix-cli: "), r.err.constData());
}

// The codes for signals are 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM. Signal
// 0 is not sent; it marks the row where the line is unplugged instead.
void EndToEndCliTest::ctrlCInTheMiddleOfADownload_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130 << "";
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << "";
    QTest::newRow("the line pulled") << 0 << 74 << "lost during the memory download";
}

void EndToEndCliTest::ctrlCInTheMiddleOfADownload()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QString, how);
    // 255 is the most a one-byte count can say. The reply is 2 + 255 × 87 = 22187 bytes, and at
    // 19200 baud with ten bits a byte, 1920 bytes a second, that takes about 11.6 s, long enough
    // to interrupt safely within it.
    Meter meter({"--records", "255"});
    QVERIFY(meter.sim.started());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("memory.csv"));
    // An earlier file of that name stays as it was.
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
    earlier.close();
    QProcess cli;
    cli.start(QStringLiteral(TINTRIX_CLI_PATH), meter.with({"download", "--out", file}));
    // Well into the reply: 3 seconds of its 11.6.
    QVERIFY(QTest::qWaitFor([&] { return meter.sim.count("rx N") == 1; }, 10000));
    QTest::qWait(3000);
    if (signal)
        ::kill(pid_t(cli.processId()), signal);
    else
        meter.sim.send("unplug");
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 10000));
    // A normal exit shows that the program caught the signal and ended by itself; an uncaught one
    // would count as a crash.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), code);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains("nothing was written", Qt::CaseInsensitive), qPrintable(err));
    if (!how.isEmpty())
        QVERIFY2(err.contains(how), qPrintable(err));
    QVERIFY(cli.readAllStandardOutput().isEmpty());
    // The old content must survive, so the program may not empty or replace the target before the
    // download is complete.
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier\n"));
    // The listing also shows that no partial file was left under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"memory.csv"});
}

void EndToEndCliTest::sigtermStopsAfterTheReadingInProgress()
{
    Meter meter;
    QVERIFY(meter.sim.started());
    QProcess cli;
    // Five readings are asked for, so a program that ignored the signal would send more than one
    // 'G'.
    cli.start(QStringLiteral(TINTRIX_CLI_PATH), meter.with({"measure", "--count", "5", "--json"}));
    // Right after the first 'G': its reading is still listed.
    QVERIFY(QTest::qWaitFor([&] { return meter.sim.count("rx G") == 1; }, 10000));
    ::kill(pid_t(cli.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 15000));
    QCOMPARE(cli.exitCode(), 143);
    const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
    // One line with its line end splits into two parts, the second one empty.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(jsonLine(lines[0], 0)["reading"].toInt(), 1);
    // Half a second for a late command to reach the simulator's log before the count is taken
    // again.
    QTest::qWait(500);
    QCOMPARE(meter.sim.count("rx G"), 1);
}

void EndToEndCliTest::secondProgramSaysWhoHoldsThePort()
{
    Meter meter;
    QVERIFY(meter.sim.started());
    QProcess first;
    first.start(QStringLiteral(TINTRIX_CLI_PATH), meter.with({"display", "--follow"}));
    // The first line of output proves that the port is open and held. Starting the second program
    // sooner would make it a race.
    QVERIFY(QTest::qWaitFor([&] { return first.canReadLine(); }, 10000));
    const QString holder = QStringLiteral("held by tintrix-cli (pid %1)").arg(first.processId());
    // By the same name, and by the device's own.
    const QString device = QFileInfo(meter.link).symLinkTarget();
    for (const QString &port : {meter.link, device}) {
        const Result second = runCli({"--port", port, "settings"});
        QCOMPARE(second.code, 75);
        // The message repeats the port as this caller wrote it, followed by the holder's name and
        // process id.
        QVERIFY2(QString::fromUtf8(second.err).contains(port + " is " + holder),
                 second.err.constData());
    }
    QCOMPARE(meter.sim.letters(), QByteArray()); // the second asked the meter nothing
    ::kill(pid_t(first.processId()), SIGINT);
    QVERIFY(first.waitForFinished(10000));
    // Following the display has no end of its own, so an interrupt is the normal way out and gives
    // 0, unlike the 130 of a broken download.
    QCOMPARE(first.exitCode(), 0);
    // Free again.
    QCOMPARE(runCli(meter.with({"settings"})).code, 0);
}

void EndToEndCliTest::lineLogHoldsEveryByte()
{
    Meter meter({"--records", "3"});
    QVERIFY(meter.sim.started());
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("line.log"));
    const Result r = runCli(meter.with({"--trace", log, "download", "--json"}));
    QCOMPARE(r.code, 0);
    // The simulator is stopped first, so its record of the line is final when the two logs are
    // compared.
    meter.sim.stop();
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The parser gets a view, not a copy, so the file's text has to stay alive during the call.
    const auto read = linelog::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.log.program, std::string("tintrix-cli"));
    QCOMPARE(QString::fromStdString(read.log.port), meter.link);
    // Every byte the program sent, as meter-sim received it.
    const Bytes sent = linelog::bytesOf(read.log, linelog::Kind::Sent);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.data()), qsizetype(sent.size())),
             meter.sim.receivedBytes());
    // Every byte the program read or dropped: one stretch of what meter-sim sent
    // (before the port opened and after it closed, the rest).
    QByteArray cameOff;
    // Received and dropped bytes are joined in the order of the log. Leaving out the dropped ones
    // would tear gaps, and the result would no longer be one stretch of what was sent.
    for (const linelog::Entry &e : read.log.entries)
        if (e.kind == linelog::Kind::Received || e.kind == linelog::Kind::Dropped)
            cameOff.append(reinterpret_cast<const char *>(e.bytes.data()),
                           qsizetype(e.bytes.size()));
    // An empty array is contained in any other, so a minimum is required first: more than the 3 ×
    // 87 = 261 bytes of the records.
    QVERIFY(cameOff.size() > 3 * 87);
    QVERIFY(meter.sim.sentBytes().contains(cameOff));
    QCOMPARE(read.log.entries.front().note,
             "opened " + QFileInfo(meter.link).fileName().toStdString());
}

void EndToEndCliTest::recordKeepsEveryReadingOnce()
{
    Meter meter({"--records", "20"});
    QVERIFY(meter.sim.started());
    QTemporaryDir home;
    // Data and configuration folders are moved into the temporary folder, so the run neither reads
    // nor changes the records of the user who starts it.
    const QStringList env = {"XDG_DATA_HOME=" + home.filePath("data"),
                             "XDG_CONFIG_HOME=" + home.filePath("config")};
    const QString library = home.filePath("standards.csv");
    QFile file(library);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("name,L,a,b,rules\nTight,10,0,0,DE*ab max 0.001 warn 80 critical\n");
    file.close();

    // The memory twice: recorded once.
    Result r = runCli(meter.with({"--record", "download", "--json"}), env);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("Records: 20 new\n"), r.err.constData());
    // Decoded now as the reference for the database rows checked further down.
    const auto sent = memoryIn(meter.sim.sentBytes());
    QVERIFY(sent);
    // The second download goes to a file, yet its records must be recognised as the ones already
    // kept: none new, 20 known.
    r = runCli(meter.with({"--record", "download", "--out", home.filePath("m.tnd")}), env);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("Records: 0 new, 20 already recorded"), r.err.constData());
    // Two live readings, judged, under a job of their own.
    r = runCli(meter.with({"--record", "--job", "Roll 7", "measure", "--count", "2",
                           "--standard", library}),
               env);
    // Both readings fail the standard, hence 1, but a failed judgement must not keep them from
    // being recorded.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Records: 2 new"), r.err.constData());

    LocalStore store;
    // The program has ended by now, and its database is opened here directly. A result that tests
    // as true would be a failure.
    QVERIFY(!store.attach(home.filePath("data/Tintrix/records.sqlite"), {}));
    const std::vector<Record> records = store.search({}).records; // newest first
    // 20 from the memory and 2 live; the repeated download adds nothing.
    QCOMPARE(records.size(), std::size_t(22));
    // Newest first puts the two live readings at indexes 0 and 1.
    for (int n = 0; n < 2; ++n) {
        const Record &live = records[std::size_t(n)];
        QCOMPARE(live.source.origin, RecordOrigin::Live);
        QCOMPARE(live.job, QStringLiteral("Roll 7"));
        QCOMPARE(live.port, meter.link);
        QVERIFY(live.judgement && live.judgement->verdict == QStringLiteral("fail"));
        QCOMPARE(live.judgement->standardRevision, 1);
    }
    // The memory records follow in reverse: record 1 is the oldest at index 21, record 20 is at
    // index 2.
    for (int i = 0; i < 20; ++i) {
        const Record &kept = records[std::size_t(21 - i)];
        QCOMPARE(kept.source.origin, RecordOrigin::Memory);
        QCOMPARE(kept.source.memoryRecord, i + 1);
        QVERIFY(kept.job.startsWith("Data List "));
        QVERIFY(kept.reading);
        for (int v = 1; v <= 27; ++v)
            QCOMPARE(exactValueText(*kept.reading, v), exactValueText((*sent)[std::size_t(i)], v));
        // The row text is stored beside the values and must match what the Data List would show
        // for that record.
        QCOMPARE(kept.rowText.toStdString(),
                 gridRowText(std::to_string(i + 1), (*sent)[std::size_t(i)]));
    }
    store.close();

    // A records database that cannot be: nothing is asked of the meter.
    QFile notAFolder(home.filePath("file"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // Taken before the run, because the log still holds the letters of the earlier ones. No new
    // letter means the database is tried before the meter is asked.
    const QByteArray lettersBefore = meter.sim.letters();
    r = runCli(meter.with({"--record", "measure"}), {"XDG_DATA_HOME=" + home.filePath("file")});
    QCOMPARE(r.code, 73);
    QVERIFY2(r.err.contains("the records database cannot keep the readings"), r.err.constData());
    QCOMPARE(meter.sim.letters(), lettersBefore);
}

// The guiless main creates a core application only: no display is needed, and the event loop the
// child processes rely on is still there.
QTEST_GUILESS_MAIN(EndToEndCliTest)
#include "tst_e2e_cli.moc"
