/*
 * Forwards each call to the inner port and reports the outcome to the sink, stamped by now().
 * Transfers are recorded only when they carry bytes. After each transfer, clear or count,
 * noteConnection() compares the inner port's state with m_connected, so a loss or return enters
 * the log by the end of the next such call.
 */
#include "tracingport.h"

using linelog::Kind;

TracingPort::TracingPort(BytePort &inner, LineLogSink &sink, TimeSource times)
    : m_inner(inner), m_sink(sink), m_times(std::move(times)),
      m_start(std::chrono::steady_clock::now())
{
    m_startedWallMs =
        m_times ? m_times().wallMs : linelog::millisecondsOf(std::chrono::system_clock::now());
}

TracingPort::Times TracingPort::now() const
{
    if (m_times)
        return m_times();
    return {std::chrono::duration_cast<linelog::Micros>(std::chrono::steady_clock::now() - m_start),
            linelog::millisecondsOf(std::chrono::system_clock::now())};
}

bool TracingPort::open(std::string *errorText)
{
    std::string why;
    const bool opened = m_inner.open(&why);
    const Times t = now();
    m_sink.record(Kind::Note, t.monotonic, t.wallMs, {},
                  opened ? "opened " + m_inner.name()
                         : "could not open " + m_inner.name() + ": " + why);
    // After a failed open this is false, so the next noteConnection() does not report the loss of
    // a line that never opened.
    m_connected = opened && m_inner.isConnected();
    if (!opened && errorText)
        *errorText = why;
    return opened;
}

void TracingPort::write(const Bytes &bytes)
{
    // Taken before the write, so that time spent inside the inner port does not delay the stamp.
    const Times t = now();
    m_inner.write(bytes);
    if (!bytes.empty())
        m_sink.record(Kind::Sent, t.monotonic, t.wallMs, bytes, {});
    noteConnection();
}

Bytes TracingPort::readAvailable()
{
    Bytes got = m_inner.readAvailable();
    if (!got.empty()) {
        const Times t = now();
        m_sink.record(Kind::Received, t.monotonic, t.wallMs, got, {});
    }
    // Comes after the record, so that bytes read just before a loss stand ahead of its note in the
    // log.
    noteConnection();
    return got;
}

void TracingPort::clearInput()
{
    // Reading everything and dropping it is what clearing does; read, the bytes
    // go into the log.
    const Bytes dropped = m_inner.readAvailable();
    if (!dropped.empty()) {
        const Times t = now();
        m_sink.record(Kind::Dropped, t.monotonic, t.wallMs, dropped, {});
    }
    noteConnection();
}

std::optional<std::size_t> TracingPort::available()
{
    const auto count = m_inner.available();
    noteConnection();
    return count;
}

void TracingPort::noteConnection()
{
    const bool connected = m_inner.isConnected();
    if (connected == m_connected)
        return;
    m_connected = connected;
    const Times t = now();
    m_sink.record(Kind::Note, t.monotonic, t.wallMs, {}, connected ? "line back" : "line lost");
}
