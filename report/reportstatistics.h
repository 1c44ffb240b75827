#pragma once

#include "reportinput.h"
#include "statistics.h"

#include <string>
#include <vector>

// The report's summary statistics: count, mean, SD, minimum and maximum of L*,
// a*, b*, C*ab, of the quantity of each rule of the standard, and of the run
// chart's quantity where no rule has it. A quantity is listed once, by the first
// rule that names it. Hue angles are left out: their mean across 0° means nothing.
struct StatisticsLine {
    std::string quantity;
    ColumnSummary summary;
};
std::vector<StatisticsLine> reportStatistics(const ReportInput &input);
