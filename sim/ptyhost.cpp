#include "ptyhost.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>

using namespace std::chrono_literals;

namespace {

// While bytes are on their way they go out every 16 ms, in pieces of about 31
// bytes, as a USB adapter's latency timer delivers them.
constexpr auto kSendStep = 16ms;

std::string errnoText(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PtyHost::PtyHost(SimulatedMeter &meter) : m_meter(meter), m_start(std::chrono::steady_clock::now())
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        pump();
        schedule();
    });
}

PtyHost::~PtyHost()
{
    close();
}

SimulatedMeter::Micros PtyHost::elapsed() const
{
    return std::chrono::duration_cast<SimulatedMeter::Micros>(std::chrono::steady_clock::now() -
                                                              m_start);
}

bool PtyHost::open(std::string *errorText)
{
    if (isOpen())
        return true;
    // A fresh terminal is cooked (echo, signals, CR/LF mapping): the line must be raw.
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    char name[PATH_MAX] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        if (errorText)
            *errorText = errnoText("openpty");
        m_master = m_slave = -1;
        return false;
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_device = name;

    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readFromPc(); });
    if (!m_link.empty())
        publishLink(m_link, nullptr);
    change([](SimulatedMeter &m) { m.plugIn(); });
    return true;
}

bool PtyHost::publishLink(const std::string &linkPath, std::string *errorText)
{
    m_link = linkPath;
    if (!isOpen())
        return true;
    // Make the new link beside the old one and rename it over: the path never
    // goes missing for a program that looks for it.
    const std::string temporary = linkPath + ".meter-sim-" + std::to_string(getpid());
    ::unlink(temporary.c_str());
    if (::symlink(m_device.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        if (errorText)
            *errorText = errnoText(linkPath.c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PtyHost::close()
{
    if (!isOpen())
        return;
    if (!m_link.empty()) {
        // Another simulator may have taken the link over meanwhile: leave it then.
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(m_link.c_str(), target, sizeof target - 1);
        if (n > 0 && m_device == std::string(target, static_cast<std::size_t>(n)))
            ::unlink(m_link.c_str());
    }
    m_timer.stop();
    m_notifier.reset();
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
    m_device.clear();
    m_meter.advanceTo(elapsed());
    m_meter.unplug();
}

void PtyHost::change(const std::function<void(SimulatedMeter &)> &what)
{
    // The meter's time stands still while nothing is due; without this a change
    // would take effect in the past.
    m_meter.advanceTo(elapsed());
    what(m_meter);
    pump();
    schedule();
}

void PtyHost::readFromPc()
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            const Bytes bytes(buffer, buffer + n);
            m_meter.advanceTo(elapsed());
            m_meter.write(bytes);
            if (onReceived)
                onReceived(bytes);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Cannot happen while the slave is held open; do not spin if it does.
            std::fprintf(stderr, "meter-sim: %s\n", errnoText("read").c_str());
            m_notifier->setEnabled(false);
        }
        break;
    }
    pump();
    schedule();
}

void PtyHost::pump()
{
    if (!isOpen())
        return;
    m_meter.advanceTo(elapsed());
    const Bytes due = m_meter.readAvailable();
    std::size_t done = 0;
    while (done < due.size()) {
        const ssize_t n = ::write(m_master, due.data() + done, due.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // the terminal's buffer is full: the rest is lost, as in an overrun
    }
    if (onSent && done > 0)
        onSent(done == due.size() ? due : Bytes(due.begin(), due.begin() + long(done)));
}

void PtyHost::schedule()
{
    if (!isOpen())
        return;
    if (m_meter.sending()) {
        m_timer.start(kSendStep);
        return;
    }
    const auto next = m_meter.nextEventTime();
    if (!next) {
        m_timer.stop(); // nothing until the PC writes
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - elapsed());
    m_timer.start(std::max(wait, 1ms));
}
