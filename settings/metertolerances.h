#pragma once

#include "statistics.h"

struct MeterSettings;

// The tolerances of the meter's settings frames as numbers: the seven limits in
// thousandths and the warning level in percent.
Tolerances tolerancesOf(const MeterSettings &settings);
