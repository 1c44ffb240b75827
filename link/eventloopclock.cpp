#include "eventloopclock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// A QTimer: Qt never re-enters a timer's slot while it runs a nested loop.
class QtTimer : public Clock::Timer {
public:
    QtTimer(std::chrono::milliseconds interval, std::function<void()> action)
    {
        m_timer.setInterval(interval);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(action));
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

EventLoopClock::EventLoopClock()
{
    m_elapsed.start();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &EventLoopClock::stop);
}

std::chrono::milliseconds EventLoopClock::now() const
{
    return std::chrono::milliseconds(m_elapsed.elapsed());
}

void EventLoopClock::waitUntil(std::chrono::milliseconds deadline)
{
    waitUntil(deadline, {});
}

void EventLoopClock::waitUntil(std::chrono::milliseconds deadline,
                               const std::function<bool()> &endEarly)
{
    // Waits nest (a handler run inside a wait waits itself): one timer per depth,
    // kept, so that a wait costs no timer set-up.
    if (m_timers.size() <= m_depth) {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        m_timers.push_back(std::move(timer));
    }
    QTimer &timer = *m_timers[m_depth];
    ++m_depth;
    // Sleep in the event loop until the timer (or anything else) wakes it, and go
    // on until the deadline has really passed: coarse timers may fire up to 5 %
    // early, and other events end a turn too. Handling one turn at a time, rather
    // than running a nested loop that is quit, spares a wake-up per wait; and after
    // each turn endEarly is asked, so that a handler of that turn ends the wait.
    while (!m_stopping && !(endEarly && endEarly())) {
        const auto left = deadline - now();
        if (left.count() <= 0)
            break;
        if (!timer.isActive() || timer.remainingTime() > left.count())
            timer.start(left);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    timer.stop();
    --m_depth;
}

std::unique_ptr<Clock::Timer> EventLoopClock::makeTimer(std::chrono::milliseconds interval,
                                                        std::function<void()> action)
{
    return std::make_unique<QtTimer>(interval, std::move(action));
}

void EventLoopClock::post(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void EventLoopClock::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // A wait sleeping in the event loop returns at its next turn: make it come now.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
