/*
 * Works out what a chart's axes show. paddedRange() turns data extents into ranges,
 * equaliseScale() can bring two ranges to one scale, and niceStep() or niceTimeStep() picks the
 * distance between ticks. That step, or the decimals decimalsFor() derives from it, then decides
 * how fine the label text is. Times are plain seconds of a wall clock, converted by a pair of
 * inverse date functions; nothing here keeps state between calls.
 */
#include "plotscale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

Range paddedRange(const Extent &extent, double share, double minimumSpan)
{
    if (extent.empty)
        return {-minimumSpan / 2, minimumSpan / 2};
    // Steps of a span smaller than a value's own precision would not move from
    // one tick to the next.
    const double magnitude = std::max(std::fabs(extent.min), std::fabs(extent.max));
    minimumSpan = std::max(minimumSpan, magnitude * kRelativeSpan);
    // Each end scaled on its own: the difference of two huge values may overflow.
    const double pad = extent.max * share - extent.min * share;
    // Values from 10 to 20 with a share of 0.05 get a pad of 0.5, which gives 9.5 to 20.5.
    Range r{extent.min - pad, extent.max + pad};
    if (r.max - r.min < minimumSpan) {
        // Halved before adding, since the sum of two huge ends could overflow.
        const double centre = extent.min / 2 + extent.max / 2;
        r = {centre - minimumSpan / 2, centre + minimumSpan / 2};
    }
    r.min = std::clamp(r.min, -kLargestValue, kLargestValue);
    r.max = std::clamp(r.max, -kLargestValue, kLargestValue);
    return r;
}

void equaliseScale(Range &x, Range &y, double widthPx, double heightPx)
{
    if (widthPx <= 0 || heightPx <= 0)
        return;
    // The coarser axis sets the scale: spans of 10 over 100 and 200 pixels give 0.1 per pixel, so
    // the first range stays and the second widens to 20.
    const double perPixel = std::max(x.span() / widthPx, y.span() / heightPx);
    auto widen = [perPixel](Range &r, double pixels) {
        const double centre = (r.min + r.max) / 2;
        const double half = perPixel * pixels / 2;
        r = {centre - half, centre + half};
    };
    widen(x, widthPx);
    widen(y, heightPx);
}

double niceStep(double span, int maxTicks)
{
    if (!(span > 0) || maxTicks < 1)
        return 1;
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // A span of 7 with 5 ticks gives 1.4 raw and a step of 2. The tolerance keeps a raw value that
    // rounding left a hair above a nice step from jumping to the next one.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

int decimalsFor(double step)
{
    if (!(step > 0) || step >= 1)
        return 0;
    // A step of 0.05 gives 1.3, hence 2 decimals; the small subtraction keeps 0.1 at 1 should its
    // logarithm come out slightly off.
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

std::string angleTickLabel(double degrees, int decimals)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, d);
    // Rounded up to 360 (359.96 at one decimal): that is 0.
    if (std::strtod(text, nullptr) >= 360)
        std::snprintf(text, sizeof text, "%.*f", decimals, 0.0);
    // No minus sign on a zero.
    if (text[0] == '-' && std::strtod(text, nullptr) == 0)
        return text + 1;
    return text;
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after Howard
// Hinnant's days_from_civil.
long long daysFromCivil(int y, unsigned m, unsigned d)
{
    // Years start in March here, so that the leap day falls at the end: January and February count
    // to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400) + (m <= 2);
}

} // namespace

double localSeconds(const ReadingTime &t)
{
    return double(daysFromCivil(t.year, t.month, t.day)) * 86400.0 + t.hour * 3600.0 +
           t.minute * 60.0 + t.second;
}

double niceTimeStep(double spanSeconds, int maxTicks)
{
    static constexpr double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    if (maxTicks < 1)
        maxTicks = 1;
    const double raw = spanSeconds / maxTicks;
    for (double step : kSteps)
        if (step >= raw)
            return step;
    return std::ceil(raw / 86400.0) * 86400.0;
}

std::string timeLabel(double seconds, double step, bool withDate)
{
    const auto whole = static_cast<long long>(std::floor(seconds + 0.5));
    long long days = whole / 86400;
    long long ofDay = whole % 86400;
    // Division rounds towards zero, so a time before 1970 borrows a day: second -1 becomes
    // 23:59:59 of day -1.
    if (ofDay < 0)
        ofDay += 86400, --days;
    const int h = int(ofDay / 3600), m = int(ofDay / 60 % 60), s = int(ofDay % 60);
    int y = 0;
    unsigned mo = 0, d = 0;
    civilFromDays(days, y, mo, d);
    char text[40];
    if (step >= 86400) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, mo, d);
    } else if (withDate || step > 3600) {
        std::snprintf(text, sizeof text, "%02u-%02u %02d:%02d", mo, d, h, m);
    } else if (step >= 60) {
        std::snprintf(text, sizeof text, "%02d:%02d", h, m);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    }
    return text;
}

std::string dateLabel(double seconds)
{
    return timeLabel(seconds, 86400, false);
}
