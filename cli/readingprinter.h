#pragma once

#include "cgatstext.h"
#include "cliarguments.h"
#include "reading.h"
#include "standardjudge.h"

#include <optional>
#include <string>
#include <vector>

// What tintrix-cli prints of readings, in the format asked for; the same texts
// go into a download's file.
//
// - Text, for people: a header line of the lists' column names, then a line per
//   reading, its time ("2026-12-18 09:05:07") or record number first, each value
//   exactly as the meter sent it, right-aligned, empty where it sent none.
// - JSON: one object a line: "time" (ISO 8601, local, as the lists stamp it) or
//   "record", then the 27 values by the lists' column names, each its exact
//   thousandths as a number ("-0.000" kept) or null.
// - CSV: the lists' export (the grid's columns at full precision, then DE00 and
//   DEcmc(2:1)), comma-separated with a decimal point, lines ended by CR LF.
// - CGATS: one table of all readings, written at the end (a CGATS table names
//   its number of sets before them).
// With a standard, each reading also gets its verdict: "pass", "warn", "fail" or
// "not judged", the standard's name and revision, and the rule that decided.
class ReadingPrinter {
public:
    enum class Source { Live, Memory };

    // judge: the standard to judge by, or none. forFile: the text goes into a file
    // (a CSV file starts with the byte order mark, as the lists' exports do).
    ReadingPrinter(OutputFormat format, Source source, const StandardJudge *judge = nullptr,
                   bool forFile = false);

    // What comes before the first reading (a header line), possibly nothing.
    std::string begin();
    // One reading; n counts from 1 (for the memory: its record number).
    std::string reading(int n, const Reading &reading);
    // What comes after the last (the CGATS table), possibly nothing; `created` is
    // the time the table was made.
    std::string end(std::string_view created);

    // Readings judged, and those that did not pass (failed or could not be judged).
    int judged() const { return m_judged; }
    int notPassed() const { return m_notPassed; }

private:
    struct Judged {
        std::string verdict;   // "pass"
        std::string decidedBy; // the deciding rule and what it measured
    };
    std::optional<Judged> judge(const Reading &reading);
    std::string firstField(int n, const Reading &reading, bool iso) const;

    OutputFormat m_format;
    Source m_source;
    const StandardJudge *m_judge;
    bool m_forFile;
    std::vector<cgats::Measurement> m_sets;
    int m_judged = 0;
    int m_notPassed = 0;
};

// What the judging came to, for standard error: "2 of 5 readings did not pass
// Brick red (revision 2)." or "All 5 readings passed Brick red (revision 2).".
std::string judgedSummary(const ReadingPrinter &printer, const Standard &standard);

// A verdict in a line: "fail: ΔE00 (1:1:1) ≤ 1.000 was 1.234". The deciding
// rule is named unless the sample passed.
std::string verdictText(const Standard &standard, const Verdict &verdict);
