/*
 * Collects the report's statistics by passing over the samples once for each listed quantity. The
 * four colour values come first, then the standard's rules, then the chart's quantity, the last
 * two only where no earlier line bears the same name. Values that a sample lacks are not added, so
 * a line's count may be smaller than the number of samples.
 */
#include "reportstatistics.h"

#include <algorithm>

std::vector<StatisticsLine> reportStatistics(const ReportInput &input)
{
    std::vector<StatisticsLine> lines;
    const auto listed = [&lines](const std::string &quantity) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const StatisticsLine &l) { return l.quantity == quantity; });
    };

    for (const auto &[quantity, column] :
         {std::pair{"L*", value::L}, {"a*", value::A}, {"b*", value::B}, {"C*ab", value::Cab}}) {
        StatisticsLine line{quantity, {}};
        for (const ReportSample &s : input.samples)
            if (s.values.present(column))
                line.summary.add(s.values[column]);
        lines.push_back(line);
    }

    const auto &rules = input.standard.rules;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        if (listed(rules[r].quantity))
            continue;
        StatisticsLine line{rules[r].quantity, {}};
        // Rule results belong to the standard's rules by index, so a sample with fewer results
        // adds nothing here.
        for (const ReportSample &s : input.samples)
            if (r < s.rules.size() && s.rules[r].value)
                line.summary.add(*s.rules[r].value);
        lines.push_back(line);
    }

    if (!input.chartQuantity.empty() && !listed(input.chartQuantity)) {
        StatisticsLine line{input.chartQuantity, {}};
        for (const ReportSample &s : input.samples)
            if (s.deltaE)
                line.summary.add(*s.deltaE);
        lines.push_back(line);
    }
    return lines;
}
