/*
 * Builds standards from the default rules, the meter's settings, a reading or typed numbers.
 * Limits, factors and targets are whole thousandths, so 1000 stands for 1.000. The id, revision
 * and maker are not set here.
 */
#include "makestandard.h"

#include "reading.h"
#include "settingsexchange.h"

std::vector<ToleranceRule> defaultRules()
{
    ToleranceRule rule;
    rule.quantity = Quantity::DeltaE2000;
    rule.factors = {1000, 1000, 1000};
    rule.upper = 1000;
    rule.warningPercent = 80;
    rule.critical = true;
    return {rule};
}

Standard standardFromSettings(const MeterSettings &settings)
{
    const auto &t = settings.targetThousandths;
    const auto &tolerance = settings.toleranceThousandths;
    Standard s;
    s.name = "Meter target No. " + std::to_string(settings.settingNumber);
    // The target array is read in the order L, a, b, Y, x, y.
    s.L = t[0], s.a = t[1], s.b = t[2];
    s.setKnownValue(value::Y, t[3]);
    s.setKnownValue(value::SmallX, t[4]);
    s.setKnownValue(value::SmallY, t[5]);
    // The tolerances come in the order L*+, L*-, a*+, a*-, b*+, b*-, Eab.
    const auto rule = [&](Quantity q, int plus, int minus) {
        ToleranceRule r;
        r.quantity = q;
        r.upper = tolerance[std::size_t(plus)];
        if (minus >= 0)
            r.lower = -Thousandths(tolerance[std::size_t(minus)]);
        r.warningPercent = settings.warningLevel;
        r.critical = true;
        return r;
    };
    s.rules = {rule(Quantity::DeltaL, 0, 1), rule(Quantity::DeltaA, 2, 3),
               rule(Quantity::DeltaB, 4, 5), rule(Quantity::DeltaEab, 6, -1)};
    return s;
}

Standard standardFromReading(const Reading &reading, std::string name)
{
    Standard s;
    s.name = std::move(name);
    // The loop takes in L, a and b along with the rest. Values the reading does not have are not
    // set, so they are not mistaken for zeros.
    for (int i = 1; i <= kStandardValues; ++i)
        if (reading.present(i))
            s.setKnownValue(i, reading.thousandths(i));
    s.rules = defaultRules();
    return s;
}

Standard typedStandard(std::string name, Thousandths L, Thousandths a, Thousandths b)
{
    Standard s;
    s.name = std::move(name);
    s.L = L, s.a = a, s.b = b;
    s.rules = defaultRules();
    return s;
}
