#pragma once

// Plays a SimulatedMeter on a pseudo-terminal at the real line speed: what the PC
// writes to the terminal reaches the meter, and the meter's bytes are written to
// the terminal as they fall due, a few milliseconds' worth at a time (as a USB
// adapter delivers them). Between frames it sleeps until the next thing is due.

#include "simulatedmeter.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class PtyHost {
public:
    explicit PtyHost(SimulatedMeter &meter);
    ~PtyHost();
    PtyHost(const PtyHost &) = delete;
    PtyHost &operator=(const PtyHost &) = delete;

    // Opens a raw pseudo-terminal and starts playing. On failure returns false
    // with the reason in errorText.
    bool open(std::string *errorText);
    // The terminal's device path ("/dev/pts/3"); empty while closed.
    const std::string &devicePath() const { return m_device; }
    bool isOpen() const { return m_master >= 0; }

    // Publishes the device under a symbolic link, replacing whatever is there;
    // the link follows a later open() and goes with close().
    bool publishLink(const std::string &linkPath, std::string *errorText);
    // Removes the link (only while it still points to this device) and closes the
    // terminal: to the program on the other side the line is unplugged.
    void close();

    // Changes the meter at the present time (a control line): the meter is
    // brought up to now first, and what the change puts on the line goes out.
    void change(const std::function<void(SimulatedMeter &)> &what);

    // Called with each piece the PC wrote, after the meter has taken it.
    std::function<void(const Bytes &)> onReceived;
    // Called with each piece the meter put on the terminal, once it is there.
    std::function<void(const Bytes &)> onSent;

private:
    SimulatedMeter::Micros elapsed() const;
    void readFromPc();
    void pump();
    void schedule();

    SimulatedMeter &m_meter;
    std::chrono::steady_clock::time_point m_start;
    int m_master = -1;
    int m_slave = -1; // held open so that the master never sees a hang-up
    std::string m_device;
    std::string m_link;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer;
};
