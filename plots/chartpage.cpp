/*
 * Puts a list's statistics into words for the printed page: a table of text cells and one sentence
 * on the tolerances. The figures come ready from ListStatistics; here they are only formatted, and
 * a missing one becomes an empty cell or a word.
 */
#include "chartpage.h"

#include "readingtable.h"

std::vector<StatisticsRow> statisticsRows(const ListStatistics &stats)
{
    std::vector<StatisticsRow> rows;
    rows.push_back({"", "n", "Mean", "SD", "Min", "Max", "Range"});
    const auto &headers = gridHeaders(ListKind::List);
    // Counting starts at 1 because header 0 belongs to the row's first field, which is no number.
    for (int column = 1; column <= numericcolumn::kCount; ++column) {
        const ColumnFigures f = stats.figures(column);
        StatisticsRow row;
        row[0] = column <= value::kCount ? std::string(headers[std::size_t(column)])
                                         : std::string(computedColumnName(column));
        row[1] = std::to_string(f.count);
        const auto text = [](const std::optional<double> &x, bool angle) {
            return !x ? std::string() : angle ? angleFigureText(*x) : figureText(*x);
        };
        // A column without values shows its name and 0, the other cells staying empty.
        if (f.count > 0) {
            const bool undefined = f.angle && !f.mean;
            row[2] = undefined ? "undefined" : text(f.mean, f.angle);
            // SD and range are spreads, not directions, so they are written as plain figures even
            // for an angle.
            row[3] = undefined ? "undefined" : text(f.sd, false);
            row[4] = text(f.min, f.angle);
            row[5] = text(f.max, f.angle);
            row[6] = text(f.range, false);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string judgementLine(const ListStatistics &stats)
{
    const auto counts = stats.judgements();
    if (!counts)
        return "Pass, warn and fail: not known until the meter's tolerances are read with "
               "\"Cal\".";
    std::string text = "Against the meter's tolerances: " + std::to_string(counts->pass) +
                       " pass, " + std::to_string(counts->warn) + " warn, " +
                       std::to_string(counts->fail) + " fail";
    // For example "12 pass, 3 warn, 1 fail; 2 without differences."
    if (counts->notJudged > 0)
        text += "; " + std::to_string(counts->notJudged) + " without differences";
    return text + ".";
}
