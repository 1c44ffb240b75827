#pragma once

#include "byteport.h"
#include "linelog.h"

#include <chrono>
#include <functional>

// A port that passes everything on to another port and tells a line log sink
// each write and each read that returned bytes, with its times. Clearing the
// input reads what is waiting and drops it unread ("x" in the log), so that the
// log holds every byte that came off the line, not only those the program used.
// Opening the line, its loss and its return are noted. A few hundred
// nanoseconds a piece: it stays in the program whether anybody reads the log
// or not.
class TracingPort : public BytePort {
public:
    // The log's times: monotonic since the log started, and the wall clock (UTC,
    // milliseconds since 1970).
    struct Times {
        linelog::Micros monotonic{0};
        std::int64_t wallMs = 0;
    };
    using TimeSource = std::function<Times()>;

    // The log starts now; without a time source the system's clocks are read.
    TracingPort(BytePort &inner, LineLogSink &sink, TimeSource times = {});

    bool open(std::string *errorText = nullptr) override;
    void write(const Bytes &bytes) override;
    Bytes readAvailable() override;
    void clearInput() override;
    std::optional<std::size_t> available() override;
    bool isConnected() const override { return m_inner.isConnected(); }
    std::string name() const override { return m_inner.name(); }

    BytePort &inner() const { return m_inner; }
    // When the log started, by the wall clock.
    std::int64_t startedWallMs() const { return m_startedWallMs; }

private:
    Times now() const;
    void noteConnection();

    BytePort &m_inner;
    LineLogSink &m_sink;
    TimeSource m_times;
    std::chrono::steady_clock::time_point m_start;
    std::int64_t m_startedWallMs = 0;
    bool m_connected = true;
};
