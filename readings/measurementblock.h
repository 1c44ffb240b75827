#pragma once

#include <cstdint>
#include <span>

// Byte positions count from 1, as the meter's documentation numbers them; this
// one accessor converts, so each line can be checked against the frame tables.
inline std::uint8_t byteAt(std::span<const std::uint8_t> bytes, int n)
{
    return bytes[static_cast<std::size_t>(n - 1)];
}

// The MeasurementBlock's own byte numbers (block byte k is frame byte k + 17).
namespace block {
constexpr int kFlags1 = 1; // bit 7 RgbUnavailable, bit 5 DiffValid
constexpr int kFlags3 = 3; // bit 4 or 5 RgbDiffUnavailable
constexpr int kFirstValue = 6; // value i (1 to 27) occupies bytes 6 + 3(i-1) .. +2, byte 45 skipped
constexpr int kValueCount = 27;
} // namespace block

// Block byte number (1-based) of the first byte of value i, 1 to 27.
int valueOffset(int valueIndex);
