/*
 * Defines one text format for logged pieces, with its writing and reading side by side, and two
 * sinks that produce it. headerLine and appendEntryLine write the lines for both sinks, and parse
 * takes the same fields apart in the same order, so a change to one side needs the same change to
 * the other. LineLogRing keeps raw entries in two queues, one of lengths and times and one of
 * bytes, and makes text only when asked. LineLogWriter turns each piece into a line at once and
 * flushes it to its file.
 */
#include "linelog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace linelog {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// headerLine writes these two separators and parse searches for them: with other wording, logs
// saved earlier could no longer be read.
constexpr std::string_view kLineLog = " line log, port ";
constexpr std::string_view kStarted = ", started ";

// kindOfMark is the inverse, so a new kind needs its mark in both.
char kindMark(Kind kind)
{
    switch (kind) {
    case Kind::Sent:
        return '>';
    case Kind::Received:
        return '<';
    case Kind::Dropped:
        return 'x';
    case Kind::Note:
        break;
    }
    return '#';
}

// The mark must be the whole word: an empty word, as a line cut short leaves, gives nothing.
std::optional<Kind> kindOfMark(std::string_view mark)
{
    if (mark == ">")
        return Kind::Sent;
    if (mark == "<")
        return Kind::Received;
    if (mark == "x")
        return Kind::Dropped;
    if (mark == "#")
        return Kind::Note;
    return std::nullopt;
}

// The whole text must be the number: "12x" stops the conversion at the x, short of the end, and an
// empty text is an error of from_chars.
template <typename T> std::optional<T> number(std::string_view text)
{
    T n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// "2026-12-18T05:06:03.123Z" in milliseconds since 1970.
std::optional<std::int64_t> parseIsoUtc(std::string_view t)
{
    // With the length and the separators fixed here, the substr positions below are all within the
    // text.
    if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != '.' || t[23] != 'Z')
        return std::nullopt;
    const auto y = number<int>(t.substr(0, 4));
    const auto mo = number<unsigned>(t.substr(5, 2));
    const auto d = number<unsigned>(t.substr(8, 2));
    const auto h = number<int>(t.substr(11, 2));
    const auto mi = number<int>(t.substr(14, 2));
    const auto s = number<int>(t.substr(17, 2));
    const auto ms = number<int>(t.substr(20, 3));
    // Second 60 passes, as a leap second is written so; it counts as the first second of the next
    // minute.
    if (!y || !mo || !d || !h || !mi || !s || !ms || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(*mo),
                                           std::chrono::day(*d)};
    // Refuses days the calendar lacks, such as 30 February, before the conversion to days, which
    // needs a valid date.
    if (!date.ok())
        return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch();
    // For 05:06:03.123 the part added to the day is ((5 * 60 + 6) * 60 + 3) * 1000 + 123 =
    // 18363123 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(days).count() +
           ((std::int64_t(*h) * 60 + *mi) * 60 + *s) * 1000 + *ms;
}

// "+12.345678" in microseconds.
std::optional<Micros> parseMonotonic(std::string_view t)
{
    // The point and exactly six digits must end the text: "+12.345678" has 10 characters with the
    // point at 3, and 10 - 3 = 7. Fewer digits would give the fraction another scale.
    const std::size_t point = t.find('.');
    if (t.size() < 4 || t[0] != '+' || point == std::string_view::npos || t.size() - point != 7)
        return std::nullopt;
    const auto whole = number<std::int64_t>(t.substr(1, point - 1));
    const auto micros = number<std::int64_t>(t.substr(point + 1));
    // Beyond some 290,000 years the microseconds would not fit.
    constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000 - 1;
    // from_chars takes a minus sign for signed types, so one after the plus or after the point is
    // refused here.
    if (!whole || !micros || t[1] == '-' || t[point + 1] == '-' || *whole > kMostSeconds)
        return std::nullopt;
    return Micros(*whole * 1'000'000 + *micros);
}

// Takes small letters too, though appendEntryLine writes capitals only; -1 marks anything else.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "02 FF 12": pairs of hex digits, one blank between.
std::optional<Bytes> parseHex(std::string_view t)
{
    // n pairs with blanks between take 3n - 1 characters: "02 FF 12" has 8, and 8 + 1 = 9 gives 3
    // bytes. This also keeps t[at + 1] below within the text. An entry of bytes needs at least
    // one.
    if (t.empty() || (t.size() + 1) % 3 != 0)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve((t.size() + 1) / 3);
    for (std::size_t at = 0; at < t.size(); at += 3) {
        const int hi = hexDigit(t[at]), lo = hexDigit(t[at + 1]);
        if (hi < 0 || lo < 0 || (at + 2 < t.size() && t[at + 2] != ' '))
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// Splits off the text up to the next blank.
std::string_view word(std::string_view &rest)
{
    // Without a blank the whole rest is the word and nothing remains. Two blanks in a row give an
    // empty word, which none of the field parsers accepts.
    const std::size_t blank = rest.find(' ');
    const std::string_view w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return w;
}

} // namespace

// A fraction of a millisecond is cut off, not rounded.
std::int64_t millisecondsOf(WallTime time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::string isoUtcText(std::int64_t wallMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(wallMs)};
    // floor, unlike a plain cast, goes down for times before 1970 too, so the time of day is never
    // negative: -1 ms becomes 1969-12-31T23:59:59.999Z.
    const auto day = floor<days>(t);
    const year_month_day date(day);
    const hh_mm_ss clock(t - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
}

// The program's name may contain blanks but the version may not, since parse splits the two at the
// last blank.
std::string headerLine(std::string_view program, std::string_view version, std::string_view port,
                       std::int64_t startedWallMs)
{
    std::string line = "# ";
    line += program;
    line += ' ';
    line += version;
    line += kLineLog;
    line += port;
    line += kStarted;
    line += isoUtcText(startedWallMs);
    line += '\n';
    return line;
}

void appendEntryLine(std::string &out, Kind kind, Micros monotonic, std::int64_t wallMs,
                     std::span<const std::uint8_t> bytes, std::string_view note)
{
    out += isoUtcText(wallMs);
    // A negative time is written as zero: its minus sign would make a field that parseMonotonic
    // refuses.
    const std::int64_t us = std::max<std::int64_t>(monotonic.count(), 0);
    char time[32];
    // The remainder is padded to six digits: 203311 us becomes "+0.203311", and 12000045 us
    // becomes "+12.000045".
    std::snprintf(time, sizeof time, " +%lld.%06lld ", static_cast<long long>(us / 1'000'000),
                  static_cast<long long>(us % 1'000'000));
    out += time;
    out += kindMark(kind);
    if (kind == Kind::Note) {
        // Control characters become blanks, as a line break inside a note would start a line that
        // parse refuses. The cast keeps bytes above 0x7F, as in UTF-8, from counting as negative
        // and being blanked too.
        out += ' ';
        // A note is one line of text.
        for (const char c : note)
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    } else {
        for (const std::uint8_t b : bytes) {
            out += ' ';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    out += '\n';
}

// Stops at the first bad line. The result then has ok false and the line's number, and its log
// still holds what was read before that line.
ParseResult parse(std::string_view text)
{
    ParseResult result;
    const auto fail = [&](int line, std::string why) {
        result.ok = false;
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may lack its line end: find then gives npos and the line runs to the end
        // of the text. A final line end adds no empty line, as the loop ends there.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        // Lets a log with CR LF line ends be read.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNumber == 1) {
            // The last ", started " counts, so a port name containing those words still comes out
            // whole. A log position below 2, as in "# line log, port ", would make the length log
            // - 2 wrap around.
            const std::size_t log = line.find(kLineLog);
            const std::size_t started = line.rfind(kStarted);
            if (line.substr(0, 2) != "# " || log == std::string_view::npos || log < 2 ||
                started == std::string_view::npos || started < log)
                return fail(1, "the header line is not that of a line log");
            const std::string_view who = line.substr(2, log - 2);
            // "Tintrix 7.0" splits into "Tintrix" and "7.0".
            const std::size_t blank = who.rfind(' ');
            const auto startedMs = parseIsoUtc(line.substr(started + kStarted.size()));
            if (blank == std::string_view::npos || !startedMs)
                return fail(1, "the header line lacks the program, its version or the start");
            result.log.program = who.substr(0, blank);
            result.log.version = who.substr(blank + 1);
            result.log.port = line.substr(log + kLineLog.size(), started - log - kLineLog.size());
            result.log.startedWallMs = *startedMs;
            continue;
        }
        std::string_view rest = line;
        Entry entry;
        // Each call of word moves rest on, so these three must stay in this order; what is left
        // afterwards is the note or the bytes.
        const auto wall = parseIsoUtc(word(rest));
        const auto monotonic = parseMonotonic(word(rest));
        const auto kind = kindOfMark(word(rest));
        if (!wall || !monotonic || !kind)
            return fail(lineNumber, "not a line of a line log: " + std::string(line.substr(0, 80)));
        entry.kind = *kind;
        entry.wallMs = *wall;
        entry.monotonic = *monotonic;
        // Equal times are allowed: the note that LineLogRing::text puts first carries the same
        // time as the entry after it.
        if (!result.log.entries.empty() && entry.monotonic < result.log.entries.back().monotonic)
            return fail(lineNumber, "the monotonic time goes back");
        if (entry.kind == Kind::Note) {
            entry.note = rest;
            for (char &c : entry.note)
                if (static_cast<unsigned char>(c) < 0x20)
                    c = ' ';
        } else {
            auto bytes = parseHex(rest);
            if (!bytes)
                return fail(lineNumber, "the bytes are not pairs of hex digits");
            entry.bytes = std::move(*bytes);
        }
        result.log.entries.push_back(std::move(entry));
    }
    // Only an empty text has no lines; a header alone is a valid log without entries.
    if (lineNumber == 0)
        return fail(1, "the log is empty");
    result.ok = true;
    return result;
}

// The limits between pieces are lost: received 02 FF and then 12 give 02 FF 12.
Bytes bytesOf(const Log &log, Kind kind)
{
    Bytes all;
    for (const Entry &e : log.entries)
        if (e.kind == kind)
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    return all;
}

} // namespace linelog

using namespace linelog;

LineLogRing::LineLogRing(Micros window, std::size_t maxBytes, std::size_t maxEntries)
    : m_window(window), m_maxBytes(maxBytes), m_maxEntries(std::max<std::size_t>(maxEntries, 1))
{
}

// Adds the new entry first and trims afterwards, so the newest stays even if it alone exceeds the
// byte cap. An entry exactly as old as the window is still kept; one microsecond more lets it go.
void LineLogRing::record(Kind kind, Micros monotonic, std::int64_t wallMs,
                         std::span<const std::uint8_t> bytes, std::string_view note)
{
    // A note's characters go into the same queue as the bytes. The length must match what is
    // inserted below, or text() and dropOldest() would cut every later entry at the wrong place.
    const std::size_t length = kind == Kind::Note ? note.size() : bytes.size();
    m_entries.push_back({monotonic.count(), wallMs, static_cast<std::uint32_t>(length), kind});
    if (kind == Kind::Note)
        m_bytes.insert(m_bytes.end(), note.begin(), note.end());
    else
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    // Let the oldest go: out of the window, or beyond the caps (the newest stays).
    while (m_entries.size() > 1 &&
           (monotonic.count() - m_entries.front().monotonicUs > m_window.count() ||
            m_bytes.size() > m_maxBytes || m_entries.size() > m_maxEntries))
        dropOldest();
}

void LineLogRing::dropOldest()
{
    // A reference into the queue: its length must be used before pop_front destroys the entry.
    const Kept &oldest = m_entries.front();
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + oldest.length);
    m_entries.pop_front();
    m_droppedAny = true;
}

std::string LineLogRing::text(std::string_view program, std::string_view version,
                              std::string_view port, std::int64_t startedWallMs) const
{
    std::string out = headerLine(program, version, port, startedWallMs);
    // Three characters a byte, a blank and two digits, and some 40 for the rest of a line: time
    // stamps, mark and line end take 37 while the seconds have one digit.
    out.reserve(out.size() + m_bytes.size() * 3 + m_entries.size() * 40);
    // The note borrows the times of the oldest entry kept, so the monotonic times do not go back
    // and parse accepts the text.
    if (m_droppedAny && !m_entries.empty()) {
        const Kept &first = m_entries.front();
        // Whole minutes only: a window of 90 seconds is given as 1.
        const long long minutes =
            std::chrono::duration_cast<std::chrono::minutes>(m_window).count();
        appendEntryLine(out, Kind::Note, Micros(first.monotonicUs), first.wallMs, {},
                        "earlier entries were let go: the log keeps the last " +
                            std::to_string(minutes) + " minutes");
    }
    // A deque is not contiguous, so each entry is copied here to be passed as a span; the one
    // buffer serves all entries.
    std::vector<std::uint8_t> piece;
    auto byte = m_bytes.begin();
    for (const Kept &e : m_entries) {
        piece.assign(byte, byte + e.length);
        byte += e.length;
        // Points into piece, so it holds only until the next assign.
        const std::string_view note(reinterpret_cast<const char *>(piece.data()), piece.size());
        appendEntryLine(out, e.kind, Micros(e.monotonicUs), e.wallMs, piece,
                        e.kind == Kind::Note ? note : std::string_view());
    }
    return out;
}

// For the bytes, the map is taken as 1/64 of them: a pointer of 8 bytes for each block of 512. The
// entries get a more generous 1/16.
std::size_t LineLogRing::memoryBytes() const
{
    // A deque keeps its elements in blocks of 512 bytes, and a map of them.
    return m_bytes.size() + m_bytes.size() / 64 + m_entries.size() * sizeof(Kept) +
           m_entries.size() * sizeof(Kept) / 16 + sizeof(*this);
}

void LineLogWriter::writeHeader(std::string_view program, std::string_view version,
                                std::string_view port, std::int64_t startedWallMs)
{
    put(headerLine(program, version, port, startedWallMs));
}

void LineLogWriter::record(Kind kind, Micros monotonic, std::int64_t wallMs,
                           std::span<const std::uint8_t> bytes, std::string_view note)
{
    // Clearing keeps the capacity, so most lines need no new allocation.
    m_line.clear();
    appendEntryLine(m_line, kind, monotonic, wallMs, bytes, note);
    put(m_line);
}

void LineLogWriter::put(const std::string &line)
{
    // After a failed write nothing more is written, so the file has no gap with later entries
    // behind it, though its last line may be cut short.
    if (!m_good || !m_file)
        return;
    // Out at once: a log is read after whatever ended the program.
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0)
        m_good = false;
}
