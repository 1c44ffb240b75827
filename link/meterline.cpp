/*
 * Shares the one line to the meter between the poll tick and all other exchanges, with one holder
 * at a time. take hands out a Lease, and releasing it frees the line and posts whatever waited: a
 * single command from request and a queue of actions from outsideExchanges. Both run as events of
 * their own through the clock. The poll timer is started and stopped only in update, which works
 * out from the current state whether it should run, so each change to that state is followed by a
 * call of it.
 */
#include "meterline.h"

#include "protocol.h"

#include <utility>

// The one command that waits for a poll tick to end. Its use is kept so that holder() can name it
// once the tick is over.
struct MeterLine::Pending {
    Use use;
    std::function<void()> command;
};

// The source is left without a line, so only one of the two leases releases it.
MeterLine::Lease::Lease(Lease &&other) noexcept
    : m_line(std::exchange(other.m_line, nullptr)), m_marksBusy(other.m_marksBusy)
{
}

MeterLine::Lease &MeterLine::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        release();
        m_line = std::exchange(other.m_line, nullptr);
        m_marksBusy = other.m_marksBusy;
    }
    return *this;
}

void MeterLine::Lease::release()
{
    // Emptied first, so a second release does nothing.
    MeterLine *line = std::exchange(m_line, nullptr);
    if (!line)
        return;
    // Only a lease that set meterBusy clears it.
    if (m_marksBusy)
        line->m_state.meterBusy = false;
    line->m_holder.reset();
    // A command waited for this tick: it runs as an event of its own, once the
    // tick has unwound, not inside it.
    if (line->m_pending && !line->m_pendingPosted) {
        line->m_pendingPosted = true;
        // The event may run after the MeterLine has gone; the weak pointer then no longer locks
        // and line is not touched.
        line->m_clock.post([alive = std::weak_ptr<bool>(line->m_alive), line] {
            if (alive.lock())
                line->runPending();
        });
    }
    if (!line->m_deferred.empty())
        line->postDeferred();
    line->update();
}

MeterLine::Pause::Pause(Pause &&other) noexcept : m_line(std::exchange(other.m_line, nullptr)) {}

MeterLine::Pause &MeterLine::Pause::operator=(Pause &&other) noexcept
{
    if (this != &other) {
        release();
        m_line = std::exchange(other.m_line, nullptr);
    }
    return *this;
}

void MeterLine::Pause::release()
{
    MeterLine *line = std::exchange(m_line, nullptr);
    if (!line)
        return;
    // Pauses are counted: with two held, polling can resume only after both are released.
    --line->m_pauses;
    line->update();
}

MeterLine::MeterLine(BytePort &port, Clock &clock, MeterState &state)
    : m_port(port), m_clock(clock), m_state(state), m_alive(std::make_shared<bool>(true))
{
    m_timer = m_clock.makeTimer(protocol::kPollInterval, [this] { timerFired(); });
}

MeterLine::~MeterLine() = default;

void MeterLine::startPolling()
{
    m_polling = true;
    update();
}

void MeterLine::endPolling()
{
    m_polling = false;
    update();
}

bool MeterLine::pollRunning() const
{
    return m_timer->isActive();
}

void MeterLine::update()
{
    // A poll tick keeps the timer running: the timer never re-enters its own tick,
    // and the next tick keeps its pace.
    const bool run = m_polling && m_pauses == 0 && !m_pending && m_deferred.empty() &&
                     !exchangeHolds() && !m_clock.stopping();
    // A running timer is left alone, as starting it again would begin its interval anew.
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run && m_timer->isActive())
        m_timer->stop();
}

void MeterLine::timerFired()
{
    pollOnce();
}

// A tick that finds the line taken is skipped, not made up for later.
void MeterLine::pollOnce()
{
    if (m_holder || m_pending || !m_pollTick || m_clock.stopping())
        return;
    // Cannot come back empty, since the conditions for that were checked above. It is held until
    // the tick returns.
    Lease lease = take(Use::Poll);
    m_pollTick();
}

// Returns an empty lease if the line is held or a command waits for it, so nothing slips in ahead
// of that command.
MeterLine::Lease MeterLine::take(Use use, Busy busy)
{
    if (m_holder || m_pending)
        return {};
    m_holder = use;
    // The reading of logging's last 'G' is listed by the next poll tick (logging
    // stopped before it came), unless another exchange comes first: it may change
    // what the display shows.
    if (use != Use::Poll)
        m_state.measurementDue = false;
    const bool marks = busy == Busy::Mark;
    if (marks)
        m_state.meterBusy = true;
    update();
    return Lease(this, marks);
}

std::optional<MeterLine::Use> MeterLine::holder() const
{
    if (m_holder)
        return m_holder;
    if (m_pending)
        return m_pending->use;
    return std::nullopt;
}

// Runs the command at once on a free line, or keeps it if only a poll tick is in the way; both
// return true. A second command during the same tick is refused. The line is not taken here: that
// is left to the command.
bool MeterLine::request(Use use, std::function<void()> command)
{
    if (!m_holder && !m_pending) {
        command();
        return true;
    }
    if (m_holder == Use::Poll && !m_pending) {
        m_pending = std::make_unique<Pending>(Pending{use, std::move(command)});
        m_pendingPosted = false;
        update();
        return true;
    }
    // holder() has a value here, as a free line was dealt with above.
    if (m_refused)
        m_refused(*holder());
    return false;
}

void MeterLine::runPending()
{
    m_pendingPosted = false;
    // Moved out before the command runs: while m_pending is set, take would refuse the command its
    // lease.
    std::unique_ptr<Pending> pending = std::move(m_pending);
    if (!pending)
        return;
    if (!m_clock.stopping())
        pending->command();
    update();
}

void MeterLine::outsideExchanges(std::function<void()> action)
{
    if (!holdsBack()) {
        action();
        return;
    }
    m_deferred.push_back(std::move(action));
    // With no holder there is no release to come that would post the queue, so it is posted here.
    if (!m_holder)
        postDeferred();
    update();
}

void MeterLine::postDeferred()
{
    // As an event of its own, once the exchange has unwound, not inside it.
    if (m_deferredPosted)
        return;
    m_deferredPosted = true;
    m_clock.post([alive = std::weak_ptr<bool>(m_alive), this] {
        if (alive.lock())
            runDeferred();
    });
}

void MeterLine::runDeferred()
{
    // Cleared first, so that an action which defers another can have a new event posted.
    m_deferredPosted = false;
    // Each in turn; an exchange started meanwhile (a command that waited for the
    // line) holds the rest back until it ends.
    while (!m_deferred.empty() && !exchangeHolds()) {
        // Taken off the queue before it runs, so a nested call cannot run it twice. Once the clock
        // is stopping, the actions are dropped unrun.
        std::function<void()> action = std::move(m_deferred.front());
        m_deferred.pop_front();
        update();
        if (!m_clock.stopping())
            action();
    }
    update();
}

MeterLine::Pause MeterLine::pausePoll()
{
    ++m_pauses;
    update();
    return Pause(this);
}

std::string MeterLine::busyText(Use holder)
{
    // Without a default case, a compiler can warn of a Use left out here; such a value gives an
    // empty text.
    switch (holder) {
    case Use::Poll:
        return "The meter's display is being read. Try again in a moment.";
    case Use::Measure:
        return "Live logging is starting. Try again in a moment.";
    case Use::Settings:
        return "The meter's settings are being read. Try again when they have been read.";
    case Use::Memory:
        return "A memory download is running. Try again when it has finished.";
    case Use::Key:
        return "A key command is being sent to the meter. Try again in a moment.";
    case Use::Measurement:
        return "The meter is taking a measurement. Try again in a moment.";
    case Use::Dump:
        return "A diagnostic dump is running. Try again when it has finished.";
    case Use::Command:
        return "A command is being sent to the meter. Try again in a moment.";
    }
    return {};
}
