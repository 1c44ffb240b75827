// meter-sim: plays the meter on a pseudo-terminal at the real line speed.
//
// The first line of standard output is the terminal's device path. After it comes
// one line per byte the meter received: "rx A" for a letter, "rx 0x1b" for any
// other byte. Control lines on standard input steer the meter at run time:
//   silence on | silence off     the meter falls silent, or speaks again
//   records N                    N plausible stored records
//   garbage N                    N garbage bytes on the line now
//   misframe K                   the next K display frames have a wrong ETX
//   cut K [L]                    the next reply (to letter L only, when given)
//                                stops after K bytes
//   reply L XX XX ...            the next reply to letter L is these bytes (hex)
//                                instead of the normal one; each line queues one
//   lively on | lively off       changing readings, or still ones
//   show U M D                   still readings: the L*a*b* view showing the
//                                three values on the upper, middle, lower readout
//   measurement V1 ... V27       still readings: the 27 values of the frames'
//                                measurement block, in thousandths ("-0" is a
//                                negative zero), differences valid
//   unplug | plug                closes the terminal / opens a new one (printed
//                                as "device PATH"; the link, if any, follows)
//   quit                         ends the program
// The end of standard input is no reason to end; quit, SIGTERM and SIGINT are.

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

#include <charconv>
#include <csignal>
#include <cstdio>
#include <sstream>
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

bool isLetter(const std::string &word)
{
    return word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z';
}

// Carries out one control line; unknown lines are reported on standard error.
void control(const std::string &line, PtyHost &host)
{
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    int n = -1;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
    const bool ok = error == std::errc() && end == arg.data() + arg.size() && n >= 0;
    const bool onOff = arg == "on" || arg == "off";
    if (word.empty()) {
        return;
    } else if (word == "quit") {
        QCoreApplication::quit();
    } else if (word == "silence" && onOff) {
        host.change([on = arg == "on"](SimulatedMeter &m) { m.setSilent(on); });
    } else if (word == "records" && ok && n <= 255) {
        host.change([n](SimulatedMeter &m) { m.setPlausibleRecords(n); });
    } else if (word == "garbage" && ok) {
        host.change([n](SimulatedMeter &m) { m.injectGarbage(static_cast<std::size_t>(n)); });
    } else if (word == "misframe" && ok) {
        host.change([n](SimulatedMeter &m) { m.misframeNextFrames(n); });
    } else if (word == "cut" && ok) {
        // With a letter, the handshake's reply that comes first stays whole.
        std::string letter;
        in >> letter;
        if (!letter.empty() && !isLetter(letter)) {
            std::fprintf(stderr, "meter-sim: cut takes a number and a capital letter\n");
            return;
        }
        host.change([n, l = letter.empty() ? '\0' : letter[0]](SimulatedMeter &m) {
            m.cutNextReply(static_cast<std::size_t>(n), l);
        });
    } else if (word == "reply" && isLetter(arg)) {
        Bytes bytes;
        for (std::string hex; in >> hex;) {
            unsigned value = 0;
            const auto [at, bad] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
            if (bad != std::errc() || at != hex.data() + hex.size() || value > 0xFF) {
                std::fprintf(stderr, "meter-sim: reply takes a letter and hex bytes\n");
                return;
            }
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
        host.change([l = arg[0], bytes](SimulatedMeter &m) { m.reply(l, bytes); });
    } else if (word == "lively" && onOff) {
        host.change([on = arg == "on"](SimulatedMeter &m) { m.setLively(on); });
    } else if (word == "show") {
        double values[3] = {};
        std::istringstream numbers(line.substr(line.find("show") + 4));
        if (!(numbers >> values[0] >> values[1] >> values[2])) {
            std::fprintf(stderr, "meter-sim: show takes three numbers\n");
            return;
        }
        host.change([values](SimulatedMeter &m) {
            m.setLively(false);
            sim::DisplayState state;
            state.readout(sim::DisplayState::Upper, values[0])
                .readout(sim::DisplayState::Middle, values[1])
                .readout(sim::DisplayState::Lower, values[2]);
            m.setDisplay(state);
        });
    } else if (word == "measurement") {
        sim::MeasurementBlockBuilder block;
        std::istringstream values(line.substr(line.find("measurement") + 11));
        std::string value;
        int count = 0;
        while (count < sim::MeasurementBlockBuilder::kValues && values >> value) {
            const bool negative = value.front() == '-';
            const std::string digits = negative ? value.substr(1) : value;
            int magnitude = -1;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            if (error != std::errc() || end != digits.data() + digits.size() || magnitude < 0 ||
                magnitude > 0x7FFFFF)
                break;
            block.value(++count, magnitude, negative);
        }
        if (count != sim::MeasurementBlockBuilder::kValues || values >> value) {
            std::fprintf(stderr, "meter-sim: measurement takes 27 values in thousandths\n");
            return;
        }
        block.diffValid(true);
        host.change([bytes = block.bytes()](SimulatedMeter &m) {
            m.setLively(false);
            m.setMeasurement(bytes);
        });
    } else if (word == "unplug") {
        host.close();
    } else if (word == "plug") {
        std::string why;
        if (host.open(&why))
            printLine("device " + host.devicePath());
        else
            std::fprintf(stderr, "meter-sim: %s\n", why.c_str());
    } else {
        std::fprintf(stderr, "meter-sim: unknown control line: %s\n", line.c_str());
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
    parser.addOptions({linkOption, livelyOption, stillOption, recordsOption, periodOption,
                       silentOption, exitOption});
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
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // closed: the meter plays on
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            control(line, host);
        }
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
