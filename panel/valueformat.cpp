#include "valueformat.h"

#include "displayframe.h"
#include "meterstate.h"
#include "reading.h"

#include <cstdio>

std::string formatSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::uint32_t v = (std::uint32_t(b1) << 16) | (std::uint32_t(b2) << 8) | b3;
    return formatThousandths(v & 0x7FFFFFu, (v & 0x800000u) != 0);
}

std::string formatThousandths(std::uint32_t magnitude, bool negative)
{
    // Integer arithmetic keeps the text independent of the locale's decimal point.
    const std::string whole = std::to_string(magnitude / 1000);
    char decimals[4];
    std::snprintf(decimals, sizeof decimals, "%03u", unsigned(magnitude % 1000));
    // Four digits in all, cut off: 1 integer digit keeps 3 decimals, 4 keep none.
    const std::size_t keep = whole.size() >= 4 ? 0 : 4 - whole.size();
    std::string text = negative ? "-" : "";
    text += whole;
    if (keep > 0) {
        text += '.';
        text.append(decimals, keep);
    }
    return text;
}

void formatCount16(MeterState &state, std::uint8_t hi, std::uint8_t lo)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", unsigned(hi) * 256 + lo);
    state.readoutDigits = digits;
}

void setDecimalPlaces(MeterState &state, int code)
{
    switch (code) {
    case 8: state.decimalPlaces = 1; break;
    case 4: state.decimalPlaces = 2; break;
    case 2: state.decimalPlaces = 3; break;
    case 1: state.decimalPlaces = 0; break;
    default: break; // keeps the places of the readout composed before
    }
}

std::string composeReadout(const MeterState &state, const std::string &sign)
{
    const std::string &d = state.readoutDigits;
    const std::size_t places = static_cast<std::size_t>(state.decimalPlaces);
    const std::size_t lead = 4 - places;
    // A count above 9999 has five digits: the head and the tail overlap the
    // middle one, which is dropped ("12345" with two places reads 12.45).
    std::string text = sign;
    text += d.substr(0, std::min(lead, d.size()));
    text += '.';
    text += d.substr(d.size() >= places ? d.size() - places : 0);
    return text;
}

int valueOffset(int valueIndex)
{
    // Values 1 to 13 start at block byte 6; byte 45 is unused, so 14 to 27 start at 46.
    int offset = block::kFirstValue + 3 * (valueIndex - 1);
    if (valueIndex >= 14)
        offset += 1;
    return offset;
}

std::string measurementRow(const std::string &firstField, std::span<const std::uint8_t> block)
{
    return gridRowText(firstField, decodeMeasurementBlock(block));
}
