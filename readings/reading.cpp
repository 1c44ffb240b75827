/*
 * Turns the bytes of a MeasurementBlock into a Reading, and writes Readings and times as text.
 * Decoding keeps magnitude and sign apart, and the exact text is built from those two rather than
 * from a signed number, so a negative zero keeps its sign. An absent value gives empty text. The
 * caller must pass the whole block, since its length is not checked here.
 */
#include "reading.h"

#include "measurementblock.h"
#include "valuetext.h"

#include <cstdio>

namespace {

bool bitSet(std::uint8_t byte, int bit) { return (byte >> bit) & 1; }

} // namespace

Reading decodeMeasurementBlock(std::span<const std::uint8_t> blk)
{
    const bool rgbUnavailable = bitSet(byteAt(blk, block::kFlags1), 7);
    const bool diffValid = bitSet(byteAt(blk, block::kFlags1), 5);
    const std::uint8_t flags3 = byteAt(blk, block::kFlags3);
    const bool rgbDiffUnavailable = bitSet(flags3, 4) || bitSet(flags3, 5);

    Reading reading;
    for (int i = 1; i <= value::kCount; ++i) {
        // The cases overlap: values 25 to 27 need DiffValid set as well as both RgbDiffUnavailable
        // bits clear. A skipped value keeps magnitude 0 and clear present and sign bits.
        const bool absent = (i >= value::Rs && i <= value::Bs && rgbUnavailable) ||
                            (i >= value::DX && !diffValid) ||
                            (i >= value::DRs && rgbDiffUnavailable);
        if (absent)
            continue;
        const int o = valueOffset(i);
        // Three bytes, most significant first: hex 81 75 BE has the sign bit set and magnitude
        // 95678, so it stands for -95.678.
        const std::uint32_t v = (std::uint32_t(byteAt(blk, o)) << 16) |
                                (std::uint32_t(byteAt(blk, o + 1)) << 8) | byteAt(blk, o + 2);
        const std::uint32_t bit = 1u << (i - 1);
        reading.presentBits |= bit;
        // Sign and magnitude: bit 23 is the sign, the rest counts thousandths.
        if (v & 0x800000u)
            reading.negativeBits |= bit;
        reading.magnitude[static_cast<std::size_t>(i - 1)] = v & 0x7FFFFFu;
    }
    return reading;
}

std::string valueText(const Reading &reading, int i)
{
    if (!reading.present(i))
        return {};
    return formatThousandths(reading.magnitude[static_cast<std::size_t>(i - 1)],
                             reading.negative(i));
}

std::string exactValueText(const Reading &reading, int i, char point)
{
    std::string text;
    appendExactValue(text, reading, i, point);
    return text;
}

void appendExactValue(std::string &out, const Reading &reading, int i, char point)
{
    if (!reading.present(i))
        return;
    // Digits from the right: three decimals, the point, the whole part, the sign.
    std::uint32_t m = reading.magnitude[static_cast<std::size_t>(i - 1)];
    // The longest text from a decoded block has 9 characters ("-8388.607"). No terminator is
    // written, since append takes the range p to end.
    char text[16];
    char *const end = text + sizeof text;
    char *p = end;
    for (int d = 0; d < 3; ++d, m /= 10)
        *--p = static_cast<char>('0' + m % 10);
    *--p = point;
    // Runs at least once, so a magnitude of 50 becomes "0.050" and not ".050".
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (reading.negative(i))
        *--p = '-';
    out.append(p, end);
}

std::string gridRowText(std::string_view firstField, const Reading &reading)
{
    std::string row(firstField);
    for (int i = 1; i <= value::kCount; ++i) {
        // The TAB is written even when the value is absent, so later values stay in their columns.
        row += '\t';
        row += valueText(reading, i);
    }
    return row;
}

std::string timeOfDayText(const ReadingTime &t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second));
    return text;
}

std::string isoDateTimeText(const ReadingTime &t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", int(t.year),
                  unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                  unsigned(t.second));
    return text;
}
