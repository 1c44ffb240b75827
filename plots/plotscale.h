#pragma once

#include "reading.h"

#include <cmath>
#include <string>

// Axis ranges and ticks for the charts, and the map from data to pixels.

struct Range {
    double min = 0, max = 1;
    double span() const { return max - min; }
    bool contains(double x) const { return x >= min && x <= max; }
    friend bool operator==(const Range &, const Range &) = default;
};

// The smallest and largest of the values seen so far.
struct Extent {
    double min = 0, max = 0;
    bool empty = true;

    void add(double x)
    {
        // An overflowed figure (a file's absurd number squared) has no place on an axis.
        if (!std::isfinite(x))
            return;
        if (empty) {
            min = max = x;
            empty = false;
        } else if (x < min) {
            min = x;
        } else if (x > max) {
            max = x;
        }
    }
    void add(const Extent &other)
    {
        if (!other.empty)
            add(other.min), add(other.max);
    }
};

// The extent widened by share of its span on each side, and to at least
// minimumSpan about its centre (so that a single value, or none, still gets a
// usable axis; an empty extent gets [-minimumSpan/2, minimumSpan/2]). Far from
// zero the span is at least kRelativeSpan of the largest magnitude, so that its
// ticks and the points (kept as floats) stay apart; it never reaches past
// +-kLargestValue, so that its span is a finite number.
constexpr double kRelativeSpan = 1e-5;
constexpr double kLargestValue = 1e307;
Range paddedRange(const Extent &extent, double share, double minimumSpan);

// Equal scale: widens the narrower of the two ranges about its centre, so that
// one unit is as long along x (over widthPx pixels) as along y (over heightPx).
void equaliseScale(Range &x, Range &y, double widthPx, double heightPx);

// A tick step of 1, 2 or 5 times a power of ten that gives at most maxTicks
// intervals over span.
double niceStep(double span, int maxTicks);
// The decimals a label needs for ticks of that step (0 for steps of 1 or more).
int decimalsFor(double step);

// A tick label of an axis of angles: the angle in [0, 360) with that many
// decimals ("359.5", "0.0" for -0.0001 at one decimal, not "360.0").
std::string angleTickLabel(double degrees, int decimals);

// The run chart's time axis of the live list: a reading's local date and time as
// seconds since 1970-01-01 00:00 of the same clock (no time zone involved: the
// labels turn them back into the same wall-clock times).
double localSeconds(const ReadingTime &time);
// A tick step for times: 1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2,
// 3, 6, 12 h; then whole days.
double niceTimeStep(double spanSeconds, int maxTicks);
// A tick label for ticks of that step: "hh:mm:ss" below a minute's step,
// "hh:mm" up to an hour's, "mm-dd hh:mm" below a day's, then "yyyy-mm-dd";
// withDate puts the month and day in front of the time in any case.
std::string timeLabel(double localSeconds, double step, bool withDate);
// "yyyy-mm-dd" of a time.
std::string dateLabel(double localSeconds);

// From data to pixels in the plot area: x to the right, y upwards (pixel y
// grows downwards).
struct PixelMap {
    Range x, y;
    double left = 0, top = 0, width = 1, height = 1;

    double px(double vx) const { return left + (vx - x.min) / x.span() * width; }
    double py(double vy) const { return top + (y.max - vy) / y.span() * height; }
    double dataX(double pixelX) const { return x.min + (pixelX - left) / width * x.span(); }
    double dataY(double pixelY) const { return y.max - (pixelY - top) / height * y.span(); }
    friend bool operator==(const PixelMap &, const PixelMap &) = default;
};
