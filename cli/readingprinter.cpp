/*
 * Formats readings one at a time for the terminal or a file, and judges them if a standard is
 * given. The caller takes begin, then reading for each one, then end, and writes out the returned
 * strings in that order. Text, JSON and CSV come back at once from reading; CGATS sets collect in
 * m_sets and come out as one table from end. The counters that judgedSummary reports are raised in
 * reading, so the summary is complete only after the last one.
 */
#include "readingprinter.h"

#include "csvexport.h"
#include "jsonline.h"
#include "readingtable.h"
#include "rowreadings.h"
#include "version.h"

#include <algorithm>

namespace {

constexpr int kValueWidth = 9;  // "-8388.607"
constexpr int kTimeWidth = 19;  // "2026-12-18 09:05:07"
constexpr int kRecordWidth = 4; // "No.s", "255"

void appendPadded(std::string &out, std::string_view text, std::size_t width)
{
    // A text as wide as the column or wider goes in whole; cutting it would change a value.
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

ListKind kindOf(ReadingPrinter::Source source)
{
    return source == ReadingPrinter::Source::Live ? ListKind::List : ListKind::DataList;
}

// The CSV columns after the export's own, with a standard.
constexpr std::string_view kVerdictHeaders[] = {"Verdict", "Standard", "Decided by"};
// The CGATS fields of a verdict, our own.
constexpr std::string_view kVerdictFields[] = {"VERDICT", "STANDARD", "DECIDED_BY"};

} // namespace

std::string verdictText(const Standard &standard, const Verdict &verdict)
{
    std::string text(outcomeText(verdict.outcome));
    if (verdict.outcome == Outcome::Pass || verdict.decidingRule < 0 ||
        std::size_t(verdict.decidingRule) >= standard.rules.size())
        return text;
    const auto rule = std::size_t(verdict.decidingRule);
    text += ": " + ruleSummary(standard.rules[rule]);
    if (verdict.rules[rule].outcome != Outcome::NotJudged)
        text += " was " + thousandthsText(verdict.rules[rule].quantity);
    return text;
}

std::string judgedSummary(const ReadingPrinter &printer, const Standard &standard)
{
    const std::string name =
        standard.name + " (revision " + std::to_string(standard.revision) + ")";
    const int n = printer.judged();
    const std::string readings = n == 1 ? " reading" : " readings";
    // With one reading judged this says "The reading passed", with five "All 5 readings passed".
    if (printer.notPassed() == 0)
        return (n == 1 ? "The" : "All " + std::to_string(n)) + readings + " passed " + name + ".";
    return std::to_string(printer.notPassed()) + " of " + std::to_string(n) + readings +
           " did not pass " + name + ".";
}

// The judge is kept as a plain pointer and not owned, so it must outlive the printer; null turns
// judging off.
ReadingPrinter::ReadingPrinter(OutputFormat format, Source source, const StandardJudge *judge,
                               bool forFile)
    : m_format(format), m_source(source), m_judge(judge), m_forFile(forFile)
{
}

// Raises the counters, so it must run once per reading. A warning counts as passed; a failure or
// "not judged" goes into m_notPassed.
std::optional<ReadingPrinter::Judged> ReadingPrinter::judge(const Reading &reading)
{
    if (!m_judge)
        return std::nullopt;
    const Verdict verdict = m_judge->judge(sampleOf(reading));
    ++m_judged;
    if (verdict.outcome != Outcome::Pass && verdict.outcome != Outcome::Warn)
        ++m_notPassed;
    Judged judged{std::string(outcomeText(verdict.outcome)), {}};
    const std::string full = verdictText(m_judge->standard(), verdict);
    // Splits at the first ": ", the one verdictText puts after the outcome, so a rule text with a
    // colon of its own stays whole. "fail: R was 1.234" gives "R was 1.234"; a plain "pass" leaves
    // decidedBy empty.
    const std::size_t colon = full.find(": ");
    if (colon != std::string::npos)
        judged.decidedBy = full.substr(colon + 2);
    return judged;
}

// Readings from the memory, and live ones without a time, are named by their number. Otherwise iso
// keeps the "T" between date and time, and the text format gets a blank there.
std::string ReadingPrinter::firstField(int n, const Reading &reading, bool iso) const
{
    if (m_source == Source::Memory || !reading.takenAt)
        return std::to_string(n);
    std::string time = isoDateTimeText(*reading.takenAt);
    if (!iso)
        std::replace(time.begin(), time.end(), 'T', ' ');
    return time;
}

std::string ReadingPrinter::begin()
{
    const auto &headers = gridHeaders(kindOf(m_source));
    std::string out;
    switch (m_format) {
    case OutputFormat::Text:
        appendPadded(out, m_source == Source::Live ? "Time" : "No.",
                     m_source == Source::Live ? kTimeWidth : kRecordWidth);
        // Column 0 is the time or number already written, so the values start at 1, the same
        // numbering appendExactValue gets in reading. Both loops use the same widths, which keeps
        // the headers over their values.
        for (int i = 1; i <= value::kCount; ++i) {
            out += ' ';
            appendPadded(out, headers[std::size_t(i)], kValueWidth);
        }
        if (m_judge)
            out += "  Verdict";
        out += '\n';
        break;
    case OutputFormat::Csv: {
        if (m_forFile)
            out += kUtf8Bom;
        const ReadingTable table(kindOf(m_source));
        const RowReadings none;
        // Row 0 of the export is its header line, so an empty table and no readings are enough to
        // get it.
        appendCsvRecord(out, ExportCells(table, none), 0, allExportColumns(), ',');
        if (m_judge) {
            // appendCsvRecord ends its line with CR LF; the two bytes come off so that the
            // verdict's headers join the same line, and go back on after them.
            out.resize(out.size() - 2); // the line's CR LF, after the verdict's headers
            for (const std::string_view header : kVerdictHeaders) {
                out += ',';
                out += header;
            }
            out += "\r\n";
        }
        break;
    }
    case OutputFormat::Json:
    case OutputFormat::Cgats:
        break;
    }
    return out;
}

std::string ReadingPrinter::reading(int n, const Reading &reading)
{
    // Judged before the format is looked at, so the counters come out the same in every format,
    // CGATS included, where nothing is returned yet.
    const std::optional<Judged> verdict = judge(reading);
    std::string out;
    switch (m_format) {
    case OutputFormat::Text: {
        appendPadded(out, firstField(n, reading, false),
                     m_source == Source::Live ? kTimeWidth : kRecordWidth);
        std::string number;
        for (int i = 1; i <= value::kCount; ++i) {
            number.clear();
            appendExactValue(number, reading, i);
            out += ' ';
            appendPadded(out, number, kValueWidth);
        }
        if (verdict) {
            out += "  " + verdict->verdict;
            if (!verdict->decidedBy.empty())
                out += ": " + verdict->decidedBy;
        }
        // Values the meter did not send leave no blanks at the end.
        out.erase(out.find_last_not_of(' ') + 1);
        out += '\n';
        break;
    }
    case OutputFormat::Json: {
        JsonLine line;
        if (m_source == Source::Live) {
            // A live object carries its running number, and its time only if the reading has one;
            // a memory object carries the record number instead.
            line.key("reading").number(n);
            if (reading.takenAt)
                line.key("time").text(isoDateTimeText(*reading.takenAt));
        } else {
            line.key("record").number(n);
        }
        line.readingValues(reading);
        if (verdict) {
            const Standard &standard = m_judge->standard();
            line.key("verdict").text(verdict->verdict);
            line.key("standard").text(standard.name);
            line.key("revision").number(standard.revision);
            if (verdict->decidedBy.empty())
                line.key("decided_by").null();
            else
                line.key("decided_by").text(verdict->decidedBy);
        }
        out = line.finish();
        break;
    }
    case OutputFormat::Csv: {
        // The row as the lists' export gives it: from a one-row list.
        ReadingTable table(kindOf(m_source));
        // The table holds the row's texts and readings the exact values; both must be filed as row
        // 1, the row asked for below.
        table.appendRowText(gridRowText(firstField(n, reading, true), reading));
        RowReadings readings;
        readings.add(1, reading);
        appendCsvRecord(out, ExportCells(table, readings), 1, allExportColumns(), ',');
        if (verdict) {
            out.resize(out.size() - 2);
            // The order must match kVerdictHeaders: verdict, standard with its revision, deciding
            // rule. The last is an empty field on a pass, so the column count stays the same.
            for (const std::string &field : {verdict->verdict,
                                             m_judge->standard().name + " (revision " +
                                                 std::to_string(m_judge->standard().revision) + ")",
                                             verdict->decidedBy}) {
                out += ',';
                appendCsvField(out, field, ',');
            }
            out += "\r\n";
        }
        break;
    }
    case OutputFormat::Cgats: {
        cgats::Measurement set{std::to_string(n),
                               m_source == Source::Live && reading.takenAt
                                   ? isoDateTimeText(*reading.takenAt)
                                   : std::string(),
                               reading,
                               {}};
        // Same order as kVerdictFields, which end passes as the names of these extra fields.
        if (verdict)
            set.extra = {verdict->verdict,
                         m_judge->standard().name + " (revision " +
                             std::to_string(m_judge->standard().revision) + ")",
                         verdict->decidedBy};
        // Kept until end, so memory use grows with the number of readings in this format.
        m_sets.push_back(std::move(set));
        break;
    }
    }
    return out;
}

std::string ReadingPrinter::end(std::string_view created)
{
    if (m_format != OutputFormat::Cgats)
        return {};
    const std::string_view descriptor =
        m_source == Source::Live ? "Measurements" : "Readings stored in the meter";
    // Stays empty without a judge, matching the sets, which then have no extra fields either.
    std::span<const std::string_view> extra;
    if (m_judge)
        extra = kVerdictFields;
    return cgats::measurementsText("tintrix-cli " TINTRIX_VERSION, descriptor, created, m_sets,
                                   extra);
}
