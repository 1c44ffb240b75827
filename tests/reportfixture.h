#pragma once

// Reports to test and measure: a standard with the usual kinds of rule (a
// colour difference, a lightness range, a box in Δa*, Δb*, an informative
// ΔE*ab), and samples about its target, each judged against it as the list
// would: each rule's value against its limits and warning level, the verdict the
// worst of the critical rules, named by the rule most beyond its limit.
#include "colour.h"
#include "reportinput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace reportfixture {

inline ReportStandard standard()
{
    ReportStandard s;
    s.name = "Signal red RAL 3001";
    s.id = "STD-0042";
    s.revision = 3;
    s.target = {42.0, 48.0, 28.0};
    s.otherValues = {{"X", 21.35}, {"Y", 12.62}, {"Z", 6.05}};
    ReportRule de00{"\u0394E00 (1:1:1)",
                    std::nullopt,
                    1.0,
                    80,
                    true,
                    PlaneBound::Difference,
                    [](const Lab &t, const Lab &x) { return deltaE2000(t, x); }};
    ReportRule dl{"\u0394L*", -1.2, 1.2, 80, true, PlaneBound::None, {}};
    ReportRule da{"\u0394a*", -0.9, 0.9, 100, false, PlaneBound::DeltaA, {}};
    ReportRule db{"\u0394b*", -0.9, 0.9, 100, false, PlaneBound::DeltaB, {}};
    ReportRule deab{"\u0394E*ab",
                    std::nullopt,
                    2.0,
                    100,
                    false,
                    PlaneBound::Difference,
                    [](const Lab &t, const Lab &x) { return deltaEab(t, x); }};
    s.rules = {de00, dl, da, db, deab};
    return s;
}

// A rule's value for a sample of the standard above, by the rule's place.
inline double ruleValue(std::size_t rule, const Lab &t, const Lab &x)
{
    switch (rule) {
    case 0:
        return deltaE2000(t, x);
    case 1:
        return x.L - t.L;
    case 2:
        return x.a - t.a;
    case 3:
        return x.b - t.b;
    default:
        return deltaEab(t, x);
    }
}

inline ReportSample judgedSample(const ReportStandard &standard, std::string name,
                                 std::string taken, const Lab &lab)
{
    ReportSample s;
    s.name = std::move(name);
    s.taken = std::move(taken);
    const Lab &t = standard.target;
    const double chroma = std::hypot(lab.a, lab.b);
    double hue = std::atan2(lab.b, lab.a) * 180 / M_PI;
    if (hue < 0)
        hue += 360;
    const std::pair<int, double> values[] = {
        {value::L, lab.L},        {value::A, lab.a},        {value::B, lab.b},
        {value::Cab, chroma},     {value::Hab, hue},        {value::DL, lab.L - t.L},
        {value::Da, lab.a - t.a}, {value::Db, lab.b - t.b}, {value::DEab, deltaEab(t, lab)}};
    for (const auto &[i, v] : values) {
        s.values.values[std::size_t(i - 1)] = v;
        s.values.presentBits |= 1u << (i - 1);
    }
    s.deltaE = deltaE2000(t, lab);
    double worstShare = -1;
    s.verdict = Verdict::Pass;
    for (std::size_t r = 0; r < standard.rules.size(); ++r) {
        const ReportRule &rule = standard.rules[r];
        const double v = ruleValue(r, t, lab);
        const double limit =
            v >= 0 ? rule.upper.value_or(INFINITY) : -rule.lower.value_or(-INFINITY);
        const double share = std::fabs(v) / limit;
        Verdict verdict = Verdict::Pass;
        if (share > 1)
            verdict = Verdict::Fail;
        else if (share > rule.warningPercent / 100)
            verdict = Verdict::Warn;
        s.rules.push_back({v, verdict});
        if (rule.critical && share > worstShare) {
            worstShare = share;
            s.decidingRule = int(r);
            s.verdict = verdict;
        }
    }
    return s;
}

inline std::string numbered(const char *pattern, long long n)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// n samples about the target, most within the limits, some beyond; the same for
// the same n.
inline ReportInput report(int samples, Paper paper = Paper::A4)
{
    ReportInput input;
    input.job = "Batch 24-117, coated board";
    input.standard = standard();
    input.station = "Lab 2";
    input.operatorName = "M. Keller";
    input.port = "/dev/ttyUSB0";
    input.dateRange = "2024-05-01 08:00:00 to 2024-05-01 10:30:00";
    input.created = "2024-05-01 10:31";
    input.programVersion = "Tintrix 7.0";
    input.reportId = "Lab-2-20240501-103100-00a1";
    input.paper = paper;
    input.chartQuantity = "\u0394E00 (1:1:1)";
    std::mt19937 random(20240501u);
    // The sum of two even spreads: most samples near the target, fewer further out.
    const auto spread = [&random](double size) {
        return (double(random()) / 4294967296.0 + double(random()) / 4294967296.0 - 1) * size;
    };
    const Lab &t = input.standard.target;
    for (int i = 0; i < samples; ++i) {
        const double size = i % 9 == 8 ? 3.0 : 1.3;
        const Lab lab{t.L + spread(size), t.a + spread(size), t.b + spread(size)};
        const int seconds = 8 * 3600 + 9 * i;
        input.samples.push_back(judgedSample(input.standard, numbered("S-%04lld", i + 1),
                                             numbered("%02lld:", seconds / 3600) +
                                                 numbered("%02lld:", seconds / 60 % 60) +
                                                 numbered("%02lld", seconds % 60),
                                             lab));
    }
    return input;
}

} // namespace reportfixture
