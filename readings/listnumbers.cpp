/*
 * Keeps the readings behind list rows and turns a row into numbers, from its reading where there
 * is one and from its cell texts otherwise. Adding fills a row index and a packed vector of
 * readings; the lookups ask find first and walk the table's row text only when it gives nullptr.
 * Both ways end in a RowNumbers, whose present bits tell a real zero from a missing value, and a
 * colour pair needs six of those bits set.
 */
#include "listnumbers.h"

#include <charconv>

void ListReadings::add(int row, const Reading &reading)
{
    // Row 0 wraps to the largest std::size_t here; the row < 1 test returns before it can be used
    // as a size.
    const auto at = static_cast<std::size_t>(row - 1);
    if (row < 1 || at < m_indexOfRow.size())
        return; // rows come in order; an earlier row keeps what it has
    // Rows skipped since the last add get -1: adding row 2 and then row 5 gives the index -1, 0,
    // -1, -1, 1.
    m_indexOfRow.resize(at + 1, -1);
    m_indexOfRow[at] = static_cast<std::int32_t>(m_readings.size());
    m_readings.push_back(reading);
}

std::size_t ListReadings::memoryBytes() const
{
    return m_indexOfRow.capacity() * sizeof(std::int32_t) + m_readings.capacity() * sizeof(Reading);
}

std::optional<double> parsePlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    double number = 0;
    // The loop above has ruled out exponents, inf and nan, which from_chars would accept. What can
    // still fail is a number outside the range of double.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

namespace {

// Calls take(column, cell) for cells 1 to lastColumn of a row text.
template <typename Take>
void forEachCell(std::string_view text, int lastColumn, Take take)
{
    int column = 0;
    while (column <= lastColumn) {
        const auto tab = text.find('\t');
        // Column 0 is passed over. The last cell has no TAB after it, and substr with npos then
        // takes the rest.
        if (column > 0)
            take(column, text.substr(0, tab));
        if (tab == std::string_view::npos)
            return;
        text.remove_prefix(tab + 1);
        ++column;
    }
}

RowNumbers numbersOf(const Reading &reading)
{
    RowNumbers numbers;
    numbers.presentBits = reading.presentBits;
    for (int i = 1; i <= value::kCount; ++i)
        numbers.values[static_cast<std::size_t>(i - 1)] = reading.number(i);
    return numbers;
}

} // namespace

RowNumbers rowNumbers(const ReadingTable &table, const ListReadings &readings, int row)
{
    if (const Reading *reading = readings.find(row))
        return numbersOf(*reading);
    RowNumbers numbers;
    forEachCell(table.rowText(row), value::kCount, [&](int column, std::string_view cell) {
        if (const auto number = parsePlainDecimal(cell)) {
            numbers.values[static_cast<std::size_t>(column - 1)] = *number;
            numbers.presentBits |= 1u << (column - 1);
        }
    });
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

std::optional<ColourPair> colourPairOfRow(const ReadingTable &table, const ListReadings &readings,
                                          int row)
{
    if (const Reading *reading = readings.find(row))
        return colourPairOf(numbersOf(*reading));
    // Only the six cells that count are read.
    RowNumbers numbers;
    forEachCell(table.rowText(row), value::Db, [&](int column, std::string_view cell) {
        // The walk ends at Db (19), so the open-ended test covers 17 to 19; 1 to 3 and 7 to 16 are
        // skipped.
        const bool wanted = (column >= value::L && column <= value::B) || column >= value::DL;
        if (!wanted)
            return;
        if (const auto number = parsePlainDecimal(cell)) {
            numbers.values[static_cast<std::size_t>(column - 1)] = *number;
            numbers.presentBits |= 1u << (column - 1);
        }
    });
    return colourPairOf(numbers);
}
