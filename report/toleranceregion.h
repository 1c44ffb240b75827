#pragma once

#include "reportinput.h"

#include <optional>
#include <vector>

// The tolerance region of a standard in the a*, b* plane at its target's L*.

struct PlanePoint {
    double a = 0, b = 0;
};

// One line of the region: a box from the Δa* and Δb* limits, or the closed contour
// of a colour difference at its limit, each at its limit or at its warning level.
struct RegionShape {
    bool critical = true; // the rules decide the verdict; otherwise they only inform
    bool warning = false; // the warning level inside the limit
    // A box (outline empty): its sides in a* and b*; a side without a limit is open.
    std::optional<double> aMin, aMax, bMin, bMax;
    // A contour, closed from its last point back to its first.
    std::vector<PlanePoint> outline;

    bool isBox() const { return outline.empty(); }
};

// The shapes of the standard's rules that bound a* or b*: one box of the
// critical Δa*, Δb* rules (the tightest limit of each side) and one of the
// informative ones, and a contour for each colour difference with an upper limit;
// for critical rules also their warning level, where it lies below 100 %.
std::vector<RegionShape> toleranceRegion(const ReportStandard &standard, int steps = 180);

// How far from the target a contour is followed, in a*, b* units.
constexpr double kRegionReach = 400;

// The contour where formula(target, sample) reaches level, for samples of the
// target's L* around it: in each of `steps` directions, the distance at which the
// difference reaches level, found by bisection on the understanding that it grows
// with the distance, as colour differences do. A direction in which level is not
// reached within kRegionReach ends there. Nothing for a level of 0 or less.
std::vector<PlanePoint> differenceContour(const DifferenceFormula &formula, const Lab &target,
                                          double level, int steps);
