// The program's clock: waits that process events, last their full time, nest,
// and give up when the program ends.
#include "eventloopclock.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class EventLoopClockTest : public QObject {
    Q_OBJECT
private slots:
    void waitNeverEndsEarly_data();
    void waitNeverEndsEarly();
    void eventsRunDuringWait();
    void nestedWaits();
    void stopEndsWaits();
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
    QVERIFY(wall.elapsed() >= ms);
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

QTEST_GUILESS_MAIN(EventLoopClockTest)
#include "tst_eventloopclock.moc"
