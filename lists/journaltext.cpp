/*
 * Turns journal rows into lines of text and reads them back, so that damage to one line costs only
 * that line. headerLine and rowLine build a tab-separated payload, and appendChecked closes it
 * with a CRC-32 and a line feed. parse cuts the text at its line feeds, verifies each line with
 * checkedPayload before believing any field, then judges the header and hands each later line to
 * parseRow. Row numbers link the lines: they show which rows were lost between two intact ones.
 * The header line has to come first, followed by rows numbered upwards from 1.
 */
#include "journaltext.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace journal {

namespace {

constexpr std::string_view kMagic = "TintrixJournal";
// Magnitudes count thousandths, so the largest value accepted is 8388607, written 8388.607, with
// either sign.
constexpr std::uint32_t kLargestMagnitude = 0x7FFFFF;
// n, kind, taken and the 27 values come before the row text.
constexpr int kFieldsBeforeText = 3 + value::kCount;

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // One step for each bit of the index. For i = 128, seven shifts bring c down to 1, and the
        // eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

void appendChecked(std::string &out, std::string_view payload)
{
    char check[16];
    // Eight digits with leading zeros keep the check at a fixed width; checkedPayload relies on it
    // to find where the payload ends.
    std::snprintf(check, sizeof check, "\t%08x\n", unsigned(crc32(payload)));
    out.append(payload);
    out.append(check);
}

// The last field takes all that is left, tabs included, so a row's text may itself hold tabs. At
// least one field comes back, even for empty text.
std::vector<std::string_view> splitTabs(std::string_view text, int maxFields)
{
    std::vector<std::string_view> fields;
    while (int(fields.size()) < maxFields - 1) {
        const std::size_t tab = text.find('\t');
        if (tab == std::string_view::npos)
            break;
        fields.push_back(text.substr(0, tab));
        text.remove_prefix(tab + 1);
    }
    fields.push_back(text);
    return fields;
}

template <typename T> bool parseNumber(std::string_view text, T &out)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The number must use up the whole text: "12x" is refused, and so is a number too large for T.
    return error == std::errc() && end == text.data() + text.size();
}

// from_chars takes a minus sign for signed types, so callers ask this first where only plain
// digits are allowed.
bool allDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// "-12.345" into value i of reading; empty leaves it absent.
bool parseExactValue(std::string_view text, Reading &reading, int i)
{
    if (text.empty())
        return true;
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    // The point and what follows it make four characters, hence exactly three decimals: "12.345"
    // has size 6 and its point at 2.
    if (point == std::string_view::npos || text.size() - point != 4)
        return false;
    const std::string_view whole = text.substr(0, point), decimals = text.substr(point + 1);
    std::uint64_t w = 0, d = 0;
    // At most seven whole digits keep w * 1000 far inside 64 bits, so the range test below sees
    // the true magnitude.
    if (!allDigits(whole) || !allDigits(decimals) || whole.size() > 7 || !parseNumber(whole, w) ||
        !parseNumber(decimals, d))
        return false;
    // "12.345" gives 12 * 1000 + 345 = 12345; "0.045" gives 45.
    const std::uint64_t magnitude = w * 1000 + d;
    if (magnitude > kLargestMagnitude)
        return false;
    // Values are numbered from 1 but bits and array places from 0, so value 1 uses bit 0. reading
    // is touched only after every test has passed.
    const std::uint32_t bit = 1u << (i - 1);
    reading.presentBits |= bit;
    if (negative)
        reading.negativeBits |= bit;
    reading.magnitude[static_cast<std::size_t>(i - 1)] = static_cast<std::uint32_t>(magnitude);
    return true;
}

// One line's payload (check removed): empty problem when the check holds.
std::string checkedPayload(std::string_view line, std::string_view &payload)
{
    // Searched from the end, because the row text may hold tabs. The last tab and eight hex digits
    // make the 9 characters required.
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.size() - tab != 9)
        return "it has no check";
    std::uint32_t check = 0;
    const std::string_view hex = line.substr(tab + 1);
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), check, 16);
    // Set even when the check then fails, so callers may use payload only when the returned
    // problem is empty.
    payload = line.substr(0, tab);
    if (error != std::errc() || end != hex.data() + hex.size() || check != crc32(payload))
        return "it fails its check";
    return {};
}

// One row line's payload: the row, and its number n.
bool parseRow(std::string_view payload, Row &row, int &n, std::string &problem)
{
    // One more than the fields before the text, so the text arrives whole as the last field.
    const std::vector<std::string_view> fields = splitTabs(payload, kFieldsBeforeText + 1);
    if (int(fields.size()) != kFieldsBeforeText + 1) {
        problem = "it has too few fields";
        return false;
    }
    if (!allDigits(fields[0]) || !parseNumber(fields[0], n) || n < 1) {
        problem = "its row number is malformed";
        return false;
    }
    const std::string_view kind = fields[1];
    if (kind != "R" && kind != "T") {
        problem = "its kind is unknown";
        return false;
    }
    row.text = std::string(fields[kFieldsBeforeText]);
    row.reading.reset();
    // A "T" row carries text only: its date and value fields are not looked at, and reading stays
    // empty.
    if (kind == "T")
        return true;
    Reading reading;
    if (!fields[2].empty()) {
        reading.takenAt = parseDateTime(fields[2]);
        if (!reading.takenAt) {
            problem = "its date and time are malformed";
            return false;
        }
    }
    for (int i = 1; i <= value::kCount; ++i) {
        if (!parseExactValue(fields[std::size_t(2 + i)], reading, i)) {
            problem = "value " + std::to_string(i) + " is malformed";
            return false;
        }
    }
    row.reading = reading;
    return true;
}

// The beginning of a header line, or bytes a lost write left as zeros.
bool mayBeHeader(std::string_view text)
{
    if (text.find_first_not_of('\0') == std::string_view::npos)
        return true;
    const std::string prefix = std::string(kMagic) + '\t';
    // Text shorter than the prefix passes if the prefix begins with it, which covers a header cut
    // off after a few letters; longer text must hold the whole prefix, tab included.
    return text.size() <= prefix.size() ? prefix.starts_with(text) : text.starts_with(prefix);
}

} // namespace

bool operator==(const Row &a, const Row &b)
{
    if (a.text != b.text || a.reading.has_value() != b.reading.has_value())
        return false;
    if (!a.reading)
        return true;
    const Reading &x = *a.reading, &y = *b.reading;
    // Magnitudes of absent values are compared too, so two readings are equal only if those places
    // match as well.
    return x.magnitude == y.magnitude && x.presentBits == y.presentBits &&
           x.negativeBits == y.negativeBits && x.takenAt == y.takenAt;
}

std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        c = kCrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string headerLine(const ReadingTime &started)
{
    std::string line;
    appendChecked(line, std::string(kMagic) + '\t' + std::to_string(kVersion) + '\t' +
                            isoDateTimeText(started));
    return line;
}

std::string rowLine(int n, const Row &row)
{
    std::string payload = std::to_string(n);
    payload += row.reading ? "\tR\t" : "\tT\t";
    if (row.reading && row.reading->takenAt)
        payload += isoDateTimeText(*row.reading->takenAt);
    // The tabs are written even for a row without a reading, so that every row has the same number
    // of fields and parseRow can find the text by position.
    for (int i = 1; i <= value::kCount; ++i) {
        payload += '\t';
        if (row.reading)
            appendExactValue(payload, *row.reading, i);
    }
    payload += '\t';
    // A line end inside the text would split the row in two when parse cuts at line feeds. Each CR
    // or LF becomes one space, so such text does not read back identical.
    for (char c : row.text)
        payload += (c == '\r' || c == '\n') ? ' ' : c;
    std::string line;
    appendChecked(line, payload);
    return line;
}

Contents parse(std::string_view text)
{
    Contents contents;
    // Whole lines; what follows the last LF is a write cut short.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // start ends just past the last line feed; anything beyond it is the torn tail, which is
    // flagged but not read as a row.
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    contents.tornTail = start < text.size();

    auto damaged = [](const std::string &why) {
        Contents bad;
        bad.status = Contents::Status::Damaged;
        bad.problem = "line 1: " + why;
        return bad;
    };
    const std::string notOurs = "it does not begin as a live log of Tintrix";
    // Text that never got its first line end is a header cut short, or nothing.
    if (lines.empty()) {
        if (contents.tornTail && !mayBeHeader(text))
            return damaged(notOurs);
        return contents;
    }

    // The header: what the journal is, and its version. Damaged, it leaves the
    // rows to tell: intact rows (each passes its own check) make it ours.
    std::string_view payload;
    bool headerOurs = true;
    if (const std::string problem = checkedPayload(lines[0], payload); !problem.empty()) {
        // No verdict yet: a first line that fails its check and does not resemble a header is
        // refused only if no intact row follows.
        headerOurs = mayBeHeader(lines[0]);
        contents.damage.push_back("line 1: " + problem);
    } else {
        const std::vector<std::string_view> fields = splitTabs(payload, 3);
        int version = 0;
        if (fields.size() != 3 || fields[0] != kMagic || !allDigits(fields[1]) ||
            !parseNumber(fields[1], version) || version < 1)
            return damaged(notOurs);
        contents.version = version;
        // Decided before any row is read, since a later version may lay its rows out differently.
        // The result carries no rows.
        if (version > kVersion) {
            Contents newer;
            newer.status = Contents::Status::Newer;
            newer.version = version;
            newer.problem = "it was written by a newer version of Tintrix (live log version " +
                            std::to_string(version) + ")";
            return newer;
        }
        // A bad start time is only noted as damage; the rows are still read.
        if (!(contents.started = parseDateTime(fields[2])))
            contents.damage.push_back("line 1: its date and time are malformed");
    }

    // The rows: each intact line is read on its own. Row numbers rise by one from
    // line to line; a damaged line stands for one row.
    int lastRow = 0;      // the last intact row's number
    int damagedSince = 0; // damaged lines since it
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string line = "line " + std::to_string(i + 1) + ": ";
        std::string problem = checkedPayload(lines[i], payload);
        Row row;
        int n = 0;
        // Numbers must rise, so a number equal to or below the last intact one counts as damage
        // and its row is dropped.
        if (problem.empty() && parseRow(payload, row, n, problem) && n <= lastRow)
            problem = "it repeats row " + std::to_string(n);
        if (!problem.empty()) {
            contents.damage.push_back(line + problem);
            ++damagedSince;
            continue;
        }
        // With row 3 last intact and one damaged line since, row 5 is the first that could be
        // missing. If n is 7, rows 5 to 6 are reported; if n is 5, nothing is, as the damaged line
        // accounts for row 4.
        if (const int missingFrom = lastRow + damagedSince + 1; n > missingFrom)
            contents.damage.push_back(
                line +
                (n - 1 == missingFrom
                     ? "row " + std::to_string(missingFrom)
                     : "rows " + std::to_string(missingFrom) + " to " + std::to_string(n - 1)) +
                " before it are missing");
        contents.rows.push_back(std::move(row));
        lastRow = n;
        damagedSince = 0;
    }
    if (!headerOurs && contents.rows.empty())
        return damaged(notOurs);
    return contents;
}

std::optional<ReadingTime> parseDateTime(std::string_view text)
{
    // 2024-05-01T09:05:07
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    int part[6];
    const std::size_t at[6] = {0, 5, 8, 11, 14, 17}, length[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        const std::string_view digits = text.substr(at[k], length[k]);
        // The digit test keeps out signs, so "-1" cannot pass as a two-character month.
        if (!allDigits(digits) || !parseNumber(digits, part[k]))
            return std::nullopt;
    }
    // A second of 60 is let through, as a leap second is written that way. These limits also make
    // the narrowing casts below lossless.
    if (part[1] < 1 || part[1] > 12 || part[2] < 1 || part[2] > 31 || part[3] > 23 ||
        part[4] > 59 || part[5] > 60)
        return std::nullopt;
    ReadingTime time;
    time.year = static_cast<std::int16_t>(part[0]);
    time.month = static_cast<std::uint8_t>(part[1]);
    time.day = static_cast<std::uint8_t>(part[2]);
    time.hour = static_cast<std::uint8_t>(part[3]);
    time.minute = static_cast<std::uint8_t>(part[4]);
    time.second = static_cast<std::uint8_t>(part[5]);
    return time;
}

} // namespace journal
