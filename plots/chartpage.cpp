#include "chartpage.h"

#include "readingtable.h"

std::vector<StatisticsRow> statisticsRows(const ListStatistics &stats)
{
    std::vector<StatisticsRow> rows;
    rows.push_back({"", "n", "Mean", "SD", "Min", "Max", "Range"});
    const auto &headers = gridHeaders(ListKind::List);
    for (int column = 1; column <= numericcolumn::kCount; ++column) {
        const ColumnSummary &s = stats.column(column);
        StatisticsRow row;
        row[0] = column <= value::kCount ? std::string(headers[std::size_t(column)])
                                         : std::string(computedColumnName(column));
        row[1] = std::to_string(s.count);
        if (s.count > 0) {
            row[2] = figureText(s.mean);
            if (const auto sd = s.standardDeviation())
                row[3] = figureText(*sd);
            row[4] = figureText(s.min);
            row[5] = figureText(s.max);
            row[6] = figureText(s.range());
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
    if (counts->notJudged > 0)
        text += "; " + std::to_string(counts->notJudged) + " without differences";
    return text + ".";
}
