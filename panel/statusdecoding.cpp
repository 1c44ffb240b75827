/*
 * Turns five status bytes of a display frame into the named flags of StatusFlags, one bit to a
 * flag. decodeStatus picks the bytes out of the frame and hands each to its decoder. No two
 * decoders write the same flag, so none depends on another having run. A view byte of 0x21, for
 * instance, sets viewLab and diffMode and clears the other six.
 */
#include "statusdecoding.h"

#include "displayframe.h"

static bool bit(std::uint8_t v, int k) { return (v >> k) & 1; }

void decodeSignByte(StatusFlags &f, std::uint8_t v)
{
    // The sign is kept as text, empty for a clear bit, so it can go in front of the digits without
    // a test.
    f.upSign = bit(v, 0) ? "-" : "";
    f.mdSign = bit(v, 1) ? "-" : "";
    f.dnSign = bit(v, 2) ? "-" : "";
    f.meterError = bit(v, 3);
}

void decodeViewByte(StatusFlags &f, std::uint8_t v)
{
    f.viewLab = bit(v, 0);
    f.viewXYZ = bit(v, 1);
    f.viewLCh = bit(v, 2);
    f.viewYxy = bit(v, 3);
    f.viewRGB = bit(v, 4);
    f.diffMode = bit(v, 5);
    f.tolJudge = bit(v, 6);
    f.userOn = bit(v, 7);
}

void decodeModeByte(StatusFlags &f, std::uint8_t v)
{
    f.targetOn = bit(v, 0);
    f.tolView = bit(v, 1);
    f.setMode = bit(v, 2);
    f.passOn = bit(v, 3);
    // Bits 4 to 6 carry nothing.
    f.btOn = bit(v, 7);
}

void decodeJudgeByte(StatusFlags &f, std::uint8_t v)
{
    f.upWarn = bit(v, 0);
    f.upFail = bit(v, 1);
    f.mdWarn = bit(v, 2);
    f.mdFail = bit(v, 3);
    f.dnWarn = bit(v, 4);
    f.dnFail = bit(v, 5);
    f.deltaEWarn = bit(v, 6);
    f.deltaEFail = bit(v, 7);
}

void decodeMemoryByte(StatusFlags &f, std::uint8_t v)
{
    f.readMode = bit(v, 0);
    f.memBlink = bit(v, 1);
    f.readNoNumber = bit(v, 2);
    f.maxOn = bit(v, 3);
    f.minOn = bit(v, 4);
    f.avgOn = bit(v, 5);
    f.sdOn = bit(v, 6);
    f.noData = bit(v, 7);
}

void decodeStatus(StatusFlags &flags, std::span<const std::uint8_t> f)
{
    decodeSignByte(flags, byteAt(f, frame::kSignByte));
    decodeViewByte(flags, byteAt(f, frame::kViewByte));
    decodeModeByte(flags, byteAt(f, frame::kModeByte));
    decodeJudgeByte(flags, byteAt(f, frame::kJudgeByte));
    decodeMemoryByte(flags, byteAt(f, frame::kMemoryByte));
}
