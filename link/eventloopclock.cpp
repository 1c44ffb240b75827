#include "eventloopclock.h"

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
    // Coarse timers may fire up to 5 % early, and a nested loop may return for
    // other reasons: sleep again until the deadline has really passed.
    while (!m_stopping) {
        const auto left = deadline - now();
        if (left.count() <= 0)
            return;
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &EventLoopClock::stopRequested, &loop, &QEventLoop::quit);
        timer.start(left);
        loop.exec();
    }
}

void EventLoopClock::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    emit stopRequested();
}
