// tintrix-cli's command line and the meaning of its exit codes, as tables: what
// each argument list asks for or why it is refused, the port picked without
// --port, and which code each way a command can end gives.
#include "cliarguments.h"
#include "exitcode.h"
#include "portpick.h"

#include <QTest>

#include <set>

// Checks argument parsing, file format and standard names, help texts, the port choice and the
// exit codes against tables of input and expected result. A slot ending in _data fills a table;
// the slot of the same name without that ending then runs once per row, reads the row with QFETCH
// and makes the call. The enums are declared as metatypes because table cells travel as QVariant.
// Two of the tests share the set of paths named present, which plays the file system and has to be
// filled before the function under test asks isPresent about a path.
Q_DECLARE_METATYPE(ExitCode)
Q_DECLARE_METATYPE(CliCommand)
Q_DECLARE_METATYPE(OutputFormat)
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(MemoryDownload::Outcome)
Q_DECLARE_METATYPE(OpenError)
Q_DECLARE_METATYPE(DeviceFacts::Kind)

namespace {

// Cuts at spaces and knows no quoting, so a table line cannot hold an argument that itself
// contains a space. "measure --count 5" gives three words.
std::vector<std::string> split(const QString &line)
{
    std::vector<std::string> words;
    // Runs of spaces yield no empty words, and an empty line gives an empty list, which the
    // "nothing" row of refused_data relies on.
    for (const QString &w : line.split(' ', Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    return words;
}

// The "exists" of the port picker: these paths are there.
std::set<std::string> present;
// A plain function rather than a capturing lambda, so that its address can be handed to
// splitStandardChoice and pickPort. It reads the shared set at the time of the call.
bool isPresent(const std::string &path)
{
    return present.count(path) > 0;
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a table and its test must
// keep matching names: accepted_data fills the rows for accepted.
class CliArgumentsTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void fileFormats_data();
    void fileFormats();
    void standardChoice_data();
    void standardChoice();
    void helpNamesEveryOptionAndCode();
    void portPicked_data();
    void portPicked();
    void openFailures_data();
    void openFailures();
    void exchangeEnds_data();
    void exchangeEnds();
};

// Lists command lines that must parse, with the options expected from them.
void CliArgumentsTest::accepted_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<CliCommand>("command");
    QTest::addColumn<OutputFormat>("output");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("outFile");
    // An int rather than the enum, because the parsed format is optional and -1 can mark its
    // absence.
    QTest::addColumn<int>("fileFormat"); // -1: none
    QTest::addColumn<int>("timeout");
    // The default arguments are the values expected when an option is not given: text output, no
    // port, one reading, no file, no file format and a timeout of 10. A row therefore spells out
    // only what its line changes, plus any arguments standing before that.
    const auto row = [](const char *name, const char *line, CliCommand command,
                        OutputFormat output = OutputFormat::Text, const char *port = "",
                        int count = 1, const char *outFile = "", int fileFormat = -1,
                        int timeout = 10) {
        // The streamed values must match the columns above in number, order and type, which is why
        // the C strings are turned into QString first.
        QTest::newRow(name) << QString(line) << command << output << QString(port) << count
                            << QString(outFile) << fileFormat << timeout;
    };
    row("ports", "ports", CliCommand::Ports);
    row("ports as JSON", "ports --json", CliCommand::Ports, OutputFormat::Json);
    row("display once", "display", CliCommand::Display);
    row("options before the command", "--port /dev/ttyUSB0 --timeout 3 display --csv",
        CliCommand::Display, OutputFormat::Csv, "/dev/ttyUSB0", 1, "", -1, 3);
    // The --name=value form is used once before the command and once after it, so both places are
    // covered.
    row("value after an equals sign", "--port=COM3 measure --count=5", CliCommand::Measure,
        OutputFormat::Text, "COM3", 5);
    // Zero is a valid count here, unlike for --timeout, where refused_data expects 0 to be turned
    // down.
    row("until Ctrl+C", "measure --count 0 --json", CliCommand::Measure, OutputFormat::Json, "", 0);
    // The upper limit itself is accepted; refused_data has 1000001, one more, as the first value
    // beyond it.
    row("the most readings", "measure --count 1000000", CliCommand::Measure, OutputFormat::Text, "",
        1000000);
    row("readings as CGATS", "measure --cgats", CliCommand::Measure, OutputFormat::Cgats);
    row("download printed", "download", CliCommand::Download);
    // No --format is given, so the suffix .tnd alone has to yield the file format.
    row("download to a data file", "download --out memory.tnd", CliCommand::Download,
        OutputFormat::Text, "", 1, "memory.tnd", int(FileFormat::Tnd));
    row("the name's case does not matter", "download --out /tmp/M.CSV", CliCommand::Download,
        OutputFormat::Text, "", 1, "/tmp/M.CSV", int(FileFormat::Csv));
    // The suffix .txt names no format, as the fileFormats table shows, so the result can come only
    // from --format.
    row("--format over the name", "download --out memory.txt --format json", CliCommand::Download,
        OutputFormat::Text, "", 1, "memory.txt", int(FileFormat::Json));
    row("a workbook", "download --out a.xlsx", CliCommand::Download, OutputFormat::Text, "", 1,
        "a.xlsx", int(FileFormat::Xlsx));
    // With no --out the format becomes the output kind and the file format stays unset: Csv and
    // -1, just as --csv would give.
    row("--format csv on standard output is --csv", "download --format csv", CliCommand::Download,
        OutputFormat::Csv);
    // A lone dash is kept as the file name, and --format then sets the file format while the
    // output kind stays Text. Compare the row above, where leaving out --out sends csv to the
    // output kind instead.
    row("a data file on standard output", "download --out - --format tnd", CliCommand::Download,
        OutputFormat::Text, "", 1, "-", int(FileFormat::Tnd));
    row("settings with the simulator", "settings --port simulator --json", CliCommand::Settings,
        OutputFormat::Json, "simulator");
    // 86400 is 24 * 60 * 60, one day in seconds.
    row("the longest timeout", "display --timeout 86400", CliCommand::Display, OutputFormat::Text,
        "", 1, "", -1, 86400);
    // The table has no columns for --record and --job, so this row shows that the two are accepted
    // together and do not disturb the count.
    row("recorded under a job", "measure --record --job Roll-7 --count 2", CliCommand::Measure,
        OutputFormat::Text, "", 2);
}

void CliArgumentsTest::accepted()
{
    QFETCH(QString, line);
    QFETCH(CliCommand, command);
    QFETCH(OutputFormat, output);
    QFETCH(QString, port);
    QFETCH(int, count);
    QFETCH(QString, outFile);
    QFETCH(int, fileFormat);
    QFETCH(int, timeout);
    const ParsedArguments parsed = parseArguments(split(line));
    // Checked before the options, since the macro leaves the slot on failure; the parser's own
    // message is then shown instead of a confusing mismatch further down.
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    const CliOptions &o = parsed.options;
    QCOMPARE(o.command, command);
    QCOMPARE(o.output, output);
    // value_or folds a missing port into an empty string, matching the empty default in the table.
    // The two cannot be confused, because an empty --port= is refused.
    QCOMPARE(QString::fromStdString(o.port.value_or("")), port);
    QCOMPARE(o.count, count);
    QCOMPARE(QString::fromStdString(o.outFile), outFile);
    // An unset format becomes -1, the table's mark for none; a set one is compared by its enum
    // number.
    QCOMPARE(o.fileFormat ? int(*o.fileFormat) : -1, fileFormat);
    QCOMPARE(int(o.timeout.count()), timeout);
    // No row asks for help or the version, so both flags must stay off for all of them.
    QVERIFY(!o.help && !o.version);
}

// Pairs command lines that must be refused with a piece of the expected message. The piece must
// not be empty, because refused looks for it with contains, which an empty string would always
// satisfy.
void CliArgumentsTest::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("nothing") << ""
                             << "no command";
    QTest::newRow("unknown command") << "measur"
                                     << "unknown command \"measur\"";
    QTest::newRow("two commands") << "measure display"
                                  << "unexpected argument \"display\"";
    QTest::newRow("unknown option") << "measure --cout 3"
                                    << "unknown option --cout";
    QTest::newRow("single dash") << "measure -c"
                                 << "unknown option -c";
    // The line ends after the option, so there is no word left to take as its value.
    QTest::newRow("missing value") << "display --port"
                                   << "--port needs a value";
    // Here a value is present but empty, which gets another message than the missing one in the
    // row above.
    QTest::newRow("empty value") << "display --port="
                                 << "--port needs a device path";
    QTest::newRow("value on a switch") << "display --follow=yes"
                                       << "--follow takes no value";
    QTest::newRow("given twice") << "measure --count 2 --count 3"
                                 << "--count is given twice";
    QTest::newRow("two formats") << "measure --json --csv"
                                 << "give one of --json, --csv";
    // The word after --count is taken as its value even though it begins with a dash; the
    // complaint is about the number, not about an unknown option -1.
    QTest::newRow("negative count") << "measure --count -1"
                                    << "--count takes a number";
    QTest::newRow("too many") << "measure --count 1000001"
                              << "--count takes a number";
    QTest::newRow("not a number") << "measure --count three"
                                  << "--count takes a number";
    // The number must be used up to its end: reading 2 and dropping ".5" would wrongly accept the
    // line.
    QTest::newRow("a fraction") << "measure --count 2.5"
                                << "--count takes a number";
    QTest::newRow("no timeout") << "display --timeout 0"
                                << "--timeout takes whole seconds";
    // This row and those down to "a port for ports" use options that exist but belong to other
    // commands, so the message names the command as well.
    QTest::newRow("follow elsewhere") << "measure --follow"
                                      << "--follow is not an option of measure";
    QTest::newRow("count elsewhere") << "settings --count 2"
                                     << "--count is not an option of settings";
    QTest::newRow("CGATS of the display") << "display --cgats"
                                          << "--cgats is not an option of display";
    QTest::newRow("a standard for settings") << "settings --standard lib.txt"
                                             << "--standard is not an option of settings";
    QTest::newRow("out for measure") << "measure --out x.csv"
                                     << "--out is not an option of measure";
    QTest::newRow("a port for ports") << "ports --port COM3"
                                      << "--port is not an option of ports";
    // With --out and no --format the suffix has to decide, and "memory" has none.
    QTest::newRow("a name without a format") << "download --out memory"
                                             << "the name memory says no format";
    QTest::newRow("an unknown format") << "download --format pdf"
                                       << "--format takes tnd, csv";
    // The suffix already settles on CSV, so --json contradicts it rather than overriding it. Only
    // --format may overrule a name, as in the accepted row with memory.txt.
    QTest::newRow("a file's format and another") << "download --out a.csv --json"
                                                 << "cannot both be given";
    // No --out is given, so the download would go to standard output, which the other accepted
    // formats may do but a workbook may not.
    QTest::newRow("a workbook on standard output")
        << "download --format xlsx"
        << "a workbook is not written to standard output";
    QTest::newRow("empty standard") << "measure --standard="
                                    << "--standard needs a library file";
    // A job is only meaningful for recorded readings; accepted_data has the same job together with
    // --record.
    QTest::newRow("a job without --record") << "measure --job Roll-7" << "give --record too";
    QTest::newRow("records of the settings") << "settings --record"
                                             << "--record is not an option of settings";
    QTest::newRow("an empty job") << "download --record --job=" << "--job needs a name";
}

void CliArgumentsTest::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, why);
    const ParsedArguments parsed = parseArguments(split(line));
    // Compares by substring, so the wording around the piece may change freely. A line that is
    // accepted by mistake leaves the error empty and fails here too.
    QVERIFY2(QString::fromStdString(parsed.error).contains(why), parsed.error.c_str());
}

// Covers which suffixes name a format and, with -1, which names say nothing.
void CliArgumentsTest::fileFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format"); // -1: none
    QTest::newRow("data file") << "a.tnd" << int(FileFormat::Tnd);
    QTest::newRow("CSV, upper case") << "A.CSV" << int(FileFormat::Csv);
    QTest::newRow("JSON") << "dir/a.json" << int(FileFormat::Json);
    // Shares the Json value with .json, so the format alone does not tell the two suffixes apart.
    QTest::newRow("JSON Lines") << "a.jsonl" << int(FileFormat::Json);
    QTest::newRow("workbook") << "a.xlsx" << int(FileFormat::Xlsx);
    QTest::newRow("CGATS") << "a.cgats" << int(FileFormat::Cgats);
    QTest::newRow("CGATS, short") << "a.cgt" << int(FileFormat::Cgats);
    QTest::newRow("no suffix") << "memory" << -1;
    // Only the part after the last slash counts; searching the whole path for a dot would find
    // "csv/memory" or take the folder's suffix.
    QTest::newRow("a dot in the folder only") << "dir.csv/memory" << -1;
    // A leading dot begins the name of a hidden file and does not start a suffix, so .csv by
    // itself has no format.
    QTest::newRow("a hidden file") << ".csv" << -1;
    QTest::newRow("another suffix") << "a.txt" << -1;
}

void CliArgumentsTest::fileFormats()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const auto got = fileFormatOfName(name.toStdString());
    QCOMPARE(got ? int(*got) : -1, format);
}

// Covers how a text of the form file#name is divided into a library file and a standard's name.
void CliArgumentsTest::standardChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("a file") << "lib.txt"
                            << "lib.txt"
                            << "";
    QTest::newRow("a file and a name") << "lib.txt#Brick red"
                                       << "lib.txt"
                                       << "Brick red";
    // Dividing at the first # would give the file "a" and the name "b.txt#Red".
    QTest::newRow("the last # divides") << "a#b.txt#Red"
                                        << "a#b.txt"
                                        << "Red";
    // This path is in the set of present files, so the whole text is taken as the file. Without
    // that check it would divide into "present" and "1.txt".
    QTest::newRow("a file whose name has a #") << "present#1.txt"
                                               << "present#1.txt"
                                               << "";
    // The trailing # is dropped from the file, and the empty name reads the same as no name.
    QTest::newRow("an empty name") << "lib.txt#"
                                   << "lib.txt"
                                   << "";
}

void CliArgumentsTest::standardChoice()
{
    QFETCH(QString, text);
    QFETCH(QString, file);
    QFETCH(QString, name);
    // Assigning replaces whatever an earlier test left in the shared set, so the result does not
    // depend on the order of the tests.
    present = {"present#1.txt"};
    const StandardChoice choice = splitStandardChoice(text.toStdString(), &isPresent);
    QCOMPARE(QString::fromStdString(choice.file), file);
    QCOMPARE(QString::fromStdString(choice.name), name);
}

// Ties the help to the options and codes by searching its text, so an option or code listed here
// cannot vanish from the help unnoticed.
void CliArgumentsTest::helpNamesEveryOptionAndCode()
{
    const QString help = QString::fromStdString(helpText(CliCommand::None));
    for (const char *option :
         {"--port", "--json", "--csv", "--cgats", "--standard", "--record", "--job", "--trace", "--timeout",
          "--help", "--version", "ports", "display", "measure", "download", "settings"})
        QVERIFY2(help.contains(option), option);
    for (const ExitCode code :
         {ExitCode::NotPassed, ExitCode::Usage, ExitCode::NoDevice, ExitCode::MeterSilent,
          ExitCode::CannotWrite, ExitCode::LineLost, ExitCode::PortHeld, ExitCode::NoPermission,
          ExitCode::Interrupted, ExitCode::OutputClosed, ExitCode::Terminated})
        QVERIFY2(help.contains(QStringLiteral(" %1 ").arg(toInt(code))),
                 qPrintable(QString::number(toInt(code))));
    // Each command's own help names the options it takes and no others.
    struct Own {
        CliCommand command;
        // The underscore is needed because "not" is a reserved word in C++, another spelling of
        // the ! operator.
        QStringList takes, not_;
    };
    const Own own[] = {
        {CliCommand::Ports, {"--json", "--csv"}, {"--trace", "--count", "--cgats"}},
        {CliCommand::Display, {"--follow", "--port", "--trace"}, {"--count", "--cgats"}},
        {CliCommand::Measure,
         {"--count", "--standard", "--cgats", "--record"},
         {"--follow", "--out"}},
        {CliCommand::Download, {"--out", "--format", "--standard"}, {"--count", "--follow"}},
        {CliCommand::Settings, {"--json", "--port"}, {"--cgats", "--standard"}},
    };
    for (const Own &o : own) {
        const QString text = QString::fromStdString(helpText(o.command));
        // The usage line must open the text and carry the command's own name, which shows that
        // helpText did not fall back to the general help.
        QVERIFY(text.startsWith("Usage: tintrix-cli " +
                                QString::fromStdString(std::string(commandName(o.command)))));
        for (const QString &option : o.takes)
            QVERIFY2(text.contains(option), qPrintable(option));
        // A mention anywhere fails, even in a sentence that only points to another command's
        // option.
        for (const QString &option : o.not_)
            QVERIFY2(!text.contains(option), qPrintable(option));
    }
}

// Rows give the remembered port, the USB adapters and the other ports, then the expected pick and
// a piece of its reason.
void CliArgumentsTest::portPicked_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QStringList>("usbAdapters");
    QTest::addColumn<QStringList>("otherPorts");
    QTest::addColumn<QString>("picked"); // empty: none
    QTest::addColumn<QString>("why");
    // The remembered path is in neither list but exists according to isPresent, and it wins
    // although two adapters would otherwise make the choice ambiguous.
    QTest::newRow("the port Tintrix opened last")
        << "/dev/serial/by-id/usb-meter" << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}
        << QStringList{"/dev/ttyS0"} << "/dev/serial/by-id/usb-meter"
        << "opened last";
    QTest::newRow("the only USB adapter")
        << "" << QStringList{"/dev/ttyUSB0"} << QStringList{"/dev/ttyS0"} << "/dev/ttyUSB0"
        << "the only USB adapter";
    // /dev/ttyUSB7 is not in the set of present paths, so the choice falls to the one adapter, and
    // the reason still mentions the lost device.
    QTest::newRow("a remembered device that is gone")
        << "/dev/ttyUSB7" << QStringList{"/dev/ttyACM0"} << QStringList{} << "/dev/ttyACM0"
        << "not there now";
    QTest::newRow("a remembered numbered port")
        << "COM1" << QStringList{} << QStringList{"/dev/ttyS0"} << ""
        << "never picked by itself";
    // portPicked puts /dev/ttyS3 into the set of present paths, so it is passed over for its kind
    // and not because it is gone.
    QTest::newRow("a remembered /dev/ttyS device")
        << "/dev/ttyS3" << QStringList{"/dev/ttyUSB0"} << QStringList{} << "/dev/ttyUSB0"
        << "often the machine's console";
    QTest::newRow("the simulator") << "Simulator" << QStringList{} << QStringList{} << ""
                                   << "--port simulator";
    // The path is listed with the USB flag set, yet its name keeps it from counting, so there is
    // nothing to pick.
    QTest::newRow("/dev/ttyS* with a vendor is no adapter")
        << "" << QStringList{"/dev/ttyS4"} << QStringList{} << ""
        << "No USB adapter";
    // With more than one adapter none is guessed; the reason gives their number instead.
    QTest::newRow("two adapters") << "" << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}
                                  << QStringList{} << ""
                                  << "There are 2 USB adapters";
    QTest::newRow("nothing at all") << "" << QStringList{} << QStringList{"/dev/ttyS0"} << ""
                                    << "name the meter's port with --port";
}

void CliArgumentsTest::portPicked()
{
    QFETCH(QString, remembered);
    QFETCH(QStringList, usbAdapters);
    QFETCH(QStringList, otherPorts);
    QFETCH(QString, picked);
    QFETCH(QString, why);
    std::vector<SystemPort> ports;
    // Starts afresh for each row with the two remembered paths that exist; the loops below add the
    // listed ports, since a listed port is there as well.
    present = {"/dev/serial/by-id/usb-meter", "/dev/ttyS3"};
    for (const QString &p : usbAdapters) {
        // The last field is what marks an entry as a USB adapter; the second loop passes false.
        ports.push_back({p.toStdString(), "USB adapter", true});
        present.insert(p.toStdString());
    }
    for (const QString &p : otherPorts) {
        ports.push_back({p.toStdString(), "", false});
        present.insert(p.toStdString());
    }
    const PortPick pick = pickPort(remembered.toStdString(), ports, &isPresent);
    QCOMPARE(QString::fromStdString(pick.port.value_or("")), picked);
    QVERIFY2(QString::fromStdString(pick.why).contains(why), pick.why.c_str());
}

// Shows that the open error alone does not decide the code. Permission leads to three of them:
// NoDevice when the path is missing, NoPermission when the user may not open it, and PortHeld when
// the user may.
void CliArgumentsTest::openFailures_data()
{
    QTest::addColumn<OpenError>("error");
    QTest::addColumn<DeviceFacts::Kind>("kind");
    QTest::addColumn<bool>("userMayOpen");
    QTest::addColumn<ExitCode>("code");
    using Kind = DeviceFacts::Kind;
    QTest::newRow("no such device")
        << OpenError::NotFound << Kind::Missing << false << ExitCode::NoDevice;
    // What is at the path outweighs the error: nothing is there, so the code is NoDevice and not
    // NoPermission.
    QTest::newRow("a path to nothing, refused")
        << OpenError::Permission << Kind::Missing << false << ExitCode::NoDevice;
    QTest::newRow("a regular file")
        << OpenError::NotTerminal << Kind::RegularFile << true << ExitCode::NoDevice;
    QTest::newRow("a folder") << OpenError::Other << Kind::Directory << true << ExitCode::NoDevice;
    QTest::newRow("a device that is no serial port")
        << OpenError::NotTerminal << Kind::CharDevice << true << ExitCode::NoDevice;
    QTest::newRow("a FIFO") << OpenError::Other << Kind::Other << true << ExitCode::NoDevice;
    QTest::newRow("no permission")
        << OpenError::Permission << Kind::CharDevice << false << ExitCode::NoPermission;
    QTest::newRow("a socket without permission")
        << OpenError::Permission << Kind::Other << false << ExitCode::NoPermission;
    // The user has the right to open the device and is still refused, which is read as another
    // program holding it.
    QTest::newRow("held by another program")
        << OpenError::Permission << Kind::CharDevice << true << ExitCode::PortHeld;
    QTest::newRow("any other failure")
        << OpenError::Other << Kind::CharDevice << true << ExitCode::LineLost;
}

void CliArgumentsTest::openFailures()
{
    QFETCH(OpenError, error);
    QFETCH(DeviceFacts::Kind, kind);
    QFETCH(bool, userMayOpen);
    QFETCH(ExitCode, code);
    DeviceFacts facts;
    facts.kind = kind;
    facts.userMayOpen = userMayOpen;
    QCOMPARE(exitCodeForOpen(error, facts), code);
}

// Three kinds of row share one table, told apart by the first column: 0 and 1 as noted there, and
// 2 for a code whose own number is fixed.
void CliArgumentsTest::exchangeEnds_data()
{
    QTest::addColumn<int>("how"); // 0: a link status, 1: a download's outcome
    // Holds the status or outcome as an int, because the two enums cannot share a typed column;
    // exchangeEnds casts it back.
    QTest::addColumn<int>("value");
    QTest::addColumn<ExitCode>("code");
    using O = MemoryDownload::Outcome;
    QTest::newRow("exchange done") << 0 << int(LinkStatus::Ok) << ExitCode::Done;
    QTest::newRow("no reply") << 0 << int(LinkStatus::NoReply) << ExitCode::MeterSilent;
    QTest::newRow("bad frames") << 0 << int(LinkStatus::BadFrame) << ExitCode::MeterSilent;
    QTest::newRow("line gone") << 0 << int(LinkStatus::PortError) << ExitCode::LineLost;
    QTest::newRow("ending") << 0 << int(LinkStatus::Stopped) << ExitCode::Interrupted;
    QTest::newRow("download complete") << 1 << int(O::Complete) << ExitCode::Done;
    // A meter with nothing stored is a success, not a failure.
    QTest::newRow("empty memory") << 1 << int(O::NoData) << ExitCode::Done;
    QTest::newRow("download, silent meter") << 1 << int(O::MeterSilent) << ExitCode::MeterSilent;
    // A reply that began and then stopped counts as a lost line, unlike the silent meter in the
    // row above.
    QTest::newRow("reply broke off") << 1 << int(O::StoppedShort) << ExitCode::LineLost;
    QTest::newRow("line lost mid-download") << 1 << int(O::LineLost) << ExitCode::LineLost;
    QTest::newRow("download interrupted") << 1 << int(O::Stopped) << ExitCode::Interrupted;
    // sysexits.h's numbers, which scripts rely on.
    QTest::newRow("usage is 64") << 2 << 64 << ExitCode::Usage;
    QTest::newRow("no device is 66") << 2 << 66 << ExitCode::NoDevice;
    QTest::newRow("silent is 69") << 2 << 69 << ExitCode::MeterSilent;
    QTest::newRow("cannot write is 73") << 2 << 73 << ExitCode::CannotWrite;
    QTest::newRow("line lost is 74") << 2 << 74 << ExitCode::LineLost;
    QTest::newRow("port held is 75") << 2 << 75 << ExitCode::PortHeld;
    QTest::newRow("no permission is 77") << 2 << 77 << ExitCode::NoPermission;
}

void CliArgumentsTest::exchangeEnds()
{
    QFETCH(int, how);
    QFETCH(int, value);
    QFETCH(ExitCode, code);
    switch (how) {
    case 0:
        QCOMPARE(exitCodeForLink(LinkStatus(value)), code);
        break;
    case 1:
        QCOMPARE(exitCodeForDownload(MemoryDownload::Outcome(value)), code);
        break;
    // Rows with 2 map nothing: they compare the number of the code with the literal, so
    // renumbering the enum fails here.
    default:
        QCOMPARE(toInt(code), value);
        break;
    }
}

// Runs under QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CliArgumentsTest)
#include "tst_cliarguments.moc"
