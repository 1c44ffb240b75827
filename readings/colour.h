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
