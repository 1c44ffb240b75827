/*
 * Turns a standard's rules into lines for the a*, b* plane, boxes first and contours after them.
 * toleranceRegion() asks boxOf() for a box per kind of rule, then has differenceContour() trace
 * each colour difference that has an upper limit. A shape with an empty outline counts as a box,
 * so a contour that comes back empty must be dropped.
 */
#include "toleranceregion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The box of the Δa*, Δb* rules of one kind, at their limits or their warning levels.
std::optional<RegionShape> boxOf(const ReportStandard &standard, bool critical, bool warning)
{
    RegionShape box;
    box.critical = critical;
    box.warning = warning;
    bool any = false;
    // An unset side takes the first limit it meets; after that a low side keeps the larger value
    // and a high side the smaller.
    const auto tighten = [](std::optional<double> &side, double at, bool lowSide) {
        side = !side ? at : lowSide ? std::max(*side, at) : std::min(*side, at);
    };
    for (const ReportRule &rule : standard.rules) {
        if (rule.critical != critical ||
            (rule.plane != PlaneBound::DeltaA && rule.plane != PlaneBound::DeltaB))
            continue;
        const bool hasWarning = rule.warningPercent > 0 && rule.warningPercent < 100;
        // Such a rule adds nothing to the warning box, whose side stays open unless another rule
        // sets it.
        if (warning && !hasWarning)
            continue;
        // The share scales the offset from the target, not the coordinate: target a* 10, upper
        // limit 2 and warning 80 % put the side at 11.6.
        const double share = warning ? rule.warningPercent / 100 : 1;
        const bool onA = rule.plane == PlaneBound::DeltaA;
        const double centre = onA ? standard.target.a : standard.target.b;
        if (rule.lower) {
            tighten(onA ? box.aMin : box.bMin, centre + *rule.lower * share, true);
            any = true;
        }
        if (rule.upper) {
            tighten(onA ? box.aMax : box.bMax, centre + *rule.upper * share, false);
            any = true;
        }
    }
    return any ? std::optional(box) : std::nullopt;
}

} // namespace

std::vector<PlanePoint> differenceContour(const DifferenceFormula &formula, const Lab &target,
                                          double level, int steps)
{
    std::vector<PlanePoint> points;
    // Written as a negation so that a level that is not a number is turned away too.
    if (!formula || !(level > 0) || steps < 3)
        return points;
    points.reserve(std::size_t(steps));
    for (int k = 0; k < steps; ++k) {
        const double angle = 2 * std::numbers::pi * k / steps;
        const double ca = std::cos(angle), sb = std::sin(angle);
        // A difference that is no number counts as beyond the level.
        const auto below = [&](double r) {
            const double d = formula(target, Lab{target.L, target.a + r * ca, target.b + r * sb});
            return d < level;
        };
        // Doubling brackets the crossing before the bisection: for level 3 reached at distance 5,
        // outside goes from 3 to 6 and inside from 0 to 3.
        double inside = 0, outside = level;
        while (below(outside) && outside < kRegionReach) {
            inside = outside;
            outside = std::min(outside * 2, kRegionReach);
        }
        if (below(outside)) {
            inside = outside;
        } else {
            // The width test is relative to outside, so where outside itself shrinks towards 0
            // only the cap of 60 halvings ends the loop.
            for (int i = 0; i < 60 && outside - inside > 1e-9 * outside; ++i) {
                const double middle = (inside + outside) / 2;
                (below(middle) ? inside : outside) = middle;
            }
        }
        points.push_back({target.a + inside * ca, target.b + inside * sb});
    }
    return points;
}

std::vector<RegionShape> toleranceRegion(const ReportStandard &standard, int steps)
{
    std::vector<RegionShape> shapes;
    for (const bool critical : {true, false})
        for (const bool warning : {false, true})
            if (!(warning && !critical))
                if (auto box = boxOf(standard, critical, warning))
                    shapes.push_back(*box);

    for (const ReportRule &rule : standard.rules) {
        if (rule.plane != PlaneBound::Difference || !rule.formula || !rule.upper)
            continue;
        RegionShape limit;
        limit.critical = rule.critical;
        limit.outline = differenceContour(rule.formula, standard.target, *rule.upper, steps);
        // An upper limit of 0 or less ends here; kept, it would pass for a box with all sides
        // open.
        if (limit.outline.empty())
            continue;
        shapes.push_back(limit);
        if (rule.critical && rule.warningPercent > 0 && rule.warningPercent < 100) {
            RegionShape warning = limit;
            warning.warning = true;
            // The warning contour is traced anew at its own level, 1.5 for a limit of 2 at 75 %,
            // because a difference need not grow evenly with distance.
            warning.outline = differenceContour(rule.formula, standard.target,
                                                *rule.upper * rule.warningPercent / 100, steps);
            shapes.push_back(warning);
        }
    }
    return shapes;
}
