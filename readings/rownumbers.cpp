/*
 * Turns a grid row into numbers and, where its six inputs are present, into a colour pair. A row
 * with a Reading takes its values from there; otherwise the row text is split into cells and the
 * needed ones are parsed as plain decimals. Both routes fill a RowNumbers, and its present bits
 * decide whether there is a pair. The split cells are views into the row text, so they must not
 * outlive it.
 */
#include "rownumbers.h"

#include <charconv>
#include <cstdint>

std::optional<double> parsePlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Digits past the 15th are counted but not added, so the mantissa cannot overflow; the
            // count then sends the text to the full parse. Leading zeros count too.
            if (++digits <= 15)
                mantissa = mantissa * 10 + std::uint64_t(c - '0');
            if (point)
                ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Up to 15 digits the digits and the power of ten are exact doubles, so one
    // division rounds as a full parse would; longer numbers take the full parse.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (digits <= 15) {
        // "-95.67" gives mantissa 9567 and 2 decimals, so 9567 / 100, then negated. decimals
        // cannot exceed digits, which keeps the index at 15 or less.
        const double number = double(mantissa) / kPowersOfTen[decimals];
        return negative ? -number : number;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

RowCells splitRow(std::string_view text)
{
    // Value-initialised, so cells that a short text does not reach are empty views, which parse as
    // no number.
    RowCells cells{};
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const auto tab = text.find('\t');
        cells[column] = text.substr(0, tab);
        if (tab == std::string_view::npos)
            break;
        text.remove_prefix(tab + 1);
    }
    return cells;
}

namespace {

RowNumbers numbersOf(const Reading &reading)
{
    RowNumbers numbers;
    numbers.presentBits = reading.presentBits;
    for (int i = 1; i <= value::kCount; ++i)
        numbers.values[static_cast<std::size_t>(i - 1)] = reading.number(i);
    return numbers;
}

// Reads cell i as value i where it is a plain decimal.
void readCell(RowNumbers &numbers, const RowCells &cells, int i)
{
    // Cell 0 is the row's first field and not a value, so value i sits in cell i but at i - 1 in
    // the array and the bits.
    if (const auto number = parsePlainDecimal(cells[static_cast<std::size_t>(i)])) {
        numbers.values[static_cast<std::size_t>(i - 1)] = *number;
        numbers.presentBits |= 1u << (i - 1);
    }
}

} // namespace

RowNumbers rowNumbers(const ReadingTable &table, const RowReadings &readings, int row)
{
    if (const Reading *reading = readings.find(row))
        return numbersOf(*reading);
    const RowCells cells = splitRow(table.rowText(row));
    RowNumbers numbers;
    for (int i = 1; i <= value::kCount; ++i)
        readCell(numbers, cells, i);
    return numbers;
}

std::optional<ColourPair> colourPairOf(const RowNumbers &n)
{
    for (int i : {value::L, value::A, value::B, value::DL, value::Da, value::Db})
        if (!n.present(i))
            return std::nullopt;
    return colourPairOf(Lab{n[value::L], n[value::A], n[value::B]},
                        Lab{n[value::DL], n[value::Da], n[value::Db]});
}

std::optional<ColourPair> colourPairOf(const RowCells &cells)
{
    // Only the six cells that count are read.
    RowNumbers numbers;
    // The other values stay unmarked even if their cells hold numbers, so this RowNumbers serves
    // for the pair alone.
    for (int i : {value::L, value::A, value::B, value::DL, value::Da, value::Db})
        readCell(numbers, cells, i);
    return colourPairOf(numbers);
}

std::optional<ColourPair> colourPairOfRow(const ReadingTable &table, const RowReadings &readings,
                                          int row)
{
    if (const Reading *reading = readings.find(row))
        return colourPairOf(numbersOf(*reading));
    return colourPairOf(splitRow(table.rowText(row)));
}
