#pragma once

#include "statistics.h"

#include <array>
#include <string>
#include <vector>

// The texts of a printed chart's page beside the chart itself.

// The statistics as a table: a header row ("", "n", "Mean", "SD", "Min", "Max",
// "Range"), then one row per numeric column with its name as the grid and the
// statistics window give it ("L", "DEab", "DE00"); figures with four decimals,
// empty where there are none (no SD below two values, nothing at all without
// values). The hue's are angles (see ListStatistics::figures), its mean and SD
// "undefined" where the hues cancel out; angleFiguresNote() says so under them.
using StatisticsRow = std::array<std::string, 7>;
std::vector<StatisticsRow> statisticsRows(const ListStatistics &stats);

// How many rows pass, warn and fail against the meter's tolerances, or that
// they are not known.
std::string judgementLine(const ListStatistics &stats);
