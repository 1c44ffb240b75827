#pragma once

#include <cstdint>
#include <string>

// FormatSigned24: a three-byte sign-and-magnitude value in thousandths, most
// significant byte first, as text with four significant digits cut (not rounded)
// and "." as the point whatever the locale: 00 27 10 gives "10.00", 80 00 00 "-0.000".
std::string formatSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// The same text for a decoded value: its magnitude in thousandths and its sign bit.
std::string formatThousandths(std::uint32_t magnitude, bool negative);
