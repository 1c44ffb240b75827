/*
 * Packs readings, display state and settings into the fixed-length byte sequences of the meter's
 * line protocol. The 24-bit encoders feed both the measurement block, which the builder edits in
 * place through chained setters, and the settings frames. A DisplayState is filled in first, and
 * displayFrame then joins it to a block between STX and ETX. Blocks of another length are padded
 * with zeros or cut, so the byte positions after them hold.
 */
#include "meterbytes.h"

#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace sim {

using protocol::kEtx;
using protocol::kStx;

namespace {

// The largest magnitude that leaves bit 23 free for the sign.
constexpr int kMaxMagnitude = 0x7FFFFF;

// Needs at + 2 to lie inside out, and drops bits above 24, so callers limit v first: 0x012345
// becomes 01 23 45.
void put24(Bytes &out, std::size_t at, unsigned v)
{
    out[at] = static_cast<std::uint8_t>(v >> 16);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    out[at + 2] = static_cast<std::uint8_t>(v);
}

void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

} // namespace

// Only the flag decides the sign; the sign of the number itself is discarded, so -5 with negative
// false encodes +5.
Bytes encodeSigned24(int thousandthsMagnitude, bool negative)
{
    const unsigned magnitude =
        static_cast<unsigned>(std::clamp(std::abs(thousandthsMagnitude), 0, kMaxMagnitude));
    Bytes out(3);
    put24(out, 0, magnitude);
    if (negative)
        out[0] |= 0x80;
    return out;
}

// For example, -1500 has the magnitude 0x0005DC and becomes 80 05 DC.
Bytes encodeSigned24(int thousandths)
{
    return encodeSigned24(thousandths, thousandths < 0);
}

int decodeSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const int magnitude = ((b1 & 0x7F) << 16) | (b2 << 8) | b3;
    return (b1 & 0x80) ? -magnitude : magnitude;
}

Bytes encodeUnsigned24(unsigned thousandths)
{
    Bytes out(3);
    // Without the limit, 16777216 would lose its top bit and go out as 00 00 00.
    put24(out, 0, std::min(thousandths, 0xFFFFFFu));
    return out;
}

// ---- MeasurementBlockBuilder

MeasurementBlockBuilder::MeasurementBlockBuilder() : m_bytes(protocol::kMeasurementBlockLength, 0)
{
}

MeasurementBlockBuilder::MeasurementBlockBuilder(const Bytes &block) : m_bytes(block)
{
    // The setters index fixed positions, so a block of any other length is brought to full size
    // here.
    m_bytes.resize(protocol::kMeasurementBlockLength, 0);
}

// Value 13 starts at 6 + 3 * 12 = 42 and ends at 44; value 27 starts at 46 + 3 * 13 = 85 and ends
// at 87, the last byte of the block.
int MeasurementBlockBuilder::valueOffset(int i)
{
    if (i < 1 || i > kValues)
        throw std::out_of_range("measurement value number");
    // Values 1 to 13 start at block byte 6; byte 45 is unused, so 14 to 27 start at 46.
    return i <= 13 ? 6 + 3 * (i - 1) : 46 + 3 * (i - 14);
}

MeasurementBlockBuilder &MeasurementBlockBuilder::value(int i, int thousandthsMagnitude,
                                                        bool negative)
{
    const Bytes v = encodeSigned24(thousandthsMagnitude, negative);
    // Offsets count from 1 and the vector from 0, hence the - 1: value 1 fills m_bytes[5] to
    // m_bytes[7]. A bad i throws before anything is copied.
    std::copy(v.begin(), v.end(), m_bytes.begin() + valueOffset(i) - 1);
    return *this;
}

MeasurementBlockBuilder &MeasurementBlockBuilder::value(int i, int thousandths)
{
    return value(i, thousandths, thousandths < 0);
}

MeasurementBlockBuilder &MeasurementBlockBuilder::values(const std::array<int, kValues> &v)
{
    for (int i = 1; i <= kValues; ++i)
        value(i, v[i - 1]);
    return *this;
}

// Changes only the bits in mask, so flags sharing the byte keep their state.
static void setBits(std::uint8_t &byte, std::uint8_t mask, bool on)
{
    byte = on ? (byte | mask) : (byte & ~mask);
}

MeasurementBlockBuilder &MeasurementBlockBuilder::rgbUnavailable(bool on)
{
    setBits(m_bytes[0], 0x80, on);
    return *this;
}

MeasurementBlockBuilder &MeasurementBlockBuilder::diffValid(bool on)
{
    setBits(m_bytes[0], 0x20, on);
    return *this;
}

MeasurementBlockBuilder &MeasurementBlockBuilder::rgbDiffUnavailable(bool on)
{
    setBits(m_bytes[2], 0x30, on);
    return *this;
}

MeasurementBlockBuilder &MeasurementBlockBuilder::raw(int blockByte, std::uint8_t value)
{
    // Byte 0 turns into a huge index, so at() throws for it just as it does for 88.
    m_bytes.at(blockByte - 1) = value;
    return *this;
}

// ---- DisplayState

static std::uint8_t codeForPlaces(int places)
{
    // Indexed by the number of decimals, which must be 0 to 3; readout stays within that.
    static constexpr std::uint8_t codes[] = {decimals::kNone, decimals::kOne, decimals::kTwo,
                                             decimals::kThree};
    return codes[places];
}

DisplayState &DisplayState::readout(Row row, double value)
{
    const double magnitude = std::fabs(value);
    // The most decimals whose four digits still hold the value.
    int places = 3;
    // Testing the rounded count matters at the edge: 9.9996 rounds to 10000, which needs five
    // digits, so it drops to two decimals and shows 10.00.
    long count = std::lround(magnitude * 1000);
    while (places > 0 && count > 9999) {
        --places;
        // Scales the original value again instead of dividing count, so rounding errors don't add
        // up. 123.4 goes 123400, 12340, 1234 and stops at one decimal.
        count = std::lround(magnitude * std::pow(10.0, places));
    }
    // With no decimals left to give up, anything larger shows as 9999.
    count = std::min(count, 9999L);
    return readoutRaw(row, static_cast<std::uint16_t>(count), codeForPlaces(places), value < 0);
}

DisplayState &DisplayState::readoutRaw(Row row, std::uint16_t count, std::uint8_t code,
                                       bool negative)
{
    counts[row] = count;
    // Two rows share a byte, so a code wider than four bits would spill into its neighbour.
    code &= 0x0F;
    switch (row) {
    case Upper:
        decimalCodes = (decimalCodes & 0xF0) | code;
        break;
    case Middle:
        decimalCodes = (decimalCodes & 0x0F) | (code << 4);
        break;
    case Lower:
        lowerCode = (lowerCode & 0xF0) | code;
        break;
    }
    // Rows 0, 1 and 2 map to kUpNegative, kMdNegative and kDnNegative; the error bit in the same
    // byte is left alone.
    setBits(signs, static_cast<std::uint8_t>(1 << row), negative);
    return *this;
}

DisplayState DisplayState::tolerance(int item)
{
    DisplayState s;
    s.mode = bits::kTolView;
    // The item takes the place of the lower decimal code, so a later readout of the lower row
    // overwrites its low four bits.
    s.lowerCode = static_cast<std::uint8_t>(item);
    return s;
}

DisplayState DisplayState::setMode()
{
    DisplayState s;
    s.mode = bits::kSetMode;
    return s;
}

DisplayState DisplayState::error()
{
    DisplayState s;
    s.signs = bits::kError;
    return s;
}

DisplayState DisplayState::noData()
{
    DisplayState s;
    s.memory = bits::kNoData;
    return s;
}

DisplayState DisplayState::readMode(int record)
{
    DisplayState s;
    s.memory = bits::kReadMode;
    s.mrNumber = static_cast<std::uint8_t>(record);
    return s;
}

Bytes displayFrame(const DisplayState &state, const Bytes &block)
{
    Bytes f;
    f.reserve(protocol::kDisplayFrameLength);
    f.push_back(kStx);                                                  // byte 1
    f.push_back(state.byte2);                                           // byte 2
    f.push_back(state.signs);                                           // byte 3
    f.push_back(state.decimalCodes);                                    // byte 4
    f.push_back(state.lowerCode);                                       // byte 5
    f.push_back(state.view);                                            // byte 6
    f.push_back(state.mode);                                            // byte 7
    f.push_back(state.judgement);                                       // byte 8
    f.push_back(state.memory);                                          // byte 9
    f.push_back(state.tNumber);                                         // byte 10
    f.push_back(state.mrNumber);                                        // byte 11
    // High byte first: a count of 1234 is 0x04D2 and goes out as 04 D2.
    for (std::uint16_t c : state.counts) {                              // bytes 12 to 17
        f.push_back(static_cast<std::uint8_t>(c >> 8));
        f.push_back(static_cast<std::uint8_t>(c));
    }
    // Works on a copy because the caller's block is const; the resize keeps ETX at byte 105
    // whatever length came in.
    Bytes b = block;                                                    // bytes 18 to 104
    b.resize(protocol::kMeasurementBlockLength, 0);
    append(f, b);
    f.push_back(kEtx);                                                  // byte 105
    return f;
}

// ---- replies

Bytes targetFrame(const MeterSettingsScript &s)
{
    Bytes f{kStx, s.signFlags, s.settingNumber}; // bytes 1 to 3
    for (unsigned v : s.targets)                 // bytes 4 to 21
        append(f, encodeUnsigned24(v));
    f.push_back(kEtx);                           // byte 22
    return f;
}

Bytes toleranceFrame(const MeterSettingsScript &s)
{
    Bytes f{kStx};                  // byte 1
    for (unsigned v : s.tolerances) // bytes 2 to 22
        append(f, encodeUnsigned24(v));
    f.push_back(s.warningLevel);    // byte 23
    f.push_back(kEtx);              // byte 24
    return f;
}

Bytes handshakeReply(std::uint8_t records)
{
    return Bytes{kStx, 0xFF, records, 0xFF, kEtx};
}

Bytes memoryReply(const std::vector<Bytes> &records)
{
    Bytes out;
    out.reserve(records.size() * protocol::kMeasurementBlockLength + 2);
    out.push_back(kStx);
    // Each record is copied so that padding it leaves the stored one as it was. No records at all
    // gives just STX and ETX.
    for (Bytes r : records) {
        r.resize(protocol::kMeasurementBlockLength, 0);
        append(out, r);
    }
    out.push_back(kEtx);
    return out;
}

// The filler runs through 0x02 and 0x03 as well, so a reader has to count the 256 bytes and cannot
// stop at the first ETX.
Bytes diagnosticDump()
{
    Bytes out{kStx};
    for (char c : std::string_view("TINTRIX METER SIMULATOR DIAGNOSTIC DUMP"))
        out.push_back(static_cast<std::uint8_t>(c));
    // A pseudo memory image: ascending bytes, as a dump of registers might look.
    for (int i = 0; out.size() < 255; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(kEtx);
    return out;
}

} // namespace sim
