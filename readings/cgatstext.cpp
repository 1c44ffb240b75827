/*
 * Writes measurements as CGATS.17 text and splits a line of such text into words. The append
 * functions each add one section to the end of the caller's string and check no order, so a table
 * needs its header, data format, data begin, rows and data end in turn, as measurementsText calls
 * them. Quoted texts pass through one function, whose doubled quotes splitWords turns back into
 * single ones.
 */
#include "cgatstext.h"

#include <algorithm>

namespace cgats {

namespace {

// By value number, 1 to 27: the readings' own 13 values, then their differences
// against the meter's target.
constexpr std::string_view kValueFields[value::kCount] = {
    "XYZ_X",      "XYZ_Y",      "XYZ_Z",      "LAB_L",      "LAB_A",      "LAB_B",
    "LAB_C",      "LAB_H",      "XYY_X",      "XYY_Y",      "RGB_R",      "RGB_G",
    "RGB_B",      "DIFF_XYZ_X", "DIFF_XYZ_Y", "DIFF_XYZ_Z", "DIFF_LAB_L", "DIFF_LAB_A",
    "DIFF_LAB_B", "DIFF_LAB_C", "LAB_DE",     "DIFF_LAB_H", "DIFF_XYY_X", "DIFF_XYY_Y",
    "DIFF_RGB_R", "DIFF_RGB_G", "DIFF_RGB_B"};

} // namespace

// Doubles each quote inside the text, so 5" tile is written as "5"" tile"; other characters pass
// unchanged.
void appendQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

void appendHeader(std::string &out, std::string_view originator, std::string_view descriptor,
                  std::string_view created, std::span<const std::string_view> ownFields)
{
    out += "CGATS.17\nORIGINATOR ";
    appendQuoted(out, originator);
    out += "\nDESCRIPTOR ";
    appendQuoted(out, descriptor);
    out += "\nCREATED ";
    appendQuoted(out, created);
    out += '\n';
    // KEYWORD declares a field name that the standard does not define, ahead of the data format
    // that uses it.
    for (const std::string_view field : ownFields) {
        out += "KEYWORD ";
        appendQuoted(out, field);
        out += '\n';
    }
}

void appendDataFormat(std::string &out, std::span<const std::string_view> fields)
{
    // The count comes from the same span as the names, so the two agree; each data row must follow
    // this order.
    out += "NUMBER_OF_FIELDS " + std::to_string(fields.size()) + "\nBEGIN_DATA_FORMAT\n";
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            out += ' ';
        first = false;
        out += field;
    }
    out += "\nEND_DATA_FORMAT\n";
}

void appendDataBegin(std::string &out, std::size_t sets)
{
    // The count stands before the rows, so the caller must know it beforehand and add just that
    // many before appendDataEnd.
    out += "NUMBER_OF_SETS " + std::to_string(sets) + "\nBEGIN_DATA\n";
}

void appendDataEnd(std::string &out)
{
    out += "END_DATA\n";
}

// Only spaces and tabs separate words. Returns false if a quote is left open, with words then
// holding those completed before it; a blank line gives true and no words.
bool splitWords(std::string_view line, std::vector<Word> &words)
{
    words.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        // A # starts a comment only where a word would begin: a#b stays one word, and a # inside
        // quotes is text.
        if (at >= line.size() || line[at] == '#')
            return true;
        Word word;
        if (line[at] == '"') {
            word.quoted = true;
            for (++at;; ++at) {
                if (at >= line.size())
                    return false;
                if (line[at] == '"') {
                    // Two quotes in a row stand for one: this step passes the first and the loop's
                    // own step the second. A lone quote ends the word.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        word.text += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                word.text += line[at];
            }
        } else {
            const std::size_t from = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t')
                ++at;
            word.text = line.substr(from, at - from);
        }
        words.push_back(std::move(word));
    }
}

// i must lie in 1 to value::kCount; it is not checked here.
std::string_view valueField(int i)
{
    return kValueFields[std::size_t(i - 1)];
}

bool isOwnValueField(int i)
{
    // LAB_DE, number 21, is a difference too but lacks the prefix, so it gets no KEYWORD line.
    return valueField(i).starts_with("DIFF_");
}

std::string measurementsText(std::string_view originator, std::string_view descriptor,
                             std::string_view created, const std::vector<Measurement> &sets,
                             std::span<const std::string_view> extraFields)
{
    // A field for each value every set carries; a time where every set has one.
    const bool timed = !sets.empty() && std::all_of(sets.begin(), sets.end(), [](const auto &m) {
        return !m.measuredAt.empty();
    });
    std::vector<int> values;
    // If one set has values 1 to 27 and another only 1 to 13, just 1 to 13 get a field. Without
    // sets all_of would be true for every value, hence the test for empty.
    for (int i = 1; i <= value::kCount; ++i)
        if (!sets.empty() && std::all_of(sets.begin(), sets.end(),
                                         [i](const auto &m) { return m.reading.present(i); }))
            values.push_back(i);

    std::vector<std::string_view> own;
    if (timed)
        own.push_back(kMeasuredAtField);
    for (const int i : values)
        if (isOwnValueField(i))
            own.push_back(valueField(i));
    own.insert(own.end(), extraFields.begin(), extraFields.end());

    // The rows below are written in this same order: id, time, values, extra fields. A change here
    // needs the same change there.
    std::vector<std::string_view> fields = {"SAMPLE_ID"};
    if (timed)
        fields.push_back(kMeasuredAtField);
    for (const int i : values)
        fields.push_back(valueField(i));
    fields.insert(fields.end(), extraFields.begin(), extraFields.end());

    std::string out;
    appendHeader(out, originator, descriptor, created, own);
    appendDataFormat(out, fields);
    appendDataBegin(out, sets.size());
    for (const Measurement &m : sets) {
        // A number as it stands; any other id as a text.
        if (!m.sampleId.empty() && std::all_of(m.sampleId.begin(), m.sampleId.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }))
            out += m.sampleId;
        else
            appendQuoted(out, m.sampleId);
        if (timed) {
            out += ' ';
            appendQuoted(out, m.measuredAt);
        }
        for (const int i : values) {
            out += ' ';
            appendExactValue(out, m.reading, i);
        }
        // Runs over the field names, not the set's own extras: a set with too few is filled up
        // with "" and surplus ones are dropped, so each row keeps the declared number of fields.
        for (std::size_t e = 0; e < extraFields.size(); ++e) {
            out += ' ';
            appendQuoted(out, e < m.extra.size() ? m.extra[e] : std::string());
        }
        out += '\n';
    }
    appendDataEnd(out);
    return out;
}

} // namespace cgats
