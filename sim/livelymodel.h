#pragma once

// The plausible meter behind the "Simulator" port entry and meter-sim: colour
// readings scattered around the stored target, a display that follows the view
// and the keys, and a memory of stored readings. Deterministic for a given seed.

#include "meterbytes.h"

#include <array>
#include <random>
#include <vector>

namespace sim {

struct Lab {
    double L = 0, a = 0, b = 0;
};

// The 27 values of a measurement in their own units, numbered as in the block
// (index 0 is value 1, "X"), and whether the block marks the differences present.
struct ColourReading {
    std::array<double, MeasurementBlockBuilder::kValues> values{};
    bool diffValid = true;
};

// Everything the meter derives from a sample's L*a*b* against the target's:
// XYZ (D65, Y of white 100), Cab and hab, x and y, sRGB (0 to 255) and the differences.
ColourReading readingFromLab(const Lab &sample, const Lab &target);
Bytes blockFromReading(const ColourReading &reading);
ColourReading readingFromBlock(const Bytes &block);

// The target L*a*b* kept in the settings (signs from the sign flags).
Lab targetOf(const MeterSettingsScript &settings);
// Plausible settings around a target: Y, x and y to match, tolerances and warning level.
MeterSettingsScript settingsForTarget(const Lab &target, int settingNumber);

class LivelyModel {
public:
    explicit LivelyModel(unsigned seed = 2024);

    // The settings a fresh lively meter holds.
    static MeterSettingsScript defaultSettings();

    // A new measurement near the target ('G').
    Bytes nextMeasurement(const MeterSettingsScript &settings);
    // The sample wanders a little; called about once a second.
    Bytes drift(const MeterSettingsScript &settings);
    // n stored readings around the target.
    std::vector<Bytes> records(int n, const MeterSettingsScript &settings);

    // The key letters 'H' to 'L': T short toggles the difference display (or
    // leaves the tolerance view), T long steps through tolerance items 0 to 4 and
    // back, R short steps the view L*a*b*, XYZ, LCh, Yxy, RGB, R long toggles read
    // mode, C changes nothing.
    void key(char letter);

    // Display frame bytes 2 to 17 for the current measurement block.
    DisplayState display(const Bytes &block, const MeterSettingsScript &settings,
                         const std::vector<Bytes> &records) const;

private:
    Lab sampleNear(const Lab &target, double spread);

    std::mt19937 m_rng;
    Lab m_sample;
    bool m_haveSample = false;
    int m_view = 0; // 0 L*a*b*, 1 XYZ, 2 LCh, 3 Yxy, 4 RGB
    bool m_diff = false;
    bool m_tolView = false;
    int m_tolItem = 0;
    bool m_readMode = false;
};

} // namespace sim
