/*
 * Turns the meter's whole thousandths into numbers, 1250 into 1.25; the indices follow the order
 * in which decodeToleranceFrame() fills them.
 */
#include "metertolerances.h"

#include "settingsexchange.h"

Tolerances tolerancesOf(const MeterSettings &s)
{
    const auto limit = [&s](int i) { return s.toleranceThousandths[std::size_t(i)] / 1000.0; };
    Tolerances t;
    t.lPlus = limit(0);
    t.lMinus = limit(1);
    t.aPlus = limit(2);
    t.aMinus = limit(3);
    t.bPlus = limit(4);
    t.bMinus = limit(5);
    t.eab = limit(6);
    t.warningPercent = s.warningLevel;
    return t;
}
