#pragma once

#include "clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

// The program's clock: monotonic time, and waits that run the event loop (window
// events and serial port reads go on) while sleeping until a precise timer fires.
class EventLoopClock : public QObject, public Clock {
    Q_OBJECT
public:
    EventLoopClock();

    std::chrono::milliseconds now() const override;
    void waitUntil(std::chrono::milliseconds deadline) override;
    void waitUntil(std::chrono::milliseconds deadline,
                   const std::function<bool()> &endEarly) override;
    bool stopping() const override { return m_stopping; }
    std::unique_ptr<Timer> makeTimer(std::chrono::milliseconds interval,
                                     std::function<void()> action) override;
    void post(std::function<void()> action) override;

    // The program is ending: every wait returns at once from now on.
    void stop();

private:
    QElapsedTimer m_elapsed;
    std::vector<std::unique_ptr<QTimer>> m_timers;
    std::size_t m_depth = 0;
    bool m_stopping = false;
};
