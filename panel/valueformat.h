#pragma once

#include <cstdint>
#include <span>
#include <string>

struct MeterState;

// FormatSigned24: a three-byte sign-and-magnitude value in thousandths, most
// significant byte first, as text with four significant digits cut (not rounded)
// and "." as the point whatever the locale: 00 27 10 gives "10.00", 80 00 00 "-0.000".
std::string formatSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// The same text for a decoded value: its magnitude in thousandths and its sign bit.
std::string formatThousandths(std::uint32_t magnitude, bool negative);

// FormatCount16: ReadoutDigits := hi * 256 + lo with at least four digits.
void formatCount16(MeterState &state, std::uint8_t hi, std::uint8_t lo);

// SetDecimalPlaces: codes 8, 4, 2, 1 give 1, 2, 3, 0 places; any other code
// keeps the places of the readout composed before.
void setDecimalPlaces(MeterState &state, int code);

// The readout text: sign, the first 4 - DecimalPlaces digits, ".", the last
// DecimalPlaces digits. The point is always there ("1234.").
std::string composeReadout(const MeterState &state, const std::string &sign);

// Block byte numbers (1-based) of the first byte of value i, 1 to 27.
int valueOffset(int valueIndex);

// A row of 28 TAB-separated fields: the first field, then the 27 values; no TAB
// at the end (gridRowText of the block's Reading).
std::string measurementRow(const std::string &firstField, std::span<const std::uint8_t> block);
