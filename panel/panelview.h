#pragma once

#include "meterstate.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// What the main window's picture of the meter's display shows: one entry per
// control that changes at run time. The window copies it onto its widgets; the
// blink phase of a control is its current visibility here.
struct PanelView {
    struct Text {
        bool visible = false;
        std::string text;
    };
    using Row = std::array<bool, 3>;

    bool picSet = false; // PicSet, the "SET" cover
    bool imgBt = false;  // ImgBt
    bool pass = false, warn = false, fail = false;        // LblPass, LblWarn, LblFail
    bool t = false, set = false, max = false;             // LblT, LblSet, LblMax
    bool mem = false, read = false, user = false;         // LblMem, LblRead, LblUser
    bool min = false, tol = false, sd = false, avg = false; // LblMin, LblTol, LblSd, LblAvg
    bool percent = false, star = false;                   // LblPercent, LblStar
    Text tValue{false, "0"};   // LblTValue
    Text mrValue{false, "00"}; // LblMRValue
    Text tolEab{true, "L*"};   // LblTolEab
    Row lab{}, xyz{}, yxy{}, lch{}, ech{}, rgb{}, plus{}; // row label arrays
    Row triangle{true, true, true};                       // ImaTriangle
    Text up{true, ""}, md{true, ""}, dn{true, ""};        // LblUp, LblMd, LblDn
};

enum class TickFlow { Continue, EndTick };

// The SET cover and the indicators, right after the status flags are decoded.
// Ends the tick in SET mode, and in the normal view when the readouts show "Err"
// or "----". The tolerance view overwrites the sign texts in flags.
TickFlow renderIndicators(PanelView &view, StatusFlags &flags,
                          std::span<const std::uint8_t> displayFrame);

// The three readouts, after the logging step.
void renderReadouts(PanelView &view, MeterState &state, std::span<const std::uint8_t> displayFrame);
