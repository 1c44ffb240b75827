#pragma once

#include "colour.h"
#include "reading.h"
#include "readingtable.h"
#include "rowreadings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A cell read as a number where it holds a plain decimal: an optional "-", digits,
// and optionally "." with more digits (".5" and "5." count too). Anything else
// (blanks, "+", exponents, a comma, a time) is not a number.
std::optional<double> parsePlainDecimal(std::string_view text);

// The value columns 1 to 27 of one row as numbers.
struct RowNumbers {
    std::array<double, value::kCount> values{};
    std::uint32_t presentBits = 0; // bit i-1 for value i

    bool present(int i) const { return (presentBits >> (i - 1)) & 1u; }
    double operator[](int i) const { return values[static_cast<std::size_t>(i - 1)]; }
};

// A row text's 28 cells (a ReadingTable row always has 27 TABs).
using RowCells = std::array<std::string_view, kGridColumns>;
RowCells splitRow(std::string_view rowText);

// A row's numbers: its Reading's exact values, or its plain-decimal cells.
RowNumbers rowNumbers(const ReadingTable &table, const RowReadings &readings, int row);

// The colour pair of a row (its L*, a*, b* and the target behind its ΔL*, Δa*,
// Δb*), where it has one: the meter marked its differences valid, or for a row
// without a Reading, all six cells are plain decimals.
std::optional<ColourPair> colourPairOf(const RowNumbers &numbers);
std::optional<ColourPair> colourPairOf(const RowCells &cells);
std::optional<ColourPair> colourPairOfRow(const ReadingTable &table, const RowReadings &readings,
                                          int row);
