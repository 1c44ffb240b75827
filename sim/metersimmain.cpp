// meter-sim: plays the meter on a pseudo-terminal at the real line speed.
//
// The first line of standard output is the terminal's device path. After it comes
// one line per byte the meter received: "rx A" for a letter, "rx 0x1b" for any
// other byte; with --log-sent also one line per piece it put on the terminal:
// "tx 02 FF 0C FF 03". Control lines on standard input steer the meter at run time
// (silence on|off, records N, garbage N, misframe K, cut K [L], reply L XX ...,
// lively on|off, show U M D, measurement V1 ... V27, unplug, plug, quit; see
// controlline.h); a line it cannot take is refused on standard error with the
// reason.
// The end of standard input is no reason to end; quit, SIGTERM and SIGINT are.

#include "controlline.h"
#include "ptyhost.h"
#include "simulatedmeter.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

void printLine(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printReceived(const Bytes &bytes)
{
    for (std::uint8_t b : bytes) {
        char line[16];
        if (b >= 'A' && b <= 'Z')
            std::snprintf(line, sizeof line, "rx %c", b);
        else
            std::snprintf(line, sizeof line, "rx 0x%02x", b);
        printLine(line);
    }
}

void printSent(const Bytes &bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "tx";
    for (std::uint8_t b : bytes) {
        line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    printLine(line);
}

void printRefusal(const std::string &why)
{
    std::fprintf(stderr, "meter-sim: %s\n", why.c_str());
}

// Carries out one control line; a line that cannot be taken is refused on
// standard error.
void control(const std::string &text, PtyHost &host)
{
    const ControlLine line = parseControlLine(text);
    switch (line.kind) {
    case ControlLine::Kind::Empty:
        return;
    case ControlLine::Kind::Refused:
        printRefusal(line.refusal);
        return;
    case ControlLine::Kind::Quit:
        QCoreApplication::quit();
        return;
    case ControlLine::Kind::Unplug:
        host.close();
        return;
    case ControlLine::Kind::Plug: {
        std::string why;
        if (host.open(&why))
            printLine("device " + host.devicePath());
        else
            printRefusal(why);
        return;
    }
    default: {
        std::string refusal;
        host.change([&](SimulatedMeter &m) { refusal = applyControlLine(m, line); });
        if (!refusal.empty())
            printRefusal(refusal);
        return;
    }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Started with standard input, output or error closed, the terminal would
    // take their numbers and be read as control lines: fill them with /dev/null.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd)
            return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("meter-sim");
    QCoreApplication::setApplicationVersion(TINTRIX_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays the colour meter on a pseudo-terminal at 19200 baud and prints the "
        "terminal's device path as its first line.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption linkOption("link", "Publish the device as the symbolic link <path>.",
                                        "path");
    const QCommandLineOption livelyOption("lively", "Changing, plausible readings (the default).");
    const QCommandLineOption stillOption("no-lively", "Still readings that change only by script.");
    const QCommandLineOption recordsOption("records", "Stored records (default 12).", "n", "12");
    const QCommandLineOption periodOption("period", "Display frame period (default 120).", "ms",
                                          "120");
    const QCommandLineOption silentOption("silent", "Start silent (as with 'silence on').");
    const QCommandLineOption exitOption("exit-after", "End after this many seconds.", "seconds");
    const QCommandLineOption sentOption(
        "log-sent", "Also print each piece put on the terminal (\"tx 02 FF 0C FF 03\").");
    parser.addOptions({linkOption, livelyOption, stillOption, recordsOption, periodOption,
                       silentOption, exitOption, sentOption});
    parser.process(app);

    bool ok = true;
    const int records = parser.value(recordsOption).toInt(&ok);
    if (!ok || records < 0 || records > 255) {
        std::fprintf(stderr, "meter-sim: --records takes 0 to 255\n");
        return 2;
    }
    const int period = parser.value(periodOption).toInt(&ok);
    if (!ok || period <= 0) {
        std::fprintf(stderr, "meter-sim: --period takes a positive number of milliseconds\n");
        return 2;
    }

    SimulatedMeter meter;
    meter.setFramePeriod(std::chrono::milliseconds(period));
    meter.setLively(!parser.isSet(stillOption));
    meter.setPlausibleRecords(records);
    meter.setSilent(parser.isSet(silentOption));

    PtyHost host(meter);
    host.onReceived = printReceived;
    if (parser.isSet(sentOption))
        host.onSent = printSent;
    std::string error;
    if (!host.open(&error)) {
        std::fprintf(stderr, "meter-sim: %s\n", error.c_str());
        return 1;
    }
    // The link is in place before the path is printed, so whoever reads the
    // path finds the link too.
    if (parser.isSet(linkOption) &&
        !host.publishLink(parser.value(linkOption).toStdString(), &error)) {
        std::fprintf(stderr, "meter-sim: %s\n", error.c_str());
        return 1;
    }
    printLine(host.devicePath());

    // SIGTERM and SIGINT end the program through the event loop, so that the
    // link and the terminal are cleaned up.
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });

    // Control lines from standard input.
    ControlLineReader lines;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // closed: the meter plays on
            return;
        }
        lines.add(std::string_view(buffer, static_cast<std::size_t>(n)));
        while (const auto line = lines.next())
            control(*line, host);
    });

    if (parser.isSet(exitOption)) {
        const double seconds = parser.value(exitOption).toDouble(&ok);
        if (!ok || seconds < 0) {
            std::fprintf(stderr, "meter-sim: --exit-after takes a number of seconds\n");
            return 2;
        }
        QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &app,
                           [] { QCoreApplication::quit(); });
    }

    app.exec();
    host.close();
    return 0;
}
