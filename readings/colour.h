#pragma once

// Colour science on CIELAB values, as pure functions.

struct Lab {
    double L = 0, a = 0, b = 0;
};

// ΔE*ab (CIE 1976): the Euclidean distance in CIELAB.
double deltaEab(const Lab &reference, const Lab &sample);

// ΔE00 (CIEDE2000, CIE 142-2001), with the parametric factors kL, kC, kH
// (1 for the reference conditions). Symmetric in its two colours. Follows the
// implementation notes of Sharma, Wu and Dalal (2005) for the edge cases: a
// colour with a*' = b = 0 has hue 0, and where either chroma is 0 the hue
// difference is 0 and the mean hue is the sum of the two hues. Hues exactly
// 180 degrees apart are told from the colours' a*, b*, not from rounded angles.
double deltaE2000(const Lab &reference, const Lab &sample, double kL = 1, double kC = 1,
                  double kH = 1);

// ΔE CMC(l:c) (Colour Measurement Committee of the SDC, 1984): l = 2, c = 1 for
// acceptability (textiles), l = c = 1 for perceptibility. Not symmetric: the
// weighting functions are taken from the reference (the standard).
double deltaECmc(const Lab &reference, const Lab &sample, double l, double c);

// A reading's colour pair: the sample is its L*, a*, b*; the reference (the
// meter's target) is the sample minus its ΔL*, Δa*, Δb*, since the meter sends
// the differences as sample minus target.
struct ColourPair {
    Lab reference;
    Lab sample;
};
ColourPair colourPairOf(const Lab &sample, const Lab &difference);

// The two colour differences the reading lists compute.
struct ComputedDifferences {
    double de2000 = 0; // ΔE00
    double cmc21 = 0;  // ΔE CMC(2:1)
};
ComputedDifferences computedDifferences(const ColourPair &pair);

// The application constants of ΔE94: K1 and K2 weight chroma and hue by the
// reference's chroma.
struct Cie94Constants {
    double k1 = 0.045, k2 = 0.015;
};
constexpr Cie94Constants kCie94GraphicArts{0.045, 0.015};
constexpr Cie94Constants kCie94Textiles{0.048, 0.014};

// ΔE94 (CIE 116-1995) with the lightness factor kL (1 for graphic arts, 2 for
// textiles) and kC = kH = 1. Not symmetric: SC and SH are taken from the
// reference's chroma (the standard's), as the CIE recommends when one colour is
// the standard.
double deltaE94(const Lab &reference, const Lab &sample, double kL = 1,
                Cie94Constants constants = kCie94GraphicArts);

// ΔC*ab: the sample's chroma less the reference's.
double deltaCab(const Lab &reference, const Lab &sample);

// ΔH*ab with its sign: positive when the sample's hue angle lies counter-clockwise
// of the reference's (the meter's DHab takes the same sign), 0 when either has no
// chroma. The angle between the two is taken from their cross and dot products,
// never from two rounded hue angles, so exactly opposite hues give a magnitude
// of exactly 2·sqrt(C1·C2).
double deltaHab(const Lab &reference, const Lab &sample);
