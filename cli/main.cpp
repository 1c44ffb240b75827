// tintrix-cli: the colour meter from the command line, for scripts and lab
// systems. Data goes to standard output, messages to standard error, and the
// exit status says how it ended (see exitcode.h and --help).
#include "clisession.h"
#include "csvexport.h"
#include "downloadfile.h"
#include "eventloopclock.h"
#include "jsonline.h"
#include "libraryfile.h"
#include "linelog.h"
#include "openfailure.h"
#include "portlock.h"
#include "portname.h"
#include "portpick.h"
#include "recordkeeper.h"
#include "safefilewriter.h"
#include "serialbyteport.h"
#include "simulatorport.h"
#include "standardfile.h"
#include "standardjudge.h"
#include "tracingport.h"
#include "userchoices.h"
#include "version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kProgram = "tintrix-cli";

// Global because a signal handler gets no context of its own. Both ends stay -1 until main makes
// the pair: onSignal writes to [1], the event loop reads from [0].
int signalPipe[2] = {-1, -1};

// Runs inside the signal, where very little may be called; write() is allowed there. The signal's
// number is the message and fits in one byte: SIGINT is 2, SIGTERM is 15.
void onSignal(int signal)
{
    const char which = static_cast<char>(signal);
    [[maybe_unused]] auto n = ::write(signalPipe[1], &which, 1);
}

void tell(std::string_view message)
{
    // A string_view need not end in a zero byte, so its length goes along as the precision.
    std::fprintf(stderr, "%s: %.*s\n", kProgram, int(message.size()), message.data());
}

// Standard output, a piece at a time and at once (a script reads each line as
// it comes); false once nobody reads it any more.
bool writeOut(std::string_view text)
{
    // The flush is part of the test: fwrite may only fill the buffer, and a closed pipe then shows
    // when the buffer is written out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        // The stream's error mark would otherwise stay set after this failure.
        std::clearerr(stdout);
        return false;
    }
    return true;
}

int usageError(const std::string &why)
{
    tell(why);
    std::fprintf(stderr, "Try \"%s --help\".\n", kProgram);
    return toInt(ExitCode::Usage);
}

bool pathExists(const std::string &path)
{
    // stat() follows links, so a link whose target is gone counts as not there. So does a path
    // that cannot be looked up for lack of permission.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<SystemPort> systemPorts()
{
    std::vector<SystemPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        ports.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                         info.hasVendorIdentifier()});
    }
    // Sorted by device path, so the list and the choice made from it do not depend on the order in
    // which the system names its ports.
    std::sort(ports.begin(), ports.end(),
              [](const SystemPort &a, const SystemPort &b) { return a.device < b.device; });
    return ports;
}

int listPorts(OutputFormat format)
{
    const std::vector<SystemPort> ports = systemPorts();
    const PortPick pick = pickPort(userchoices::lastPort().toStdString(), ports, &pathExists);
    std::string out;
    if (format == OutputFormat::Csv)
        out += "Port,Description,USB,Picked\r\n";
    for (const SystemPort &p : ports) {
        // With nothing picked, pick.port is empty and equals no device, so no entry is marked.
        const bool picked = pick.port == p.device;
        switch (format) {
        case OutputFormat::Json: {
            JsonLine line;
            line.key("port").text(p.device).key("description").text(p.description);
            line.key("usb").boolean(p.usb).key("picked").boolean(picked);
            out += line.finish();
            break;
        }
        case OutputFormat::Csv:
            appendCsvField(out, p.device, ',');
            out += ',';
            appendCsvField(out, p.description, ',');
            out += std::string(p.usb ? ",yes" : ",no") + (picked ? ",yes\r\n" : ",no\r\n");
            break;
        default:
            out += p.device + (p.description.empty() ? "" : "  " + p.description) +
                   (p.usb ? "  (USB)" : "") + (picked ? "  <- picked" : "") + '\n';
            break;
        }
    }
    // The one picked may be none of those listed (a link Tintrix remembers).
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&](const SystemPort &p) { return pick.port == p.device; });
    if (pick.port && !listed && format == OutputFormat::Json) {
        JsonLine line;
        line.key("port").text(*pick.port).key("description").text("");
        line.key("usb").boolean(false).key("picked").boolean(true);
        out += line.finish();
    }
    // Text output ends with the pick and its reason. For the other formats that sentence goes to
    // standard error, so a script parsing standard output meets records only. Finding no port to
    // pick is still Done.
    if (format == OutputFormat::Text)
        out += pick.port ? "Picked: " + *pick.port + ", " + pick.why + ".\n"
                         : "Picked: none. " + pick.why + '\n';
    else
        tell(pick.port ? "picked " + *pick.port + ": " + pick.why : "picked none: " + pick.why);
    writeOut(out);
    return toInt(ExitCode::Done);
}

// The line log's file, written as it goes. Anything that is not a regular file
// (a folder, a device, a FIFO) is refused, as the program refuses it for every
// file it writes; "-" is standard error.
std::FILE *openTraceFile(const std::string &name, std::string &problem)
{
    // A duplicate of the descriptor, so that the fclose() at the end of main closes the copy and
    // leaves standard error itself open.
    if (name == "-")
        return fdopen(::dup(STDERR_FILENO), "w");
    struct stat st {};
    // A name that does not exist fails stat() and goes on to open(), which creates the file or
    // gives the reason.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        problem = SafeFileWriter::notRegularFileText().toStdString();
        return nullptr;
    }
    // An earlier log is emptied. O_NOCTTY keeps a terminal opened here from becoming the program's
    // controlling terminal, and O_CLOEXEC keeps the descriptor from programs started later. The
    // umask narrows 0666.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        problem = std::strerror(errno);
        return nullptr;
    }
    return fdopen(fd, "w");
}

// The port named by --port: a numbered port, the simulator (in any case), a
// device path, or a device's name under /dev.
PortChoice namedPort(const std::string &text)
{
    QString lower = QString::fromStdString(text).toLower();
    if (lower == QStringLiteral("simulator"))
        return choosePort(kSimulatorEntry);
    PortChoice choice = choosePort(text);
    // A name that means nothing by itself is tried once more under /dev: "ttyUSB0" becomes
    // "/dev/ttyUSB0". Empty text stays Unknown, as "/dev/" alone would name the folder.
    if (choice.kind == PortChoice::Kind::Unknown && !text.empty()) {
        choice = choosePort("/dev/" + text);
    }
    return choice;
}

// The records' job by default: the list's caption the readings would go to in
// Tintrix, then the time.
const char *gridListCaption(CliCommand command)
{
    return command == CliCommand::Download ? "Data List" : "List";
}

std::string portText(const PortChoice &choice)
{
    if (choice.kind == PortChoice::Kind::Numbered)
        return choice.label + " (" + choice.device + ")";
    return choice.device.empty() ? choice.label : choice.device;
}

} // namespace

int main(int argc, char *argv[])
{
    // Started with a standard stream closed, the port would take its number.
    for (int fd = 0; fd <= 2; ++fd) {
        // open() takes the lowest free number. Going upwards, all numbers below fd are already in
        // use, so it must return fd itself: with standard input closed, /dev/null becomes 0. Any
        // other result means the gap could not be filled.
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd)
            return toInt(ExitCode::LineLost);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedArguments parsed = parseArguments(arguments);
    const CliOptions &o = parsed.options;
    // Version and help are looked at before parsed.error, so a request for either ends in Done
    // even if the parser also noted an error.
    if (o.version) {
        std::printf("%s %s\n", kProgram, TINTRIX_VERSION);
        return toInt(ExitCode::Done);
    }
    if (o.help) {
        writeOut(helpText(o.command));
        return toInt(ExitCode::Done);
    }
    if (!parsed.error.empty())
        return usageError(parsed.error);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(TINTRIX_VERSION));
    // With the signal ignored, writing to a pipe whose reader has left fails with an error instead
    // of ending the process. writeOut() can then return false and the command can end with
    // OutputClosed.
    std::signal(SIGPIPE, SIG_IGN);

    // Listing ports needs neither a standard nor a line to the meter, so it ends before any of
    // them is set up.
    if (o.command == CliCommand::Ports)
        return listPorts(o.output);

    // The standard to judge by, before the meter is asked anything.
    std::optional<StandardJudge> judge;
    if (!o.standard.empty()) {
        const StandardChoice named = splitStandardChoice(o.standard, &pathExists);
        QFile file(QFile::decodeName(QByteArray::fromStdString(named.file)));
        if (!file.open(QIODevice::ReadOnly))
            return usageError("--standard: " + named.file + ": " +
                              file.errorString().toStdString());
        // One byte more than the limit: a file that is too large arrives longer than the limit and
        // can be told from one that just fits, without reading all of it.
        const QByteArray bytes = file.read(qint64(kMaxLibraryFileBytes) + 1);
        std::string why;
        auto standard = standardFromLibrary(
            std::string_view(bytes.constData(), std::size_t(bytes.size())), named.name, why);
        if (!standard)
            return usageError("--standard: " + named.file + ": " + why);
        // The output file, the recorder and the session get plain pointers to this judge. It is
        // declared before them in main and so is destroyed after them.
        judge.emplace(std::move(*standard));
    }

    // The port.
    PortChoice choice;
    if (o.port) {
        choice = namedPort(*o.port);
        if (choice.kind == PortChoice::Kind::Unknown)
            return usageError("--port " + *o.port + " names no port");
    } else {
        const PortPick pick =
            pickPort(userchoices::lastPort().toStdString(), systemPorts(), &pathExists);
        if (!pick.port) {
            tell(pick.why);
            return toInt(ExitCode::NoDevice);
        }
        choice = namedPort(*pick.port);
    }
    std::unique_ptr<BytePort> device;
    // A second, non-owning pointer to the port held by device, kept for lastOpenError() after a
    // failed open. It stays null for the simulator.
    SerialBytePort *serial = nullptr;
    std::optional<DeviceLock> deviceLock;
    if (choice.kind == PortChoice::Kind::Simulator) {
        device = std::make_unique<SimulatorPort>();
    } else {
        const QString path = QString::fromStdString(choice.device);
        // Another program on the port: it says who, before anything is opened.
        if (const auto holder = portHolder(path)) {
            tell(choice.device + " is held by " + holderText(*holder) +
                 ". Close it there, or name another port with --port.");
            return toInt(ExitCode::PortHeld);
        }
        auto port = std::make_unique<SerialBytePort>(path, QString::fromStdString(choice.label));
        serial = port.get();
        device = std::move(port);
        // Only prepared here; the lock is taken once the port is open.
        deviceLock.emplace(path);
    }

    // The line log, when asked for.
    std::FILE *traceFile = nullptr;
    std::optional<LineLogWriter> traceWriter;
    std::optional<TracingPort> tracing;
    if (!o.traceFile.empty()) {
        std::string problem;
        traceFile = openTraceFile(o.traceFile, problem);
        if (!traceFile) {
            tell("the line log cannot be written to " + o.traceFile + ": " + problem);
            return toInt(ExitCode::CannotWrite);
        }
        traceWriter.emplace(traceFile);
        // The tracing port wraps the device and the session talks through it, so both must outlive
        // the session. It has to exist before the header is written, which takes its start time
        // from it.
        tracing.emplace(*device, *traceWriter);
        traceWriter->writeHeader(kProgram, TINTRIX_VERSION, portText(choice),
                                 tracing->startedWallMs());
    }
    BytePort &port = tracing ? static_cast<BytePort &>(*tracing) : *device;

    // The output file, made before the meter is asked, so that a folder that
    // takes no file is told at once.
    std::optional<DownloadFile> outFile;
    if (o.command == CliCommand::Download && o.outputFile()) {
        outFile.emplace(*o.outputFile(), *o.fileFormat, judge ? &*judge : nullptr);
        std::string problem;
        if (!outFile->open(problem)) {
            tell(*o.outputFile() + " cannot be written: " + problem);
            return toInt(ExitCode::CannotWrite);
        }
    }

    // The records database, before the meter is asked anything: one that cannot
    // keep the readings is told at once.
    std::optional<RecordKeeper> recorder;
    if (o.record) {
        Records::Config config;
        config.localPath = RecordKeeper::tintrixRecordsPath();
        config.settings = RecordsSettings::load();
        const QString job = !o.job.empty()
                                ? QString::fromStdString(o.job)
                                : QString::fromLatin1(gridListCaption(o.command)) +
                                      QLatin1Char(' ') +
                                      QDateTime::currentDateTime().toString(Qt::ISODate);
        recorder.emplace(std::move(config), QString::fromStdString(portText(choice)), job,
                         judge ? &*judge : nullptr);
        std::string problem;
        if (!recorder->open(problem)) {
            tell("the records database cannot keep the readings: " + problem);
            return toInt(ExitCode::CannotWrite);
        }
        // A problem reported together with success is only a message; the command goes on.
        if (!problem.empty())
            tell(problem);
    }

    std::string reason;
    if (!port.open(&reason)) {
        ExitCode code = ExitCode::LineLost;
        if (serial) {
            code = exitCodeForOpen(serial->lastOpenError(), inspectDevice(choice.device));
            if (code == ExitCode::PortHeld) {
                // The check before the open found no holder, so one found now came in between. If
                // none can be named, the reason given by the port stays.
                if (const auto holder = portHolder(QString::fromStdString(choice.device)))
                    reason = choice.device + " is held by " + holderText(*holder) +
                             ". Close it there, or name another port with --port.";
            }
        }
        tell(reason);
        return toInt(code);
    }
    // The earlier check went by this path; the lock also meets a program that reached the same
    // device by another path. The simulator has no lock and passes.
    if (deviceLock && !deviceLock->lock()) {
        tell(choice.device + " is held by another program under another name of the device. "
                             "Close it there, or name another port with --port.");
        return toInt(ExitCode::PortHeld);
    }

    EventLoopClock clock;
    // A data file without an output file is written whole to standard output by the writer below,
    // not by the session's own printing.
    const bool printAsFile =
        o.command == CliCommand::Download && o.fileFormat == FileFormat::Tnd && !o.outputFile();
    CliSession::Io io;
    io.out = writeOut;
    io.err = tell;
    // Progress is drawn only on a terminal; in a redirected log the redrawn lines would pile up.
    if (o.command == CliCommand::Download && ::isatty(STDERR_FILENO)) {
        io.progress = [](std::size_t received, std::size_t expected) {
            // The carriage return goes back to the start of the line and the fixed width lets each
            // value cover the last: 7.5 is padded to five characters. The newline comes once
            // everything expected has arrived.
            std::fprintf(stderr, "\r%5.1f%% Completed", percentCompleted(received, expected));
            if (received >= expected)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }
    CliSession::Settings settings;
    settings.format = o.output;
    settings.timeout = o.timeout;
    settings.judge = judge ? &*judge : nullptr;
    settings.recorder = recorder ? &*recorder : nullptr;
    CliSession session(port, clock, io, settings, [&clock] { clock.stop(); });

    // Ctrl+C and SIGTERM end the command through the event loop.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    // The handlers are installed only once the pair and its notifier exist, so onSignal always has
    // an end to write to. If the pair cannot be made, both signals keep their default action and
    // end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        // Runs from the event loop and not inside the signal, so it may call into the session. One
        // byte is read for each activation, so a second Ctrl+C arrives as a second interrupt.
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&session] {
            char which = 0;
            if (::read(signalPipe[0], &which, 1) == 1)
                session.interrupt(which == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted);
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    ExitCode code = ExitCode::Done;
    switch (o.command) {
    case CliCommand::Display:
        code = session.display(o.follow);
        break;
    case CliCommand::Measure:
        code = session.measure(o.count);
        break;
    case CliCommand::Settings:
        code = session.settings();
        break;
    case CliCommand::Download:
        if (outFile || printAsFile) {
            // What this writer returns decides the command's exit code. It captures main's
            // variables by reference, which holds because it is used only during this call.
            code = session.download([&](const MemoryDownload &d) {
                const std::string created =
                    linelog::isoUtcText(linelog::millisecondsOf(clock.wallTime()));
                if (!outFile) {
                    // A data file on standard output; judged all the same.
                    ReadingPrinter judging(OutputFormat::Text, ReadingPrinter::Source::Memory,
                                           settings.judge);
                    // The printed lines are dropped; the loop is there for the counts behind the
                    // summary and the exit code.
                    for (std::size_t i = 0; i < d.readings.size(); ++i)
                        judging.reading(int(i) + 1, d.readings[i]);
                    if (!writeOut(memoryDataFileText(d)))
                        return ExitCode::OutputClosed;
                    if (judge)
                        tell(judgedSummary(judging, judge->standard()));
                    return judging.notPassed() > 0 ? ExitCode::NotPassed : ExitCode::Done;
                }
                std::string problem;
                // The target is replaced only as the last step of write(), so after a failure the
                // message can add what became of an earlier file.
                if (!outFile->write(d, created, problem)) {
                    tell(*o.outputFile() + " could not be written: " + problem + " " +
                         SafeFileWriter::earlierFileText(false).toStdString());
                    return ExitCode::CannotWrite;
                }
                if (judge)
                    tell(judgedSummary(outFile->judging(), judge->standard()));
                return outFile->judging().notPassed() > 0 ? ExitCode::NotPassed : ExitCode::Done;
            });
        } else {
            code = session.download();
        }
        break;
    // Ports has already returned above.
    case CliCommand::Ports:
    case CliCommand::None:
        break;
    }
    // Reached however the command ended, so readings taken before an interrupt or a lost line are
    // finished in the database too.
    if (recorder) {
        std::string summary;
        const bool kept = recorder->finish(summary);
        tell(summary);
        // A failure to keep the records replaces only the codes of a command that ran to its end:
        // NotPassed (1) becomes CannotWrite (73), while MeterSilent (69) stays, as it tells the
        // earlier cause.
        if (!kept && (code == ExitCode::Done || code == ExitCode::NotPassed))
            code = ExitCode::CannotWrite;
    }
    // Trouble with the log brings a message only; the exit code stays that of the command.
    if (traceWriter && !traceWriter->good())
        tell("the line log could not be written whole to " + o.traceFile);
    if (traceFile)
        std::fclose(traceFile);
    return toInt(code);
}
