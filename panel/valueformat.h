#pragma once

#include "measurementblock.h"
#include "valuetext.h"

#include <cstdint>
#include <span>
#include <string>

struct MeterState;

// FormatCount16: ReadoutDigits := hi * 256 + lo with at least four digits.
void formatCount16(MeterState &state, std::uint8_t hi, std::uint8_t lo);

// SetDecimalPlaces: codes 8, 4, 2, 1 give 1, 2, 3, 0 places; any other code
// keeps the places of the readout composed before.
void setDecimalPlaces(MeterState &state, int code);

// The readout text: sign, the first 4 - DecimalPlaces digits, ".", the last
// DecimalPlaces digits. The point is always there ("1234.").
std::string composeReadout(const MeterState &state, const std::string &sign);

// A row of 28 TAB-separated fields: the first field, then the 27 values; no TAB
// at the end (gridRowText of the block's Reading).
std::string measurementRow(const std::string &firstField, std::span<const std::uint8_t> block);
