#pragma once

// Builders of the bytes the meter puts on the line: three-byte values, the
// 87-byte measurement block, the 105-byte display frame, the target and
// tolerance frames, the handshake reply, the memory reply and the diagnostic
// dump. Byte numbers in comments count from 1, as the protocol's tables do.

#include "byteport.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// Three-byte signed value: sign in bit 7 of the first byte, a 23-bit magnitude in
// thousandths, most significant byte first. Magnitudes above 8388607 are clamped.
Bytes encodeSigned24(int thousandthsMagnitude, bool negative);
// The same from a signed number of thousandths (negative means the sign bit).
Bytes encodeSigned24(int thousandths);
// Reads one back: a signed number of thousandths (negative zero reads as 0).
int decodeSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// Three-byte unsigned value of the settings frames (0 to 16777215 thousandths).
Bytes encodeUnsigned24(unsigned thousandths);

// The 87-byte MeasurementBlock (display frame bytes 18 to 104 and every stored
// record). Values are numbered 1 to 27 in the order of the reading lists:
// X Y Z, L a b, Cab hab, x y, Rs Gs Bs, DX DY DZ, DL Da Db, DCab DEab DHab, Dx Dy,
// DRs DGs DBs. A new block has every value 0 and no flag set.
class MeasurementBlockBuilder {
public:
    static constexpr int kValues = 27;

    MeasurementBlockBuilder();
    explicit MeasurementBlockBuilder(const Bytes &block); // starts from existing bytes

    // Value i (1 to 27) as a magnitude in thousandths and a sign.
    MeasurementBlockBuilder &value(int i, int thousandthsMagnitude, bool negative);
    // Value i (1 to 27) from signed thousandths.
    MeasurementBlockBuilder &value(int i, int thousandths);
    // All 27 values from signed thousandths.
    MeasurementBlockBuilder &values(const std::array<int, kValues> &thousandths);

    // Block byte 1 bit 7: values 11 to 13 absent.
    MeasurementBlockBuilder &rgbUnavailable(bool on);
    // Block byte 1 bit 5: values 14 to 27 present.
    MeasurementBlockBuilder &diffValid(bool on);
    // Block byte 3 bits 4 and 5 (the meter sets both): values 25 to 27 absent.
    MeasurementBlockBuilder &rgbDiffUnavailable(bool on);
    // Any block byte (1 to 87) as it stands.
    MeasurementBlockBuilder &raw(int blockByte, std::uint8_t value);

    const Bytes &bytes() const { return m_bytes; }
    operator const Bytes &() const { return m_bytes; }

    // The value's first block byte (values 1 to 13 from byte 6, 14 to 27 from byte 46).
    static int valueOffset(int i);

private:
    Bytes m_bytes;
};

// Bits of the display frame's status bytes, by byte.
namespace bits {
// Byte 3.
constexpr std::uint8_t kUpNegative = 0x01, kMdNegative = 0x02, kDnNegative = 0x04;
constexpr std::uint8_t kError = 0x08;
// Byte 6.
constexpr std::uint8_t kViewLab = 0x01, kViewXYZ = 0x02, kViewLCh = 0x04, kViewYxy = 0x08;
constexpr std::uint8_t kViewRGB = 0x10, kDiffMode = 0x20, kTolJudge = 0x40, kUserOn = 0x80;
// Byte 7.
constexpr std::uint8_t kTargetOn = 0x01, kTolView = 0x02, kSetMode = 0x04, kPassOn = 0x08;
constexpr std::uint8_t kBtOn = 0x80;
// Byte 8.
constexpr std::uint8_t kUpWarn = 0x01, kUpFail = 0x02, kMdWarn = 0x04, kMdFail = 0x08;
constexpr std::uint8_t kDnWarn = 0x10, kDnFail = 0x20, kDeltaEWarn = 0x40, kDeltaEFail = 0x80;
// Byte 9.
constexpr std::uint8_t kReadMode = 0x01, kMemBlink = 0x02, kReadNoNumber = 0x04;
constexpr std::uint8_t kMaxOn = 0x08, kMinOn = 0x10, kAvgOn = 0x20, kSdOn = 0x40;
constexpr std::uint8_t kNoData = 0x80;
} // namespace bits

// Decimal-point codes of the readouts: 1, 2 or 3 decimals, or none.
namespace decimals {
constexpr std::uint8_t kOne = 8, kTwo = 4, kThree = 2, kNone = 1;
}

// Display frame bytes 2 to 17: what the meter's display shows apart from the
// measurement block. The defaults show "0.00" three times in the L*a*b* view.
struct DisplayState {
    enum Row { Upper = 0, Middle = 1, Lower = 2 };

    std::uint8_t byte2 = 0;                    // byte 2, not read by the program
    std::uint8_t signs = 0;                    // byte 3: bits::kUpNegative ... kError
    std::uint8_t decimalCodes = 0x44;          // byte 4: upper (bits 0-3), middle (bits 4-7)
    std::uint8_t lowerCode = decimals::kTwo;   // byte 5: lower code, or the tolerance item
    std::uint8_t view = bits::kViewLab;        // byte 6
    std::uint8_t mode = 0;                     // byte 7
    std::uint8_t judgement = 0;                // byte 8
    std::uint8_t memory = 0;                   // byte 9
    std::uint8_t tNumber = 0;                  // byte 10: the number after "T"
    std::uint8_t mrNumber = 0;                 // byte 11: after "M"/"R", or before "%"
    std::array<std::uint16_t, 3> counts{};     // bytes 12-17: readout counts, hi then lo

    // Shows a value on a readout the way the meter does: four digits, the most
    // decimals that fit, and the row's sign bit.
    DisplayState &readout(Row row, double value);
    // Sets a readout's raw count, decimal code (8, 4, 2, 1) and sign.
    DisplayState &readoutRaw(Row row, std::uint16_t count, std::uint8_t code, bool negative);

    // Ready-made states.
    static DisplayState tolerance(int item); // tolerance view, byte 5 = item (0 to 4)
    static DisplayState setMode();
    static DisplayState error();
    static DisplayState noData();
    static DisplayState readMode(int record);
};

// The 105-byte display frame: STX, bytes 2 to 17 from the state, the 87-byte
// block (bytes 18 to 104), ETX.
Bytes displayFrame(const DisplayState &state, const Bytes &block);

// What the meter keeps as its target and tolerances. Values are unsigned
// thousandths; the signs of targets a and b travel in signFlags (bit 6 a, bit 7 b).
struct MeterSettingsScript {
    enum Target { L = 0, A = 1, B = 2, Y = 3, SmallX = 4, SmallY = 5 };
    enum Tolerance { LPlus = 0, LMinus, APlus, AMinus, BPlus, BMinus, Eab };
    static constexpr std::uint8_t kANegative = 0x40, kBNegative = 0x80;

    std::uint8_t settingNumber = 1;
    std::uint8_t signFlags = 0;
    std::array<unsigned, 6> targets{};    // L, a, b, Y, x, y
    std::array<unsigned, 7> tolerances{}; // L*+, L*-, a*+, a*-, b*+, b*-, Eab
    std::uint8_t warningLevel = 80;       // percent
};

// The 22-byte reply to 'E' and the 24-byte reply to 'F'.
Bytes targetFrame(const MeterSettingsScript &settings);
Bytes toleranceFrame(const MeterSettingsScript &settings);

// The handshake reply 02 FF n FF 03.
Bytes handshakeReply(std::uint8_t records);

// The reply to 'N': 0x02, the records one after the other, 0x03 (87 x n + 2 bytes
// for n blocks of 87 bytes).
Bytes memoryReply(const std::vector<Bytes> &records);

// The reply to 'B': 256 bytes, framed by STX and ETX, of no fixed meaning.
Bytes diagnosticDump();

} // namespace sim
