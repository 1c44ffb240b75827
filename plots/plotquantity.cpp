/*
 * Names the quantities of the run chart and fetches their values from a row. One table gives both
 * the order on offer and the names, while quantityValue() decides by the column number whether to
 * read a value or to compute it.
 */
#include "plotquantity.h"

#include "colour.h"
#include "reading.h"
#include "statistics.h"

namespace {

// Not in the order of the column numbers, so an entry has to be found by its column and not by
// index.
constexpr PlotQuantity kQuantities[] = {
    {value::L, "L*"},
    {value::A, "a*"},
    {value::B, "b*"},
    {value::Cab, "C*ab"},
    {value::Hab, "h"},
    {value::DEab, "\u0394E*ab"},
    {numericcolumn::kDe2000, "\u0394E00"},
    {numericcolumn::kCmc21, "\u0394E CMC(2:1)"},
    {value::DL, "\u0394L*"},
    {value::Da, "\u0394a*"},
    {value::Db, "\u0394b*"},
    {value::DCab, "\u0394C*ab"},
    {value::DHab, "\u0394H*ab"},
    {value::X, "X"},
    {value::Y, "Y"},
    {value::Z, "Z"},
    {value::SmallX, "x"},
    {value::SmallY, "y"},
    {value::Rs, "R"},
    {value::Gs, "G"},
    {value::Bs, "B"},
    {value::DX, "\u0394X"},
    {value::DY, "\u0394Y"},
    {value::DZ, "\u0394Z"},
    {value::Dx, "\u0394x"},
    {value::Dy, "\u0394y"},
    {value::DRs, "\u0394R"},
    {value::DGs, "\u0394G"},
    {value::DBs, "\u0394B"},
};
// Stops the build when a numeric column is added without an entry here; a column listed twice in
// place of another would pass.
static_assert(std::size(kQuantities) == numericcolumn::kCount);

} // namespace

std::span<const PlotQuantity> plotQuantities()
{
    return kQuantities;
}

std::string_view quantityName(int column)
{
    for (const PlotQuantity &q : kQuantities)
        if (q.column == column)
            return q.name;
    return {};
}

// ListPlotData::runCentreLines() stops its lower line at 0 by this. An unknown column counts as
// one that may be negative.
bool neverNegative(int column)
{
    switch (column) {
    case value::X:
    case value::Y:
    case value::Z:
    case value::L:
    case value::Cab:
    case value::SmallX:
    case value::SmallY:
    case value::DEab:
    case numericcolumn::kDe2000:
    case numericcolumn::kCmc21:
        return true;
    default:
        return false;
    }
}

// The computed differences are worked out from the colour pair at each call, not stored. Column 0
// and numbers beyond the known ones give nothing.
std::optional<double> quantityValue(const RowNumbers &numbers, int column)
{
    if (column >= 1 && column <= value::kCount) {
        if (!numbers.present(column))
            return std::nullopt;
        return numbers[column];
    }
    if (column != numericcolumn::kDe2000 && column != numericcolumn::kCmc21)
        return std::nullopt;
    const auto pair = colourPairOf(numbers);
    if (!pair)
        return std::nullopt;
    const ComputedDifferences d = computedDifferences(*pair);
    return column == numericcolumn::kDe2000 ? d.de2000 : d.cmc21;
}
