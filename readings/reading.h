#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The PC clock's local date and time, to the second, when a live row was made.
struct ReadingTime {
    std::int16_t year = 0;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;

    friend bool operator==(const ReadingTime &, const ReadingTime &) = default;
};

// The 27 values of a MeasurementBlock by their number (1 to 27), which is also
// their column in the reading lists.
namespace value {
enum : int {
    X = 1, Y, Z, L, A, B, Cab, Hab, SmallX, SmallY, Rs, Gs, Bs,
    DX, DY, DZ, DL, Da, Db, DCab, DEab, DHab, Dx, Dy, DRs, DGs, DBs
};
constexpr int kCount = 27;
} // namespace value

// One measurement as numbers, decoded once from its MeasurementBlock: every
// value as the meter sent it (a magnitude in thousandths and its own sign bit, so
// that a negative zero stays "-0.000"), which values the block's flags leave out,
// and, for a live row, when it was made. The lists' texts, the grid, exports,
// statistics and colour differences all start from this.
struct Reading {
    std::array<std::uint32_t, value::kCount> magnitude{}; // 0 to 8388607; 0 when absent
    std::uint32_t presentBits = 0;  // bit i-1 for value i
    std::uint32_t negativeBits = 0; // bit i-1: the value's sign bit was set
    std::optional<ReadingTime> takenAt; // live rows only

    bool present(int i) const { return (presentBits >> (i - 1)) & 1u; }
    bool negative(int i) const { return (negativeBits >> (i - 1)) & 1u; }
    // Signed thousandths (a negative zero is 0 here); 0 when absent.
    std::int32_t thousandths(int i) const
    {
        const auto m = static_cast<std::int32_t>(magnitude[static_cast<std::size_t>(i - 1)]);
        return negative(i) ? -m : m;
    }
    double number(int i) const { return thousandths(i) / 1000.0; }
    // DiffValid: the block carries the difference values 14 to 27.
    bool differencesValid() const { return present(value::DX); }
};

// Decodes a MeasurementBlock (87 bytes, block byte 1 first): values 11 to 13 are
// absent when RgbUnavailable (byte 1 bit 7), 14 to 27 unless DiffValid (byte 1
// bit 5), 25 to 27 also when RgbDiffUnavailable (byte 3 bit 4 or 5). Absent
// values are not converted; bytes 2, 4, 5 and 45 play no part.
Reading decodeMeasurementBlock(std::span<const std::uint8_t> block);

// Value i as the lists show and save it: FormatSigned24's four cut digits
// ("95.67"), or empty when absent.
std::string valueText(const Reading &reading, int i);

// Value i exactly as sent, in thousandths with three decimals ("95.678",
// "-0.000", "8388.607"); point is the decimal separator. Empty when absent.
std::string exactValueText(const Reading &reading, int i, char point = '.');
// The same, appended to out (nothing when absent).
void appendExactValue(std::string &out, const Reading &reading, int i, char point = '.');

// The lists' row: firstField, then the 27 value texts, joined by 27 TABs.
std::string gridRowText(std::string_view firstField, const Reading &reading);

// "hh:nn:ss", the live list's time column.
std::string timeOfDayText(const ReadingTime &time);
// ISO 8601 local date and time, "2024-05-01T09:05:07".
std::string isoDateTimeText(const ReadingTime &time);
