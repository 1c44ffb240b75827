#pragma once

#include "standard.h"

#include <string>
#include <vector>

struct MeterSettings;
struct Reading;

// The ways a standard comes about. Each gives the name, target, values and
// rules; the library gives it its id, revision and maker when it is stored.

// The rules a standard made from a reading starts with: ΔE00 (1:1:1) at most
// 1.000, critical, warning at 80 %.
std::vector<ToleranceRule> defaultRules();

// The meter's target and tolerances as read with "Cal", as a standard that
// judges every sample as the meter's own judgement does: ΔL*, Δa* and Δb* each
// from minus its "-" tolerance to its "+" tolerance, ΔE*ab at most its
// tolerance, all critical, each warning at the meter's warning level. The
// target and Y, x, y are the meter's exact thousandths. Named "Meter target
// No. n" after the meter's setting number.
Standard standardFromSettings(const MeterSettings &settings);

// A reading as a standard ("Make standard"): its L*, a*, b* as the target, its
// values 1 to 13 as sent, and the default rules.
Standard standardFromReading(const Reading &reading, std::string name);

// A typed standard: a target and the default rules, to be edited.
Standard typedStandard(std::string name, Thousandths L, Thousandths a, Thousandths b);
