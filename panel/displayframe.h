#pragma once

#include "measurementblock.h"
#include "protocol.h"

#include <cstdint>
#include <span>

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

// The frame's MeasurementBlock.
inline std::span<const std::uint8_t> measurementBlockOf(std::span<const std::uint8_t> displayFrame)
{
    return displayFrame.subspan(frame::kBlockFirst - 1, protocol::kMeasurementBlockLength);
}
