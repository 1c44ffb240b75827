/*
 * Turns the decoded status flags and the raw display frame into the visibilities and texts of a
 * PanelView, in two steps per tick. renderIndicators picks SET mode, the tolerance view or the
 * normal view and may end the tick there; renderReadouts then fills in the three numbers. Both
 * need the same PanelView from tick to tick, because blinking inverts the visibility that the
 * previous tick left. The sign texts pass from the first step to the second inside the flags.
 */
#include "panelview.h"

#include "displayframe.h"
#include "valueformat.h"

#include <cstdio>

namespace {

// Pads but never cuts: 7 gives "07", 123 gives "123".
std::string atLeastTwoDigits(std::uint8_t n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02u", unsigned(n));
    return text;
}

void toleranceView(PanelView &v, StatusFlags &f, std::span<const std::uint8_t> fr)
{
    const int t = byteAt(fr, frame::kToleranceItem);
    // Item 3 clears the plus sign again below, since its single value is shown unsigned.
    f.upSign = "+";
    f.mdSign = "-";
    f.dnSign = "";
    v.read = v.mem = v.max = v.min = v.avg = v.sd = v.user = v.set = v.pass = v.fail = false;
    v.ech = v.lab = v.lch = v.rgb = v.xyz = v.yxy = v.plus = PanelView::Row{};
    v.tol = true;
    v.triangle = {t != 4, false, false};
    switch (t) {
    case 0: v.tolEab.text = "L*"; break;
    case 1: v.tolEab.text = "a*"; break;
    case 2: v.tolEab.text = "b*"; break;
    case 3:
        v.tolEab.text = "Eab";
        f.upSign = "";
        break;
    default: v.tolEab.text = ""; break;
    }
    v.star = t <= 2;
    // Item 4 has no readouts: it lights WARN, T and % beside the two small numbers.
    v.warn = v.t = v.percent = t == 4;
    v.tValue.visible = v.t;
    v.mrValue.visible = v.percent;
    v.tValue.text = std::to_string(byteAt(fr, frame::kTNumber));
    v.mrValue.text = atLeastTwoDigits(byteAt(fr, frame::kMRNumber));
}

// A control under a blink rule toggles each tick; otherwise it shows.
void blinkOrShow(bool &visible, bool failing, bool warning)
{
    // A row hidden by its last blink comes back on the first tick without a fail or warning.
    visible = (failing || warning) ? !visible : true;
}

TickFlow normalView(PanelView &v, const StatusFlags &f, std::span<const std::uint8_t> fr)
{
    v.tolEab.text = "";
    v.percent = v.star = false;
    v.read = f.readMode || f.readNoNumber;
    // Blinking takes precedence over the modes that otherwise hide "M".
    if (f.memBlink)
        v.mem = !v.mem;
    else
        v.mem = !(f.targetOn || f.readMode || f.readNoNumber);
    v.max = f.maxOn;
    v.min = f.minOn;
    v.avg = f.avgOn;
    v.sd = f.sdOn;
    v.user = f.userOn;
    v.tol = f.tolJudge || f.tolView;
    v.t = f.diffMode || f.targetOn;
    v.set = f.setMode;
    v.pass = f.passOn;

    // FAIL is decided before WARN and before the readouts, which read it.
    const bool judging = f.tolJudge && !f.readNoNumber;
    v.fail = judging && (f.upFail || f.mdFail || f.dnFail || f.deltaEFail);
    v.warn = judging && !v.fail && (f.upWarn || f.mdWarn || f.dnWarn || f.deltaEWarn);
    const bool F = v.fail;
    // The top row also stands for delta E in the LCh view, so it alone can blink there.
    blinkOrShow(v.up.visible,
                judging && ((f.viewLab && f.upFail) || (f.viewLCh && f.deltaEFail)),
                judging && !F && ((f.viewLab && f.upWarn) || (f.viewLCh && f.deltaEWarn)));
    blinkOrShow(v.md.visible, judging && f.viewLab && f.mdFail,
                judging && !F && f.viewLab && f.mdWarn);
    blinkOrShow(v.dn.visible, judging && f.viewLab && f.dnFail,
                judging && !F && f.viewLab && f.dnWarn);

    v.tValue.visible = v.t;
    v.mrValue.visible = v.mem || v.read;
    v.tValue.text = std::to_string(byteAt(fr, frame::kTNumber));
    v.mrValue.text = f.readNoNumber ? "" : atLeastTwoDigits(byteAt(fr, frame::kMRNumber));

    for (std::size_t r = 0; r < 3; ++r) {
        v.rgb[r] = f.viewRGB;
        // A difference in the LCh view swaps the LCh labels for the ECH ones, so the two sets are
        // never lit together.
        v.ech[r] = f.viewLCh && f.diffMode;
        v.lab[r] = f.viewLab;
        v.yxy[r] = f.viewYxy;
        v.xyz[r] = f.viewXYZ;
        v.triangle[r] = f.diffMode;
        v.lch[r] = f.viewLCh && !f.diffMode;
    }

    // An error wins over missing data. Ending the tick keeps renderReadouts from replacing these
    // texts with numbers.
    if (f.meterError || f.noData) {
        const char *shown = f.meterError ? "Err" : "----";
        v.up.text = v.md.text = v.dn.text = shown;
        return TickFlow::EndTick;
    }
    return TickFlow::Continue;
}

} // namespace

TickFlow renderIndicators(PanelView &view, StatusFlags &flags, std::span<const std::uint8_t> fr)
{
    view.picSet = flags.setMode;
    // All other fields keep their last values under the cover, blink phases included.
    if (flags.setMode)
        return TickFlow::EndTick;
    view.imgBt = flags.btOn;
    if (flags.tolView) {
        toleranceView(view, flags, fr);
        return TickFlow::Continue;
    }
    return normalView(view, flags, fr);
}

void renderReadouts(PanelView &v, MeterState &s, std::span<const std::uint8_t> fr)
{
    const bool tolView = s.flags.tolView;
    const int t = byteAt(fr, frame::kToleranceItem);
    if (tolView && t == 4) {
        v.up.text = v.md.text = v.dn.text = "";
        return;
    }
    // One byte holds two codes: with 0x21 the upper readout takes 1 and the middle one 2.
    const std::uint8_t codes = byteAt(fr, frame::kDecimalUpMd);
    // The formatting calls pass their results on through s, so each row must be composed before
    // the next one starts.
    setDecimalPlaces(s, codes & 0x0F);
    formatCount16(s, byteAt(fr, frame::kUpCountHi), byteAt(fr, frame::kUpCountLo));
    v.up.text = composeReadout(s, s.flags.upSign);
    if (tolView && t == 3) {
        v.md.text = v.dn.text = "";
        return;
    }
    setDecimalPlaces(s, codes >> 4);
    formatCount16(s, byteAt(fr, frame::kMdCountHi), byteAt(fr, frame::kMdCountLo));
    v.md.text = composeReadout(s, s.flags.mdSign);
    if (tolView && t <= 2) {
        v.dn.text = "";
        return;
    }
    // Outside the tolerance view the low half of this same byte is the lower readout's decimal
    // code.
    setDecimalPlaces(s, byteAt(fr, frame::kToleranceItem) & 0x0F);
    formatCount16(s, byteAt(fr, frame::kDnCountHi), byteAt(fr, frame::kDnCountLo));
    v.dn.text = composeReadout(s, s.flags.dnSign);
}
