#pragma once

#include "reading.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A number in thousandths, as the meter sends its values: exact, and free of the
// rounding of binary fractions.
using Thousandths = std::int64_t;

// The widest magnitude a standard's value or a rule's limit may have: the
// widest the meter sends in its settings (16777.215); its readings go to 8388.607.
constexpr Thousandths kWidestThousandths = 16777215;

// What a tolerance rule measures of a sample against the standard's target.
enum class Quantity : std::uint8_t {
    DeltaEab,   // ΔE*ab (CIE 1976)
    DeltaE94,   // ΔE94 (CIE 116), kL and the constants of graphic arts or textiles
    DeltaE2000, // ΔE00 (CIEDE2000), kL:kC:kH
    DeltaECmc,  // ΔE CMC(l:c)
    DeltaL,     // ΔL*
    DeltaA,     // Δa*
    DeltaB,     // Δb*
    DeltaC,     // ΔC*ab
    DeltaH,     // ΔH*ab, signed
    Value,      // one of the 27 values of a reading, in its own range
};
constexpr int kQuantityCount = 10;

// The colour differences: never negative, so only an upper limit makes sense.
constexpr bool isColourDifference(Quantity q)
{
    return q == Quantity::DeltaEab || q == Quantity::DeltaE94 || q == Quantity::DeltaE2000 ||
           q == Quantity::DeltaECmc;
}

enum class Cie94Application : std::uint8_t { GraphicArts, Textiles };

// One rule of a standard: a quantity with its limits, a warning level and
// whether it decides the verdict.
//
// Limits are in thousandths and inclusive: a value exactly at a limit passes,
// one beyond it fails. A colour difference has only an upper limit. The limits
// of ΔL*, Δa*, Δb*, ΔC* and ΔH* lie on either side of 0 (either may be left
// out: ΔL* from -1.000 to +0.800, or only "at most +0.800"), so the standard
// itself always passes. A value's range (Y from 20 to 30) has a lower limit, an
// upper limit or both.
//
// The warning level is a percentage of the limit: a difference warns once it is
// beyond that share of the limit on its side (80 % of +0.800 is +0.640; exactly
// +0.640 does not warn yet), a value in a range once it is beyond that share of
// the way from the middle of the range to either end. A range open on one side
// has no middle and never warns. 100 % or more means no warning.
struct ToleranceRule {
    Quantity quantity = Quantity::DeltaE2000;
    // Parametric factors in thousandths: kL, kC, kH of ΔE00; l and c of CMC; kL
    // of ΔE94. The others leave them alone.
    std::array<std::int32_t, 3> factors{1000, 1000, 1000};
    Cie94Application application = Cie94Application::GraphicArts; // ΔE94 only
    int value = 0;                                                // Value only: 1 to 27
    std::optional<Thousandths> lower, upper;
    int warningPercent = 80; // 0 to 255, as the meter's own warning level
    bool critical = true;    // decides the verdict; otherwise it only informs

    friend bool operator==(const ToleranceRule &, const ToleranceRule &) = default;
};

// A standard: a named target in L*a*b* with the tolerance rules a sample is
// judged by. A standard is never changed once stored: an edit is a new revision
// with the same id and the next revision number.
struct Standard {
    QUuid id;
    int revision = 1;
    std::string name; // UTF-8, one line
    // The target, values 4 to 6 of a reading, in thousandths.
    Thousandths L = 0, a = 0, b = 0;
    // The reading's other values 1 to 13 (X to Bs) where known: Y, x and y from
    // the meter's target, all of them from a reading. Slots 4 to 6 stay empty;
    // the target above holds them. The differences 14 to 27 describe a reading
    // against whatever target the meter held, not this standard, and are not kept.
    std::array<std::optional<Thousandths>, 13> otherValues{};
    std::int64_t createdAtMs = 0; // UTC, milliseconds since 1970
    std::string createdBy;
    std::vector<ToleranceRule> rules;

    // Value 1 to 13 where known (the target for 4 to 6).
    std::optional<Thousandths> knownValue(int i) const;
    void setKnownValue(int i, std::optional<Thousandths> v);

    friend bool operator==(const Standard &, const Standard &) = default;
};

// The highest value number a standard keeps (Bs).
constexpr int kStandardValues = 13;

// A value's name as the lists' headers give it ("Y", "x", "DEab"); i is 1 to 27.
std::string_view valueName(int i);
// The value number of a name, case-sensitive ("x" and "X" differ); 0 for none.
int valueNumber(std::string_view name);

// Thousandths as a decimal text with three decimals: "52.000", "-0.125".
std::string thousandthsText(Thousandths v);
// The same without trailing zeros: "1", "1.5", "-0.75".
std::string shortThousandthsText(Thousandths v);
// A plain decimal ("52", "-0.1255", ".5") in thousandths, rounded half away from
// zero beyond the third decimal; nothing for anything else (exponents, blanks,
// a comma) or a magnitude beyond kWidestThousandths.
std::optional<Thousandths> parseThousandths(std::string_view text);

// The quantity as a user reads it: "ΔE00 (1:1:1)", "ΔE CMC (2:1)", "ΔE94
// (graphic arts)", "ΔL*", "Y".
std::string quantityText(const ToleranceRule &rule);
// The limits: "≤ 1.000", "-1.000 to +0.800", "≥ -1.000", "20.000 to 30.000".
std::string limitsText(const ToleranceRule &rule);
// "ΔE00 (1:1:1) ≤ 1.000": what a list of standards shows of a rule.
std::string ruleSummary(const ToleranceRule &rule);

// What is wrong with a rule, for the user; nothing when it can be used.
std::optional<std::string> ruleProblem(const ToleranceRule &rule);
// What is wrong with a standard (its name, target, values, rules), nothing when
// it can be stored. A standard needs at least one critical rule.
std::optional<std::string> standardProblem(const Standard &standard);
// A name as a standard keeps it: valid UTF-8, one line, without control
// characters, not blank, at most kMaxNameBytes.
constexpr std::size_t kMaxNameBytes = 200;
bool isUsableText(std::string_view text, std::size_t maxBytes);
