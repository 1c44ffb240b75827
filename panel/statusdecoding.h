#pragma once

#include "meterstate.h"

#include <cstdint>
#include <span>

// Each decoder sets every flag of its byte, so a flag set by the previous frame
// is cleared when its bit is 0 now.
void decodeSignByte(StatusFlags &flags, std::uint8_t byte3);
void decodeViewByte(StatusFlags &flags, std::uint8_t byte6);
void decodeModeByte(StatusFlags &flags, std::uint8_t byte7);
void decodeJudgeByte(StatusFlags &flags, std::uint8_t byte8);
void decodeMemoryByte(StatusFlags &flags, std::uint8_t byte9);

// All five, in frame order (bytes 3, 6, 7, 8, 9), before anything is drawn.
void decodeStatus(StatusFlags &flags, std::span<const std::uint8_t> displayFrame);
