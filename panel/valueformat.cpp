#include "valueformat.h"

#include "meterstate.h"
#include "reading.h"

#include <cstdio>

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

std::string measurementRow(const std::string &firstField, std::span<const std::uint8_t> block)
{
    return gridRowText(firstField, decodeMeasurementBlock(block));
}
