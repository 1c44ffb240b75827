#pragma once

#include "cliarguments.h"
#include "meterstate.h"
#include "panelview.h"
#include "settingsexchange.h"

#include <string>
#include <string_view>

// What tintrix-cli prints of the meter's display and settings.

// The display as the main window pictures it: each readout with the quantity its
// row shows ("L*", "Y", "ΔL*" where the Δ triangle shows), and the words shown
// (PASS, WARN, FAIL, T with its number, SET, MAX, M or R with its number, USER,
// MIN, TOL, SD, AVG, the percentage, *), in the display's order. A word that
// blinks counts as shown. In the meter's set-up mode the display shows only
// "SET". `time` is when the frame came (ISO 8601, local).
//   Text: three lines "L*      52.34", then the words.
//   JSON: {"time":…,"readouts":[{"quantity":"L*","text":"52.34"},…],"words":[…],"set":false}
//   CSV:  a line per frame under displayCsvHeader().
std::string displayText(const PanelView &view, const StatusFlags &flags, OutputFormat format,
                        std::string_view time);
std::string displayCsvHeader();

// The target and tolerances as the settings window shows them (Text), or their
// exact numbers in thousandths (JSON, CSV).
std::string settingsText(const MeterSettings &settings, OutputFormat format);
