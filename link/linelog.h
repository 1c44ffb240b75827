#pragma once

#include "byteport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The line log: every byte that went over the line to the meter, with its time
// and direction, for support when a meter misbehaves. A tracing port (see
// tracingport.h) hands each write and each read that returned bytes to a sink;
// Tintrix keeps the last ten minutes in memory (LineLogRing) until the user saves
// them, tintrix-cli writes them to a file as they come (LineLogWriter).
//
// As text, a header line, then one line per piece:
//
//   # Tintrix 7.0 line log, port /dev/ttyUSB0, started 2026-12-18T05:06:03.123Z
//   2026-12-18T05:06:03.125Z +0.001520 > 41
//   2026-12-18T05:06:03.327Z +0.203311 < 02 FF 12 FF 03
//   2026-12-18T05:06:03.330Z +0.206002 x 02 33
//   2026-12-18T05:06:04.000Z +0.876543 # line lost
//
// Each line: the wall clock in UTC to the millisecond, the monotonic time since
// the log started in seconds to the microsecond (it never goes back, whatever
// the wall clock does), the direction, and the bytes in hex: ">" sent to the
// meter, "<" received from it, "x" received and thrown away unread (the program
// cleared its input), "#" a note instead of bytes.
namespace linelog {
using Micros = std::chrono::microseconds;
using WallTime = std::chrono::system_clock::time_point;

enum class Kind : std::uint8_t { Sent, Received, Dropped, Note };

// One line of a log, as read back.
struct Entry {
    Kind kind = Kind::Note;
    Micros monotonic{0};
    std::int64_t wallMs = 0; // UTC, milliseconds since 1970
    Bytes bytes;             // Sent, Received, Dropped
    std::string note;        // Note

    friend bool operator==(const Entry &, const Entry &) = default;
};

// "2026-12-18T05:06:03.123Z".
std::string isoUtcText(std::int64_t wallMs);
std::int64_t millisecondsOf(WallTime time);

// The header line, line end included.
std::string headerLine(std::string_view program, std::string_view version, std::string_view port,
                       std::int64_t startedWallMs);
// One entry's line, line end included, appended to out.
void appendEntryLine(std::string &out, Kind kind, Micros monotonic, std::int64_t wallMs,
                     std::span<const std::uint8_t> bytes, std::string_view note = {});

// A log read back: its header's fields and its entries.
struct Log {
    std::string program, version, port;
    std::int64_t startedWallMs = 0;
    std::vector<Entry> entries;
};
struct ParseResult {
    bool ok = false;
    int errorLine = 0; // 1 for the header
    std::string error;
    Log log;
};
// Reads a log's text. Every line must be well formed: the header first, then
// entries whose monotonic times never go back.
ParseResult parse(std::string_view text);

// The bytes of every entry of a kind, one after the other.
Bytes bytesOf(const Log &log, Kind kind);
} // namespace linelog

// Where a tracing port puts what it sees. Called for every piece, on the line's
// own thread: a sink must be quick.
class LineLogSink {
public:
    virtual ~LineLogSink() = default;
    virtual void record(linelog::Kind kind, linelog::Micros monotonic, std::int64_t wallMs,
                        std::span<const std::uint8_t> bytes, std::string_view note) = 0;
};

// The last stretch of a log in memory: entries older than the window (ten
// minutes) are let go as new ones come, and so are the oldest once the bytes
// kept or the number of entries reach their caps (a line at its full 1920 bytes a
// second each way for ten minutes is about 2.3 MB). Bytes lie in one queue and
// each entry is a few numbers, so that keeping a piece costs no allocation of
// its own.
class LineLogRing : public LineLogSink {
public:
    static constexpr linelog::Micros kDefaultWindow = std::chrono::minutes(10);
    static constexpr std::size_t kDefaultMaxBytes = 4u << 20;
    static constexpr std::size_t kDefaultMaxEntries = 250'000;

    explicit LineLogRing(linelog::Micros window = kDefaultWindow,
                         std::size_t maxBytes = kDefaultMaxBytes,
                         std::size_t maxEntries = kDefaultMaxEntries);

    void record(linelog::Kind kind, linelog::Micros monotonic, std::int64_t wallMs,
                std::span<const std::uint8_t> bytes, std::string_view note) override;

    // The log as text: the header, a note when older entries were let go, then
    // the entries kept.
    std::string text(std::string_view program, std::string_view version, std::string_view port,
                     std::int64_t startedWallMs) const;

    std::size_t entryCount() const { return m_entries.size(); }
    std::size_t bytesKept() const { return m_bytes.size(); }
    bool droppedAny() const { return m_droppedAny; }
    // An estimate of the memory held.
    std::size_t memoryBytes() const;

private:
    struct Kept {
        std::int64_t monotonicUs;
        std::int64_t wallMs;
        std::uint32_t length; // bytes (or the note's characters) in m_bytes
        linelog::Kind kind;
    };
    void dropOldest();

    linelog::Micros m_window;
    std::size_t m_maxBytes;
    std::size_t m_maxEntries;
    std::deque<Kept> m_entries;
    std::deque<std::uint8_t> m_bytes;
    bool m_droppedAny = false;
};

// Writes each entry to a file as it comes, a line at a time, so that the log up
// to the last piece is on file whatever ends the program. The file is opened and
// closed by the caller.
class LineLogWriter : public LineLogSink {
public:
    explicit LineLogWriter(std::FILE *file) : m_file(file) {}
    void writeHeader(std::string_view program, std::string_view version, std::string_view port,
                     std::int64_t startedWallMs);
    void record(linelog::Kind kind, linelog::Micros monotonic, std::int64_t wallMs,
                std::span<const std::uint8_t> bytes, std::string_view note) override;
    // False once a write has failed (a full disk): the rest of the log is lost.
    bool good() const { return m_good; }

private:
    void put(const std::string &line);

    std::FILE *m_file;
    std::string m_line;
    bool m_good = true;
};
