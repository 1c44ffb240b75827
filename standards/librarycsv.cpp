/*
 * Turns standards into CSV text and back. Writing adds one row per standard, with texts marked and
 * quoted by appendText and numbers in thousandths notation. Reading takes off the byte order mark,
 * lets CsvRecords cut the text into records, maps the header's names to positions and hands each
 * row as a StandardFields to standardOfFields, which checks the contents. The first fault ends the
 * reading with its line, and the standards read up to then are not returned.
 */
#include "librarycsv.h"

#include "csvexport.h"
#include "ruletext.h"
#include "standarddefinition.h"

#include <algorithm>
#include <map>

namespace {

// libraryCsvText spells these names out again in its header row. Change both together, or files
// written here no longer read back.
constexpr std::string_view kName = "name", kId = "id", kRevision = "revision",
                           kCreatedAt = "created_at", kCreatedBy = "created_by", kRules = "rules";

// Marks a text that starts with one of the listed characters, then leaves the quoting to
// appendCsvField. The apostrophe is in the list itself so that unmarked can undo this exactly: 'x
// goes out as ''x and comes back as 'x.
void appendText(std::string &out, std::string_view text)
{
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos)
        cell += '\'';
    cell += text;
    appendCsvField(out, cell, ',');
}

// Takes off one apostrophe at most, so a text that had its own before writing keeps it. The result
// is a view into the caller's text and must not outlive it.
std::string_view unmarked(std::string_view text)
{
    if (!text.empty() && text[0] == '\'')
        text.remove_prefix(1);
    return text;
}

LibraryRead failure(int line, std::string text)
{
    LibraryRead read;
    read.ok = false;
    read.errorLine = line;
    read.error = std::move(text);
    return read;
}

// Reads RFC 4180 records one at a time, counting lines (a quoted field may hold
// line breaks).
class CsvRecords {
public:
    explicit CsvRecords(std::string_view text) : m_text(text) {}

    // The next record into `fields`; false at the end of the text. `line` is
    // where the record begins.
    bool next(std::vector<std::string> &fields, int &line, std::string &error)
    {
        fields.clear();
        error.clear();
        // A line break at the very end of the text starts no further record, because the position
        // is then already past the last character.
        if (m_at >= m_text.size())
            return false;
        // Taken before the fields are read, since m_line moves on inside a quoted field. A fault
        // is therefore reported where the record begins, not where it was noticed.
        line = m_line;
        std::string field;
        for (;;) {
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                // A quoted field: up to the quote that is not doubled.
                for (++m_at;; ++m_at) {
                    // Returns true although the text has run out: false would look like the normal
                    // end of the file and the caller would miss the error.
                    if (m_at >= m_text.size()) {
                        error = "a field in double quotes does not end.";
                        return true;
                    }
                    const char c = m_text[m_at];
                    if (c == '"') {
                        // Two quotes in a row stand for one and do not close the field: "a""b"
                        // gives a"b.
                        if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') {
                            field += '"';
                            ++m_at;
                            continue;
                        }
                        ++m_at;
                        break;
                    }
                    if (c == '\n')
                        ++m_line;
                    field += c;
                }
                // After the closing quote there may be a comma, a line end or the end of the text,
                // so "a"b is refused.
                if (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\r' &&
                    m_text[m_at] != '\n') {
                    error = "a field in double quotes goes on after its closing quote.";
                    return true;
                }
            } else {
                // A quote that is not the field's first character is ordinary text here: 5"x keeps
                // its quote.
                while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\r' &&
                       m_text[m_at] != '\n')
                    field += m_text[m_at++];
            }
            fields.push_back(std::move(field));
            field.clear();
            // Checked after the field is stored, so that a text ending in a comma still gets its
            // last, empty field: "a," gives two fields.
            if (m_at >= m_text.size())
                return true;
            if (m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            // The record's end: CR LF, LF or a lone CR.
            if (m_text[m_at] == '\r')
                ++m_at;
            if (m_at < m_text.size() && m_text[m_at] == '\n')
                ++m_at;
            ++m_line;
            return true;
        }
    }

private:
    std::string_view m_text;
    // Index of the next unread character; between two calls of next it stands at the start of a
    // record.
    std::size_t m_at = 0;
    int m_line = 1;
};

} // namespace

std::string libraryCsvText(const std::vector<Standard> &standards)
{
    std::string out(kUtf8Bom);
    out += "name,id,revision,created_at,created_by";
    for (int i = 1; i <= kStandardValues; ++i) {
        // The target first, as L, a, b.
        const int v = i <= 3 ? value::L + i - 1 : (i <= 6 ? i - 3 : i);
        // Maps column i to a value number: columns 1 to 3 are L, a, b, columns 4 to 6 are values 1
        // to 3 (X, Y, Z), and from 7 on the two agree. Column 5, for example, holds value 2, Y.
        out += ',' + std::string(valueName(v));
    }
    out += ",rules\r\n";
    for (const Standard &s : standards) {
        appendText(out, s.name);
        out += ',' + s.id.toString(QUuid::WithoutBraces).toStdString();
        out += ',' + std::to_string(s.revision);
        out += ',' + isoTimeText(s.createdAtMs) + ',';
        appendText(out, s.createdBy);
        for (int i = 1; i <= kStandardValues; ++i) {
            // Must stay the same mapping as in the header row above, or numbers land under the
            // wrong names.
            const int v = i <= 3 ? value::L + i - 1 : (i <= 6 ? i - 3 : i);
            out += ',';
            // An unknown value leaves its cell empty, while a known zero is written as a number,
            // so the two stay apart when read back.
            if (const auto known = s.knownValue(v))
                out += thousandthsText(*known);
        }
        out += ',';
        // Rules need the quoting too: DE94(1,textiles) holds a comma.
        appendText(out, rulesText(s.rules));
        out += "\r\n";
    }
    return out;
}

LibraryRead readLibraryCsv(std::string_view text)
{
    if (text.size() > kMaxLibraryFileBytes)
        return failure(0, "the file is larger than 32 MB: it is no library of standards.");
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());

    CsvRecords records(text);
    std::vector<std::string> header, fields;
    int line = 0;
    std::string error;
    if (!records.next(header, line, error))
        return failure(1, "the file is empty.");
    if (!error.empty())
        return failure(line, error);
    // The comparison std::less<> lets the map be searched with a string_view without building a
    // string.
    std::map<std::string, std::size_t, std::less<>> columnAt;
    for (std::size_t i = 0; i < header.size(); ++i) {
        // With two columns of one name it would be unclear which one holds the value, so the file
        // is refused.
        if (columnAt.count(header[i]))
            return failure(line, "the column \"" + header[i] + "\" comes twice.");
        columnAt[header[i]] = i;
    }
    const auto has = [&](std::string_view name) { return columnAt.count(name) > 0; };
    for (const std::string_view needed :
         {kName, std::string_view("L"), std::string_view("a"), std::string_view("b")})
        if (!has(needed))
            return failure(line, "the header has no column \"" + std::string(needed) +
                                     "\"; a library needs name, L, a and b, separated by "
                                     "commas.");
    LibraryRead read;
    // An id column marks a file that carries identities, and then revision, time, maker and rules
    // must have their columns too. A file without one yields new standards.
    read.keepsIdentity = has(kId);
    if (read.keepsIdentity)
        for (const std::string_view needed : {kRevision, kCreatedAt, kCreatedBy, kRules})
            if (!has(needed))
                return failure(line, "the header has the column \"id\" but no \"" +
                                         std::string(needed) + "\".");

    bool defaultRules = false;
    while (records.next(fields, line, error)) {
        if (!error.empty())
            return failure(line, error);
        // The header has at least four columns by now, so a single empty field cannot be a row cut
        // short.
        if (fields.size() == 1 && fields[0].empty())
            continue; // a blank line
        // The lookup below indexes fields by header position, so this check has to come first.
        if (fields.size() != header.size())
            return failure(line, "this row has " + std::to_string(fields.size()) +
                                     " fields, the header " + std::to_string(header.size()) + ".");
        if (read.standards.size() >= kMaxLibraryStandards)
            return failure(line, "more than 100000 standards: this is no library of standards.");
        const auto field = [&](std::string_view name) -> std::optional<std::string> {
            const auto it = columnAt.find(name);
            if (it == columnAt.end())
                return std::nullopt;
            return fields[it->second];
        };
        // name was found in the header check, and created_by whenever keepsIdentity is set, so
        // taking their fields with * is valid here. Other columns may be missing and then give
        // nullopt.
        StandardFields f;
        f.line = line;
        f.name = std::string(unmarked(*field(kName)));
        for (int i = 1; i <= kStandardValues; ++i)
            f.values[std::size_t(i - 1)] = field(valueName(i));
        if (auto rules = field(kRules))
            f.rules = std::string(unmarked(*rules));
        if (read.keepsIdentity) {
            f.id = field(kId);
            f.revision = field(kRevision);
            f.createdAt = field(kCreatedAt);
            f.createdBy = std::string(unmarked(*field(kCreatedBy)));
        }
        // standardOfFields sets defaultRules to true but does not reset it, so after the loop it
        // tells whether at least one row was given the default rules, and the note is added once.
        auto standard = standardOfFields(f, read.keepsIdentity, error, defaultRules);
        if (!standard)
            return failure(line, error);
        read.standards.push_back(std::move(*standard));
    }
    if (!error.empty())
        return failure(line, error);
    if (defaultRules)
        read.notes.push_back(kDefaultRulesNote);
    return read;
}
