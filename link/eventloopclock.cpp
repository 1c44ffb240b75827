#include "eventloopclock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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
    // than running a nested loop that is quit, spares a wake-up per wait.
    while (!m_stopping) {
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

void EventLoopClock::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // A wait sleeping in the event loop returns at its next turn: make it come now.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
