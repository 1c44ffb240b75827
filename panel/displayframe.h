#pragma once

#include "protocol.h"

#include <cstdint>
#include <span>

// Byte positions count from 1, as the meter's documentation numbers them; this
// one accessor converts, so each line can be checked against the frame tables.
inline std::uint8_t byteAt(std::span<const std::uint8_t> bytes, int n)
{
    return bytes[static_cast<std::size_t>(n - 1)];
}

// Display frame byte numbers.
namespace frame {
constexpr int kStx = 1;
constexpr int kSignByte = 3;
constexpr int kDecimalUpMd = 4;
constexpr int kToleranceItem = 5; // also the lower readout's decimal code in bits 0 to 3
constexpr int kViewByte = 6;
constexpr int kModeByte = 7;
constexpr int kJudgeByte = 8;
constexpr int kMemoryByte = 9;
constexpr int kTNumber = 10;
constexpr int kMRNumber = 11;
constexpr int kUpCountHi = 12, kUpCountLo = 13;
constexpr int kMdCountHi = 14, kMdCountLo = 15;
constexpr int kDnCountHi = 16, kDnCountLo = 17;
constexpr int kBlockFirst = 18; // the MeasurementBlock: frame bytes 18 to 104
constexpr int kEtx = 105;
} // namespace frame

// The MeasurementBlock's own byte numbers (block byte k is frame byte k + 17).
namespace block {
constexpr int kFlags1 = 1; // bit 7 RgbUnavailable, bit 5 DiffValid
constexpr int kFlags3 = 3; // bit 4 or 5 RgbDiffUnavailable
constexpr int kFirstValue = 6; // value i (1 to 27) occupies bytes 6 + 3(i-1) .. +2, byte 45 skipped
constexpr int kValueCount = 27;
} // namespace block

// The frame's MeasurementBlock.
inline std::span<const std::uint8_t> measurementBlockOf(std::span<const std::uint8_t> displayFrame)
{
    return displayFrame.subspan(frame::kBlockFirst - 1, protocol::kMeasurementBlockLength);
}
