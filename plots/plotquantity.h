#pragma once

#include "rownumbers.h"

#include <optional>
#include <span>
#include <string_view>

// The quantities the run chart can show: the 27 value columns and the two
// computed colour differences, by their numeric column (1 to 29, as in the
// statistics; see numericcolumn).
struct PlotQuantity {
    int column;
    std::string_view name; // UTF-8, as axis titles and tooltips show it
};

// In the order the chart offers them: those a colour check looks at most
// first (L*, a*, b*, C*ab, h, the colour differences), then the rest in the
// grid's order.
std::span<const PlotQuantity> plotQuantities();

// The name of a numeric column ("L*", "ΔE00"); empty for an unknown column.
std::string_view quantityName(int column);

// Whether a quantity cannot be negative: the tristimulus values X, Y, Z, L*,
// C*ab, the chromaticities x, y, and the colour differences ΔE*ab, ΔE00 and
// ΔE CMC (distances). The differences ΔX to ΔB, ΔC*ab and ΔH*ab, and a*, b*
// take either sign; the RGB values are left out too, since a colour outside the
// RGB gamut has a negative component where a meter does not clip it. The hue
// is an angle (see isAngleColumn).
bool neverNegative(int column);

// The value of a quantity for a row: a value column where the row has it, a
// computed colour difference where the row has a valid colour pair; nothing
// otherwise.
std::optional<double> quantityValue(const RowNumbers &numbers, int column);
