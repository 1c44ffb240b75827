// How soon a key's exchange reaches the line: "Memory" pressed at random moments
// of the display poll (while a tick waits for a frame, sleeps on the meter's
// beat, sends its keep-alive, or between ticks), against meter-sim on a
// pseudo-terminal with the program's own event-loop clock. Measured from the
// press to the first letter of the exchange (the handshake's 'A') leaving the
// program, for each press; printed: median and longest, over all presses and
// over those that found a poll tick holding the line.
//
// usage: bench_keydelay [presses] [meter-sim]   (offscreen unless QT_QPA_PLATFORM says otherwise)
// Goals: median at most 0.02 s, longest at most 0.06 s.
#include "eventloopclock.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "serialbyteport.h"
#include "session.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// The serial line, with the moment of the first 'A' written after arm().
class WatchedPort : public BytePort {
public:
    explicit WatchedPort(BytePort &port) : m_port(port) {}
    bool open(std::string *errorText) override { return m_port.open(errorText); }
    void write(const Bytes &bytes) override
    {
        if (m_armed && !m_firstA && std::find(bytes.begin(), bytes.end(), 'A') != bytes.end())
            m_firstA = Steady::now();
        m_port.write(bytes);
    }
    Bytes readAvailable() override { return m_port.readAvailable(); }
    void clearInput() override { m_port.clearInput(); }
    std::optional<std::size_t> available() override { return m_port.available(); }
    bool isConnected() const override { return m_port.isConnected(); }
    std::string name() const override { return m_port.name(); }

    void arm()
    {
        m_armed = true;
        m_firstA.reset();
    }
    std::optional<Steady::time_point> firstA() const { return m_firstA; }

private:
    BytePort &m_port;
    bool m_armed = false;
    std::optional<Steady::time_point> m_firstA;
};

double seconds(Steady::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double longest(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const QString simPath =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(METER_SIM_PATH);

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    // One stored record: each download is short, and its key is what is measured.
    sim.start(simPath, {"--link", link, "--no-lively", "--records", "1"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_keydelay: meter-sim did not start (%s)\n", qPrintable(simPath));
        return 1;
    }

    EventLoopClock clock;
    SerialBytePort serial(link, QStringLiteral("meter"));
    WatchedPort port(serial);
    Session session(port, clock, 0, QStringLiteral("meter"), nullptr,
                    [](QMessageBox::Icon, const QString &text, const QString &) {
                        std::fprintf(stderr, "message: %s\n", qPrintable(text));
                    });
    PanelWindow &panel = session.panel();
    std::string reason;
    if (!session.load(&reason)) {
        std::fprintf(stderr, "bench_keydelay: %s\n", reason.c_str());
        return 1;
    }
    panel.show();
    if (!QTest::qWaitFor([&] { return !session.poll().view().up.text.empty(); }, 5000)) {
        std::fprintf(stderr, "bench_keydelay: the meter is not heard\n");
        return 1;
    }

    std::printf("key to line: \"Memory\" pressed %d times at random moments of the display "
                "poll, to its first letter on the line\n",
                presses);
    std::printf("%5s %10s %12s\n", "press", "delay s", "line held by");
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> pause(0, 600);
    std::vector<double> all, duringTick;
    // The record of each download goes into the Data List; its row ends the press.
    ReadingListWindow *list = session.lists().showDataList();
    for (int press = 1; press <= presses; ++press) {
        const int rowsBefore = list->rowCount();
        std::optional<Steady::time_point> pressedAt;
        bool tickHeld = false;
        // The program's own event loop, as app.exec() runs it (a loop that sleeps
        // between looks, as QTest's waits do, would delay what the poll hands on).
        QEventLoop loop;
        const QMetaObject::Connection listed =
            QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
                if (list->rowCount() == rowsBefore + 1)
                    loop.quit();
            });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // From the event loop, as a click comes: inside a tick's wait as often as not.
        QTimer::singleShot(pause(random), Qt::PreciseTimer, &panel, [&] {
            tickHeld = session.line().holder() == MeterLine::Use::Poll;
            port.arm();
            pressedAt = Steady::now();
            panel.pressKey(QStringLiteral("Memory"));
        });
        loop.exec();
        QObject::disconnect(listed);
        if (!pressedAt || !port.firstA() || list->rowCount() != rowsBefore + 1) {
            std::fprintf(stderr, "bench_keydelay: press %d did not download its record\n", press);
            return 1;
        }
        const double delay = seconds(*port.firstA() - *pressedAt);
        all.push_back(delay);
        if (tickHeld)
            duringTick.push_back(delay);
        std::printf("%5d %10.4f %12s\n", press, delay, tickHeld ? "poll tick" : "nothing");
        std::fflush(stdout);
    }
    std::printf("all %zu presses: median %.4f s (goal <= 0.02), longest %.4f s (goal <= 0.06)\n",
                all.size(), median(all), longest(all));
    std::printf("%zu presses during a poll tick: median %.4f s, longest %.4f s\n",
                duringTick.size(), median(duringTick), longest(duringTick));
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
