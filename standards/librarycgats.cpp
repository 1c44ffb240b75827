/*
 * Writes a list of standards as a CGATS table and reads such a table back. The writer settles the
 * columns first, then puts out one row per standard in exactly that order. The reader goes through
 * the text line by line, moving between header, data format and data, and only gathers the sets;
 * they become standards after END_DATA, when the fields present are known and checked. The first
 * fault ends the read through failure(), with its line and a message instead of the standards read
 * so far.
 */
#include "librarycgats.h"

#include "cgatstext.h"
#include "ruletext.h"
#include "standarddefinition.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace {

constexpr std::string_view kIdField = "STANDARD_ID", kRevisionField = "STANDARD_REVISION",
                           kCreatedField = "STANDARD_CREATED",
                           kCreatedByField = "STANDARD_CREATED_BY",
                           kValuesField = "STANDARD_VALUES", kRulesField = "STANDARD_RULES";
// The writer appends these as the last columns, so their order here must match the order in which
// a row is written. The reader asks for all of them once STANDARD_ID is present.
constexpr std::string_view kOwnFields[] = {kIdField,        kRevisionField, kCreatedField,
                                           kCreatedByField, kValuesField,   kRulesField};

using cgats::appendQuoted;
using cgats::splitWords;
using cgats::Word;

// The whole text must be digits: "12" gives 12, while an empty text, "12x", "-1" and a number too
// large for size_t give nullopt.
std::optional<std::size_t> count(std::string_view text)
{
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

LibraryRead failure(int line, std::string text)
{
    LibraryRead read;
    read.ok = false;
    read.errorLine = line;
    read.error = std::move(text);
    return read;
}

// A number as other programs may write it: a plain decimal, or with an
// exponent ("5.2e-05"), to the nearest thousandth.
std::optional<std::string> plainNumber(const std::string &text)
{
    // A text that already parses keeps its own spelling; only the exponent form is rewritten.
    if (parseThousandths(text))
        return text;
    // A plain decimal that parseThousandths() refused stays refused here; it is not rounded into
    // range.
    if (text.find_first_of("eE") == std::string::npos)
        return std::nullopt;
    // The range test below is written as a negation so that NaN fails it too, and it comes before
    // the rounding so that llround() gets a number it can hold.
    double x = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size() ||
        !(std::fabs(x) <= kWidestThousandths / 1000.0))
        return std::nullopt;
    // "1.2345e1" becomes 12345 thousandths; "5.2e-05" is 0.052 thousandths and becomes 0.
    return thousandthsText(std::llround(x * 1000));
}

} // namespace

std::string libraryCgatsText(const std::vector<Standard> &standards, std::string_view originator,
                             std::int64_t createdAtMs)
{
    // The values every standard knows get the standard fields; the rest go
    // into STANDARD_VALUES, standard by standard.
    std::vector<int> columns;
    // L, a and b are left out because they have LAB columns of their own. The test for an empty
    // list is needed because all_of() is true for no standards, which would give a column to each
    // remaining value. If two of three standards know a value, it gets no column.
    for (int i = 1; i <= kStandardValues; ++i)
        if (i != value::L && i != value::A && i != value::B && !standards.empty() &&
            std::all_of(standards.begin(), standards.end(),
                        [i](const Standard &s) { return s.knownValue(i).has_value(); }))
            columns.push_back(i);

    std::string out;
    cgats::appendHeader(out, originator, "Library of standards", isoTimeText(createdAtMs),
                        kOwnFields);
    std::vector<std::string_view> fields = {"SAMPLE_ID", "SAMPLE_NAME", "LAB_L", "LAB_A", "LAB_B"};
    for (const int i : columns)
        fields.push_back(cgats::valueField(i));
    // The rows below follow this order: sample number, name, L, a, b, the shared values, then the
    // own fields. A field added here needs its value at the same place in the row, or the reader's
    // count of words per set no longer fits.
    fields.insert(fields.end(), std::begin(kOwnFields), std::end(kOwnFields));
    cgats::appendDataFormat(out, fields);
    cgats::appendDataBegin(out, standards.size());
    int sample = 0;
    for (const Standard &s : standards) {
        out += std::to_string(++sample) + ' ';
        appendQuoted(out, s.name);
        for (const Thousandths v : {s.L, s.a, s.b})
            out += ' ' + thousandthsText(v);
        // Dereferencing is sound because a value is in columns only if each standard in the list
        // knows it.
        for (const int i : columns)
            out += ' ' + thousandthsText(*s.knownValue(i));
        out += ' ';
        appendQuoted(out, s.id.toString(QUuid::WithoutBraces).toStdString());
        out += ' ' + std::to_string(s.revision) + ' ';
        appendQuoted(out, isoTimeText(s.createdAtMs));
        out += ' ';
        appendQuoted(out, s.createdBy);
        out += ' ';
        appendQuoted(out, otherValuesText(s, columns));
        out += ' ';
        appendQuoted(out, rulesText(s.rules));
        out += '\n';
    }
    cgats::appendDataEnd(out);
    return out;
}

LibraryRead readLibraryCgats(std::string_view text)
{
    if (text.size() > kMaxLibraryFileBytes)
        return failure(0, "the file is larger than 32 MB: it is no library of standards.");

    // Header is also the state between END_DATA_FORMAT and BEGIN_DATA, so the declared counts may
    // stand before or after the data format.
    enum class Part { Header, Format, Data } part = Part::Header;
    std::vector<std::string> fields;
    std::optional<std::size_t> declaredFields, declaredSets;
    // Complaints about fields that are absent point to the line of BEGIN_DATA_FORMAT.
    int formatLine = 0;
    std::vector<Word> words;
    struct Set {
        // Kept because the values are converted only after the whole table is read, when a fault
        // must still name its line.
        int line;
        std::vector<Word> values;
    };
    std::vector<Set> sets;
    bool ended = false;
    // The field names of a line inside BEGIN_DATA_FORMAT, from words[from] on,
    // up to END_DATA_FORMAT; what is wrong with them, if anything.
    const auto takeFieldNames = [&](const std::vector<Word> &words,
                                    std::size_t from) -> std::optional<std::string> {
        // Names may be spread over several lines: fields and part live outside the lambda and
        // carry over from one call to the next. In quotes, END_DATA_FORMAT counts as a field name.
        for (std::size_t i = from; i < words.size(); ++i) {
            const Word &w = words[i];
            if (!w.quoted && w.text == "END_DATA_FORMAT") {
                part = Part::Header;
                if (declaredFields && *declaredFields != fields.size())
                    return "NUMBER_OF_FIELDS says " + std::to_string(*declaredFields) +
                           ", the data format names " + std::to_string(fields.size()) + ".";
                if (fields.empty())
                    return "the data format names no fields.";
                return std::nullopt;
            }
            // Fields are later looked up by name, so a second one of the same name would hide the
            // first.
            if (std::find(fields.begin(), fields.end(), w.text) != fields.end())
                return "the field " + w.text + " comes twice.";
            if (fields.size() >= 10000)
                return "the data format names more than 10000 fields.";
            fields.push_back(w.text);
        }
        return std::nullopt;
    };

    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size() && !ended) {
        // Without a final newline find() gives npos, which min() turns into the end of the text,
        // so the last line is read as well.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!splitWords(line, words))
            return failure(lineNumber, "a text in double quotes does not end on its line.");
        if (words.empty())
            continue;
        const std::string &first = words[0].text;
        // A quoted word is text even if it spells a keyword, so a standard named "END_DATA" does
        // not end the table.
        const bool keyword = !words[0].quoted;

        if (part == Part::Format) {
            if (const auto fault = takeFieldNames(words, 0))
                return failure(lineNumber, *fault);
            continue;
        }
        if (part == Part::Data) {
            if (keyword && first == "END_DATA") {
                if (declaredSets && *declaredSets != sets.size())
                    return failure(lineNumber,
                                   "NUMBER_OF_SETS says " + std::to_string(*declaredSets) +
                                       ", the data holds " + std::to_string(sets.size()) + ".");
                // This ends the loop, so whatever follows the first table is not read.
                ended = true;
                continue;
            }
            // Sets do not run across lines, so that a value too few or too many
            // is found on its own line.
            if (words.size() % fields.size() != 0)
                return failure(lineNumber, "a set has " + std::to_string(fields.size()) +
                                               " values; this line has " +
                                               std::to_string(words.size()) + ".");
            // With 5 fields a line of 10 words holds two sets, and one of 7 words was refused
            // above. That remainder cannot divide by zero, since BEGIN_DATA is refused while there
            // are no fields.
            for (std::size_t from = 0; from < words.size(); from += fields.size()) {
                if (sets.size() >= kMaxLibraryStandards)
                    return failure(lineNumber, "more than 100000 standards: this is no "
                                               "library of standards.");
                // The strings are moved out of words, so neither words nor first, which refers
                // into it, may be read again for this line.
                sets.push_back(
                    {lineNumber,
                     {std::make_move_iterator(words.begin() + long(from)),
                      std::make_move_iterator(words.begin() + long(from + fields.size()))}});
            }
            continue;
        }
        // Header lines that start with a quoted text or an unknown keyword are skipped, which lets
        // other programs' entries pass.
        if (!keyword)
            continue;
        if (first == "BEGIN_DATA_FORMAT") {
            // A data format without names is refused at its end, so names already present mean
            // that an earlier format was read.
            if (!fields.empty())
                return failure(lineNumber, "a second BEGIN_DATA_FORMAT in the same table.");
            // Set before the names are taken, because END_DATA_FORMAT may stand on this same line
            // and then sets part back to Header.
            part = Part::Format;
            formatLine = lineNumber;
            if (const auto fault = takeFieldNames(words, 1))
                return failure(lineNumber, *fault);
        } else if (first == "NUMBER_OF_FIELDS" || first == "NUMBER_OF_SETS") {
            // Exactly one word may follow the keyword. If a count is declared twice, the later one
            // holds.
            const auto n = words.size() == 2 ? count(words[1].text) : std::nullopt;
            if (!n)
                return failure(lineNumber, first + " is not followed by a number.");
            (first == "NUMBER_OF_FIELDS" ? declaredFields : declaredSets) = n;
        } else if (first == "BEGIN_DATA") {
            if (fields.empty())
                return failure(lineNumber, "BEGIN_DATA comes before BEGIN_DATA_FORMAT and its "
                                           "fields.");
            // Catches a NUMBER_OF_FIELDS that came after the data format; one that came before it
            // was compared at END_DATA_FORMAT.
            if (declaredFields && *declaredFields != fields.size())
                return failure(lineNumber, "NUMBER_OF_FIELDS says " +
                                               std::to_string(*declaredFields) +
                                               ", the data format names " +
                                               std::to_string(fields.size()) + ".");
            part = Part::Data;
        }
    }
    if (part == Part::Format)
        return failure(formatLine, "END_DATA_FORMAT is missing.");
    if (!ended)
        return failure(lineNumber, fields.empty() && sets.empty()
                                       ? "this is no CGATS data: BEGIN_DATA_FORMAT and "
                                         "BEGIN_DATA are missing."
                                       : "the file ends before END_DATA.");

    // Which field holds what.
    std::map<std::string, std::size_t, std::less<>> fieldAt;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fieldAt[fields[i]] = i;
    const auto has = [&](std::string_view name) { return fieldAt.count(name) > 0; };
    if (!has("LAB_L") || !has("LAB_A") || !has("LAB_B"))
        return failure(formatLine, "the data has no LAB_L, LAB_A and LAB_B: a standard's target "
                                   "is in L*a*b*.");
    if (!has("SAMPLE_NAME") && !has("SAMPLE_ID"))
        return failure(formatLine, "the data has neither SAMPLE_NAME nor SAMPLE_ID.");
    LibraryRead read;
    // STANDARD_ID alone decides whether identity is read. A table without it is still accepted,
    // and its STANDARD_VALUES and STANDARD_RULES are used if present.
    read.keepsIdentity = has(kIdField);
    if (read.keepsIdentity)
        for (const std::string_view own : kOwnFields)
            if (!has(own))
                return failure(formatLine,
                               "the data has STANDARD_ID but no " + std::string(own) + ".");

    bool defaultRules = false;
    for (const Set &set : sets) {
        const auto field = [&](std::string_view name) -> std::optional<std::string> {
            const auto it = fieldAt.find(name);
            if (it == fieldAt.end())
                return std::nullopt;
            // The index is within the set, since each set was cut to exactly fields.size() words.
            return set.values[it->second].text;
        };
        StandardFields f;
        f.line = set.line;
        // SAMPLE_ID serves as the name only when there is no SAMPLE_NAME column; an empty name in
        // that column is not replaced by it.
        f.name = has("SAMPLE_NAME") ? field("SAMPLE_NAME") : field("SAMPLE_ID");
        for (int i = 1; i <= kStandardValues; ++i) {
            const std::string_view name = cgats::valueField(i);
            auto v = field(name);
            if (v) {
                const auto number = plainNumber(*v);
                if (!number)
                    return failure(set.line, std::string(name) + " \"" + *v +
                                                 "\" is not a number within ±16777.215.");
                v = number;
            }
            // Value numbers start at 1 and the array at 0. A column the table lacks leaves nullopt
            // here, which is no fault.
            f.values[std::size_t(i - 1)] = v;
        }
        f.otherValues = field(kValuesField);
        f.rules = field(kRulesField);
        if (read.keepsIdentity) {
            f.id = field(kIdField);
            f.revision = field(kRevisionField);
            f.createdAt = field(kCreatedField);
            f.createdBy = field(kCreatedByField);
        }
        std::string error;
        // defaultRules is shared by all sets, so the note about it is added at most once, after
        // the loop.
        auto standard = standardOfFields(f, read.keepsIdentity, error, defaultRules);
        if (!standard)
            return failure(set.line, error);
        read.standards.push_back(std::move(*standard));
    }
    if (defaultRules)
        read.notes.push_back(kDefaultRulesNote);
    return read;
}
