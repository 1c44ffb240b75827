// The decoders called directly with the fuzzer's bytes: three-byte values, the
// measurement block, the status bytes and the panel picture, the readouts, the
// settings frames, the handshake reply, the memory reply's rows, the progress.
//
// Each is checked against the meter's documented layout, worked out here on its
// own rather than through the product's byte accessors.

#include "displayframe.h"
#include "fuzzinput.h"
#include "linkprocedures.h"
#include "memorydownload.h"
#include "panelview.h"
#include "promise.h"
#include "reading.h"
#include "settingsexchange.h"
#include "statusdecoding.h"
#include "valueformat.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Leading zeros vanish from the two numbers, so the digits are counted beside them: "0.05" gives
// decimals 5 with decimalDigits 2, and thousandths() needs that 2 to scale the 5 to 50.
struct Decimal {
    bool ok = false;
    bool negative = false;
    bool point = false;
    unsigned long long whole = 0, decimals = 0;
    std::size_t wholeDigits = 0, decimalDigits = 0;
};

// "-12.34" and the like; anything else reads as not ok.
Decimal readDecimal(const std::string &text)
{
    Decimal d;
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        d.negative = true;
        ++at;
    }
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++d.wholeDigits)
        d.whole = d.whole * 10 + unsigned(text[at] - '0');
    if (at < text.size() && text[at] == '.') {
        d.point = true;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++d.decimalDigits)
            d.decimals = d.decimals * 10 + unsigned(text[at] - '0');
    }
    // The text must be used up to its end, so a stray character or a bare "12." is not ok. The
    // limit of 8 whole digits keeps out a number that wrapped while it was read, and the limit of
    // 3 decimals keeps 3 - decimalDigits from wrapping in thousandths().
    d.ok = at == text.size() && d.wholeDigits > 0 && d.wholeDigits <= 8 &&
           (!d.point || d.decimalDigits > 0) && d.decimalDigits <= 3;
    return d;
}

unsigned long long pow10(std::size_t n)
{
    unsigned long long p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Thousandths the text stands for.
unsigned long long thousandths(const Decimal &d)
{
    return d.whole * 1000 + d.decimals * pow10(3 - d.decimalDigits);
}

// A value of the lists: four significant digits, cut, and the sign bit.
void checkSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::string text = formatSigned24(b1, b2, b3);
    const unsigned long long v = (unsigned(b1 & 0x7F) << 16) | (unsigned(b2) << 8) | b3;
    const Decimal d = readDecimal(text);
    // Zero with the sign bit set, 80 00 00, must still read with a minus.
    promise(d.ok && d.negative == ((b1 & 0x80) != 0), "%02X %02X %02X reads \"%s\"", b1, b2, b3,
            text.c_str());
    promise(d.wholeDigits + d.decimalDigits == 4, "\"%s\" has not four digits", text.c_str());
    const unsigned long long shown = thousandths(d);
    // shown <= v is tested first because the difference is unsigned. Bytes 00 30 39 make 12345:
    // "12.34" stands for 12340, and the loss of 5 is below one unit of its last digit, 10. A value
    // of four whole digits has no decimals left and may lose up to 999.
    promise(shown <= v && v - shown < pow10(3 - d.decimalDigits), "%llu thousandths read \"%s\"", v,
            text.c_str());
}

// A settings value: at most five characters, cut, trailing zeros of the value gone.
void checkSetting(std::uint32_t n)
{
    n &= 0xFFFFFF;
    const std::string text = formatSetting(n);
    const Decimal d = readDecimal(text);
    promise(d.ok && !d.negative, "%u reads \"%s\"", n, text.c_str());
    promise(d.whole == n / 1000, "%u reads \"%s\"", n, text.c_str());
    promise(text.size() <= 5 || !d.point, "%u reads \"%s\"", n, text.c_str());
    // The fraction shows only when it is not zero and the whole part leaves room for it: 12000
    // reads "12" and 1234567 reads "1234", both without a point.
    promise(d.point == (n % 1000 != 0 && d.wholeDigits <= 3), "%u reads \"%s\"", n, text.c_str());
    const unsigned long long shown = thousandths(d);
    // A point and four digits fill the five characters, so room is the number of decimals that
    // fit. 100001 has room 1 and must read "100.0": less than 100 thousandths may be cut, here 1.
    const std::size_t room = d.wholeDigits >= 4 ? 0 : 4 - d.wholeDigits;
    promise(shown <= n && n - shown < pow10(3 - std::min<std::size_t>(room, 3)), "%u reads \"%s\"",
            n, text.c_str());
}

// The measurement block's values, present or absent by its flags.
void checkBlock(const Bytes &b)
{
    const bool rgbUnavailable = b[0] & 0x80, diffValid = b[0] & 0x20;
    const bool rgbDiffUnavailable = b[2] & 0x30;
    const Reading reading = decodeMeasurementBlock(b);
    for (int i = 1; i <= 27; ++i) {
        const bool absent = (i >= 11 && i <= 13 && rgbUnavailable) || (i >= 14 && !diffValid) ||
                            (i >= 25 && rgbDiffUnavailable);
        // Block bytes 6 to 44 hold values 1 to 13; byte 45 is unused; 46 to 87 hold 14 to 27.
        const std::size_t at = i <= 13 ? 5 + 3 * (i - 1) : 45 + 3 * (i - 14);
        const std::string v = valueText(reading, i);
        // formatSigned24() is the yardstick here, so this checks which bytes a value comes from;
        // its digits are left to checkSigned24(). Value 27 ends at b[86], so b must hold 87 bytes.
        promise(absent ? v.empty() : v == formatSigned24(b[at], b[at + 1], b[at + 2]),
                "value %d reads \"%s\"", i, v.c_str());
    }
    // The row number and 27 values make 28 fields, and an absent value must keep its tab.
    const std::string row = measurementRow("7", b);
    promise(std::count(row.begin(), row.end(), '\t') == 27, "a row of %ld fields",
            long(std::count(row.begin(), row.end(), '\t')) + 1);
}

bool isReadout(const std::string &text)
{
    if (text.empty() || text == "Err" || text == "----")
        return true;
    const std::size_t from = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const std::string rest = text.substr(from);
    // One point among five characters leaves four digits. It may stand anywhere, so "1234." passes
    // too.
    return rest.size() == 5 && std::count(rest.begin(), rest.end(), '.') == 1 &&
           rest.find_first_not_of("0123456789.") == std::string::npos;
}

// A display frame through the status decoding and the picture.
void checkFrame(const Bytes &f, MeterState &state, PanelView &view)
{
    // state and view live on from frame to frame, so leftovers of earlier frames take part. The
    // flags must be decoded first, as renderIndicators() is handed them.
    decodeStatus(state.flags, f);
    const bool setMode = f[6] & 0x04, tolView = f[6] & 0x02;
    const bool error = f[2] & 0x08, noData = f[8] & 0x80;
    promise(state.flags.setMode == setMode && state.flags.tolView == tolView &&
                state.flags.meterError == error && state.flags.noData == noData,
            "status bits misread");
    const TickFlow flow = renderIndicators(view, state.flags, f);
    // Set mode ends the tick in any case; an error or missing data ends it only while tolView is
    // off.
    const bool ends = setMode || (!tolView && (error || noData));
    promise((flow == TickFlow::EndTick) == ends, "the tick %s",
            ends ? "goes on where it must end" : "ends where it must go on");
    if (flow == TickFlow::EndTick)
        return;
    renderReadouts(view, state, f);
    for (const auto *r : {&view.up, &view.md, &view.dn})
        promise(isReadout(r->text), "a readout shows \"%s\"", r->text.c_str());
    promise(state.decimalPlaces >= 0 && state.decimalPlaces <= 3, "%d decimal places",
            state.decimalPlaces);
}

void checkSettingsFrames(const Bytes &e, const Bytes &f)
{
    MeterSettings s;
    decodeTargetFrame(e, s);
    decodeToleranceFrame(f, s);
    promise(s.settingNumber == e[2] && s.warningLevel == f[22], "number or warning level misread");
    promise((s.targets[1][0] == '-') == ((e[1] & 0x40) != 0) &&
                (s.targets[2][0] == '-') == ((e[1] & 0x80) != 0),
            "the signs of a and b misread");
    for (std::size_t i = 0; i < 6; ++i) {
        // Six three-byte targets follow the setting number: target 0 at e[3] to e[5], target 5 at
        // e[18] to e[20].
        const std::size_t at = 3 + 3 * i;
        const std::uint32_t n = (std::uint32_t(e[at]) << 16) | (e[at + 1] << 8) | e[at + 2];
        const std::string &t = s.targets[i];
        promise(t.substr(t[0] == '-' ? 1 : 0) == formatSetting(n), "target %zu reads \"%s\"", i,
                t.c_str());
    }
    for (std::size_t i = 0; i < 7; ++i) {
        // The seven tolerances start right after the first byte and end at f[21], just before the
        // warning level at f[22].
        const std::size_t at = 1 + 3 * i;
        const std::uint32_t n = (std::uint32_t(f[at]) << 16) | (f[at + 1] << 8) | f[at + 2];
        promise(s.tolerances[i] == formatSetting(n), "tolerance %zu reads \"%s\"", i,
                s.tolerances[i].c_str());
    }
}

void checkHandshakeReply(const Bytes &reply)
{
    const std::size_t n = reply.size();
    // The length test comes first, or n - 5 would wrap on a short reply. The five bytes are looked
    // for at the end, so anything may stand before them.
    const bool valid = n >= 5 && reply[n - 5] == 0x02 && reply[n - 4] == 0xFF &&
                       reply[n - 2] == 0xFF && reply[n - 1] == 0x03;
    const int records = handshakeRecordCount(reply);
    promise(records == (valid ? reply[n - 3] : -1), "a handshake reply of %zu bytes reads %d", n,
            records);
}

void checkMemoryReply(const Bytes &reply, int records)
{
    const auto rows = memoryRows(reply, records);
    // An empty reply is caught first since size() - 1 would wrap. The closing byte and an
    // unfinished record vanish in the division: two records make 1 + 174 + 1 = 176 bytes, and 175
    // / 87 is 2.
    const std::size_t whole = reply.empty() ? 0 : (reply.size() - 1) / 87;
    const std::size_t expected = records <= 0 ? 0 : std::min<std::size_t>(whole, records);
    promise(rows.size() == expected, "%zu rows from %zu bytes for %d records", rows.size(),
            reply.size(), records);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Bytes record(reply.begin() + 1 + 87 * static_cast<long>(i),
                           reply.begin() + 1 + 87 * static_cast<long>(i + 1));
        promise(rows[i] == measurementRow(std::to_string(i + 1), record), "row %zu misread", i + 1);
    }
    const std::size_t expectedBytes = memoryReplyLength(records < 0 ? 0 : records);
    const double p = percentCompleted(reply.size(), expectedBytes);
    promise(p >= 0 && p <= 100 && (p == 100) == (reply.size() >= expectedBytes),
            "%zu of %zu bytes is %f %%", reply.size(), expectedBytes, p);
}

Bytes padded(Bytes b, std::size_t n)
{
    // Bytes the input could not give become zeros, so the checks may index fixed positions.
    b.resize(n);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    MeterState state;
    PanelView view;
    while (!input.empty()) {
        // A round takes at least this byte, so the loop ends with the input.
        switch (input.byte() % 7) {
        case 0: {
            const Bytes b = padded(input.bytes(3), 3);
            checkSigned24(b[0], b[1], b[2]);
            break;
        }
        case 1: {
            const Bytes b = padded(input.bytes(3), 3);
            checkSetting((std::uint32_t(b[0]) << 16) | (b[1] << 8) | b[2]);
            break;
        }
        case 2:
            checkBlock(padded(input.bytes(87), 87));
            break;
        case 3:
            checkFrame(padded(input.bytes(105), 105), state, view);
            break;
        case 4: {
            const Bytes e = padded(input.bytes(22), 22);
            checkSettingsFrames(e, padded(input.bytes(24), 24));
            break;
        }
        case 5:
            // The 0 to 11 bytes are not padded, so replies too short for a handshake are tried as
            // well.
            checkHandshakeReply(input.bytes(input.byte() % 12));
            break;
        default: {
            // The count runs from -10 to 290 against at most 1000 bytes, which hold 11 whole
            // records, so it can fall below, meet or exceed what the reply holds.
            const int records = static_cast<int>(input.number(300)) - 10;
            checkMemoryReply(input.bytes(input.number(1000)), records);
            break;
        }
        }
    }
    return 0;
}
