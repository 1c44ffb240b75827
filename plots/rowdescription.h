#pragma once

#include "rownumbers.h"
#include "readingtable.h"
#include "statistics.h"

#include <optional>
#include <string>
#include <vector>

// A row of a list as a chart's tooltip shows it, line by line (UTF-8): which
// row it is (the live list's date and time, the data list's record number, a
// file's first field), its L*, a*, b* and, where it has them, its differences
// with ΔE*ab, the computed ΔE00 and ΔE CMC(2:1), the run chart's quantity where
// it is none of these, and its judgement where the tolerances are known. Values
// as exactly as they are known: the meter's thousandths, or a file's cells.
std::vector<std::string> describeRow(const ReadingTable &table, const RowReadings &readings,
                                     ListKind kind, int row, int quantity,
                                     const std::optional<Tolerances> &tolerances);
