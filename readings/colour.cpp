#include "colour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

double sq(double x) { return x * x; }

// A hue angle in degrees, 0 to 360; 0 for a colour without chroma.
double hueDegrees(double b, double a)
{
    if (a == 0 && b == 0)
        return 0;
    const double h = std::atan2(b, a) / kDegree;
    return h < 0 ? h + 360 : h;
}

// Whether two colours' hues are exactly 180 degrees apart: their a*, b* lie on
// one line through the neutral axis, on either side of it. The hue difference
// and the mean hue have their own rule at exactly 180 degrees, and the
// difference of two rounded angles comes out a hair either side of it (a*, b*
// of 1, 2 against -1, -2 give 180.00000000000003), so the colours decide: the
// cross product of the two a*, b* vectors is zero and their dot product
// negative. Zero within the rounding of its two products, so that decimals on
// one line (0.1, 0.3 against -0.3, -0.9) count too; hues made of the meter's
// thousandths that are not opposite lie much further apart than that.
bool oppositeHues(const Lab &r, const Lab &s)
{
    const double p = r.a * s.b, q = r.b * s.a;
    const double cross = p - q;
    const double dot = r.a * s.a + r.b * s.b;
    return dot < 0 && std::fabs(cross) <= 4 * std::numeric_limits<double>::epsilon() *
                                              (std::fabs(p) + std::fabs(q));
}

double pow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

} // namespace

double deltaEab(const Lab &r, const Lab &s)
{
    return std::sqrt(sq(s.L - r.L) + sq(s.a - r.a) + sq(s.b - r.b));
}

double deltaE2000(const Lab &r, const Lab &s, double kL, double kC, double kH)
{
    constexpr double k25To7 = 6103515625.0; // 25 to the power 7

    // Chroma of the a* axis rescaled near the neutral axis.
    const double cMean = (std::hypot(r.a, r.b) + std::hypot(s.a, s.b)) / 2;
    const double g = 0.5 * (1 - std::sqrt(pow7(cMean) / (pow7(cMean) + k25To7)));
    const double a1 = (1 + g) * r.a, a2 = (1 + g) * s.a;
    const double c1 = std::hypot(a1, r.b), c2 = std::hypot(a2, s.b);
    const double h1 = hueDegrees(r.b, a1), h2 = hueDegrees(s.b, a2);

    // Differences in lightness, chroma and hue.
    const double dL = s.L - r.L;
    const double dC = c2 - c1;
    const bool achromatic = c1 * c2 == 0;
    const bool opposite = !achromatic && oppositeHues(r, s);
    double dh = 0;
    if (opposite) {
        // Exactly 180 degrees from the first hue to the second: up from a hue
        // below 180, down from one at 180 or above.
        dh = r.b > 0 || (r.b == 0 && r.a > 0) ? 180 : -180;
    } else if (!achromatic) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * kDegree);

    // Means of the pair.
    const double lMean = (r.L + s.L) / 2;
    const double cMeanPrime = (c1 + c2) / 2;
    double hMean = h1 + h2;
    if (!achromatic) {
        if (opposite || std::fabs(h1 - h2) <= 180)
            hMean /= 2;
        else
            hMean = hMean < 360 ? (hMean + 360) / 2 : (hMean - 360) / 2;
    }

    // Weighting functions and the rotation term.
    const double t = 1 - 0.17 * std::cos((hMean - 30) * kDegree) +
                     0.24 * std::cos(2 * hMean * kDegree) +
                     0.32 * std::cos((3 * hMean + 6) * kDegree) -
                     0.20 * std::cos((4 * hMean - 63) * kDegree);
    const double dTheta = 30 * std::exp(-sq((hMean - 275) / 25));
    const double rC = 2 * std::sqrt(pow7(cMeanPrime) / (pow7(cMeanPrime) + k25To7));
    const double sL = 1 + 0.015 * sq(lMean - 50) / std::sqrt(20 + sq(lMean - 50));
    const double sC = 1 + 0.045 * cMeanPrime;
    const double sH = 1 + 0.015 * cMeanPrime * t;
    const double rT = -std::sin(2 * dTheta * kDegree) * rC;

    const double l = dL / (kL * sL), c = dC / (kC * sC), h = dH / (kH * sH);
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

double deltaECmc(const Lab &r, const Lab &s, double l, double c)
{
    const double c1 = std::hypot(r.a, r.b), c2 = std::hypot(s.a, s.b);
    const double dL = s.L - r.L;
    const double dC = c2 - c1;
    // ΔH² from the other differences; rounding may make it a hair below 0.
    const double dH2 = std::max(0.0, sq(s.a - r.a) + sq(s.b - r.b) - dC * dC);

    const double h1 = hueDegrees(r.b, r.a);
    const double c1To4 = sq(sq(c1));
    const double f = std::sqrt(c1To4 / (c1To4 + 1900));
    const double t = h1 >= 164 && h1 <= 345 ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168) * kDegree))
                                            : 0.36 + std::fabs(0.4 * std::cos((h1 + 35) * kDegree));
    const double sL = r.L < 16 ? 0.511 : 0.040975 * r.L / (1 + 0.01765 * r.L);
    const double sC = 0.0638 * c1 / (1 + 0.0131 * c1) + 0.638;
    const double sH = sC * (f * t + 1 - f);
    return std::sqrt(sq(dL / (l * sL)) + sq(dC / (c * sC)) + dH2 / sq(sH));
}

ColourPair colourPairOf(const Lab &sample, const Lab &d)
{
    return {{sample.L - d.L, sample.a - d.a, sample.b - d.b}, sample};
}

ComputedDifferences computedDifferences(const ColourPair &pair)
{
    return {deltaE2000(pair.reference, pair.sample), deltaECmc(pair.reference, pair.sample, 2, 1)};
}

double deltaE94(const Lab &r, const Lab &s, double kL, Cie94Constants k)
{
    const double c1 = std::hypot(r.a, r.b), c2 = std::hypot(s.a, s.b);
    const double dL = s.L - r.L;
    const double dC = c2 - c1;
    // ΔH² from the other differences; rounding may make it a hair below 0.
    const double dH2 = std::max(0.0, sq(s.a - r.a) + sq(s.b - r.b) - dC * dC);
    const double sC = 1 + k.k1 * c1;
    const double sH = 1 + k.k2 * c1;
    return std::sqrt(sq(dL / kL) + sq(dC / sC) + dH2 / sq(sH));
}

double deltaCab(const Lab &r, const Lab &s)
{
    return std::hypot(s.a, s.b) - std::hypot(r.a, r.b);
}

double deltaHab(const Lab &r, const Lab &s)
{
    const double c1 = std::hypot(r.a, r.b), c2 = std::hypot(s.a, s.b);
    if (c1 == 0 || c2 == 0)
        return 0;
    // The signed angle from the reference to the sample, -180 to 180 degrees: a
    // cross product of exactly 0 with a negative dot product is exactly 180.
    const double cross = r.a * s.b - r.b * s.a;
    const double dot = r.a * s.a + r.b * s.b;
    const double angle = std::atan2(cross == 0 ? 0.0 : cross, dot);
    return 2 * std::sqrt(c1 * c2) * std::sin(angle / 2);
}
