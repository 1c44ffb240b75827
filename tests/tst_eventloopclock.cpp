// The program's clock: waits that process events, last their full time, nest,
// and give up when the program ends or a handler in them says so; and sleep
// while the meter's bytes gather.
#include "bytewait.h"
#include "eventloopclock.h"
#include "serialbyteport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

using namespace std::chrono_literals;

namespace {

#ifdef Q_OS_LINUX
// How often this thread has gone to sleep and woken up again.
long wakeUps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A pseudo-terminal whose far end sends `pieces` pieces of 31 bytes, one every
// 16 ms, from a thread of its own, as a USB adapter at 19200 baud hands them on.
class PieceSender {
public:
    PieceSender()
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, &raw, nullptr) == 0)
            m_device = QString::fromLocal8Bit(name);
    }
    ~PieceSender()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_master);
        ::close(m_slave);
    }
    const QString &device() const { return m_device; }
    void send(int pieces)
    {
        m_thread = std::thread([this, pieces] {
            for (int i = 0; i < pieces; ++i) {
                [[maybe_unused]] auto n = ::write(m_master, Bytes(31, 0x55).data(), 31);
                std::this_thread::sleep_for(16ms);
            }
        });
    }
    void finish() { m_thread.join(); }

private:
    int m_master = -1, m_slave = -1;
    QString m_device;
    std::thread m_thread;
};
#endif

} // namespace

class EventLoopClockTest : public QObject {
    Q_OBJECT
private slots:
    void waitNeverEndsEarly_data();
    void waitNeverEndsEarly();
    void eventsRunDuringWait();
    void nestedWaits();
    void stopEndsWaits();
    void handlerEndsTheWaitItRunsIn();
    void waitSleepsWhileBytesGather();
    void waitForBytesWakesOnceTheyCanHaveCome();
};

void EventLoopClockTest::waitNeverEndsEarly_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("20 ms") << 20;
    QTest::newRow("200 ms") << 200;
    QTest::newRow("2 s") << 2000;
}

void EventLoopClockTest::waitNeverEndsEarly()
{
    QFETCH(int, ms);
    EventLoopClock clock;
    QElapsedTimer wall;
    wall.start();
    const auto start = clock.now();
    delay(clock, std::chrono::milliseconds(ms));
    QVERIFY(clock.now() - start >= std::chrono::milliseconds(ms));
    // The clock reads whole milliseconds: a wait that starts late in one ends when
    // the reading has moved on by its length, which may be less than a millisecond
    // short of it in real time, never more.
    QVERIFY2(wall.nsecsElapsed() > (ms - 1) * 1000000LL,
             qPrintable(QString::number(wall.nsecsElapsed())));
}

void EventLoopClockTest::eventsRunDuringWait()
{
    EventLoopClock clock;
    int fired = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&fired] { ++fired; });
    ticker.start();
    delay(clock, 200ms);
    QVERIFY(fired >= 5);
}

void EventLoopClockTest::nestedWaits()
{
    // A handler that runs inside a wait and waits longer itself: the outer wait
    // returns once both deadlines have passed, and not before its own.
    EventLoopClock clock;
    bool innerDone = false;
    QTimer::singleShot(20, [&] {
        delay(clock, 300ms);
        innerDone = true;
    });
    const auto start = clock.now();
    delay(clock, 100ms);
    QVERIFY(innerDone);
    QVERIFY(clock.now() - start >= 300ms);

    const auto again = clock.now();
    delay(clock, 50ms);
    QVERIFY(clock.now() - again >= 50ms);
}

void EventLoopClockTest::stopEndsWaits()
{
    EventLoopClock clock;
    QTimer::singleShot(50, &clock, &EventLoopClock::stop);
    QElapsedTimer wall;
    wall.start();
    delay(clock, 5000ms);
    QVERIFY(clock.stopping());
    QVERIFY(wall.elapsed() < 2000);
    delay(clock, 5000ms); // every later wait returns at once
    QVERIFY(wall.elapsed() < 2000);
}

void EventLoopClockTest::handlerEndsTheWaitItRunsIn()
{
    // A wait told when to end early ends as soon as a handler run inside it says
    // so, not at its deadline; a wait of the handler's own is not cut short.
    EventLoopClock clock;
    bool asked = false;
    bool innerDone = false;
    QTimer::singleShot(50, [&] {
        asked = true;
        delay(clock, 100ms);
        innerDone = true;
    });
    QElapsedTimer wall;
    wall.start();
    const auto start = clock.now();
    clock.waitUntil(start + 5000ms, [&] { return asked; });
    QVERIFY(innerDone);
    QVERIFY(clock.now() - start >= 150ms);
    QVERIFY2(wall.elapsed() < 2000, qPrintable(QString::number(wall.elapsed())));
    // Already true: it does not wait at all.
    const auto again = clock.now();
    clock.waitUntil(again + 5000ms, [] { return true; });
    QVERIFY(clock.now() - again < 1000ms);
}

void EventLoopClockTest::waitSleepsWhileBytesGather()
{
#ifdef Q_OS_LINUX
    // A wait with nothing to do wakes the program for its deadline only, however
    // many pieces the line delivers meanwhile: they wait in the system's buffer.
    PieceSender line;
    SerialBytePort port(line.device(), QStringLiteral("pty"));
    QVERIFY(port.open());
    EventLoopClock clock;
    line.send(18);
    const long before = wakeUps();
    delay(clock, 300ms);
    const long woken = wakeUps() - before;
    line.finish();
    QVERIFY2(woken <= 2, qPrintable(QStringLiteral("%1 wake-ups").arg(woken)));
    QCOMPARE(port.readAvailable(), Bytes(18 * 31, 0x55));
#else
    QSKIP("counts the wake-ups of a thread as Linux does");
#endif
}

void EventLoopClockTest::waitForBytesWakesOnceTheyCanHaveCome()
{
#ifdef Q_OS_LINUX
    // A 124-byte burst in four pieces: the wait for 105 of them wakes when they can
    // have come at the line's rate, not for every piece.
    PieceSender line;
    SerialBytePort port(line.device(), QStringLiteral("pty"));
    QVERIFY(port.open());
    EventLoopClock clock;
    const auto start = clock.now();
    line.send(4);
    const long before = wakeUps();
    waitForBytes(port, clock, 105, start + 20ms, start + 2000ms, 20ms);
    const long woken = wakeUps() - before;
    const auto took = clock.now() - start;
    line.finish();
    QVERIFY2(woken <= 3, qPrintable(QStringLiteral("%1 wake-ups").arg(woken)));
    QVERIFY2(took >= 48ms && took < 200ms, qPrintable(QString::number(took.count())));
    QCOMPARE(port.readAvailable().size(), std::size_t(4 * 31));
#else
    QSKIP("counts the wake-ups of a thread as Linux does");
#endif
}

QTEST_GUILESS_MAIN(EventLoopClockTest)
#include "tst_eventloopclock.moc"
