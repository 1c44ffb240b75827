#pragma once

#include "colour.h"
#include "standard.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class RowReadings;
class ReadingTable;
struct Reading;
struct RowNumbers;

// A sample's values as a standard judges them: the 27 values of a reading in
// thousandths, with those present marked. A negative zero is 0.
struct Sample {
    std::array<std::int32_t, value::kCount> thousandths{};
    std::uint32_t presentBits = 0; // bit i-1 for value i
    // The values are the lists' texts, cut to four digits (FormatSigned24:
    // "52.34" stands for 52.340 to 52.349), not the meter's exact thousandths.
    bool cutTexts = false;

    bool present(int i) const { return (presentBits >> (i - 1)) & 1u; }
    std::int32_t operator[](int i) const { return thousandths[std::size_t(i - 1)]; }
    void set(int i, std::int32_t v)
    {
        thousandths[std::size_t(i - 1)] = v;
        presentBits |= 1u << (i - 1);
    }
};

// A reading's values exactly as the meter sent them.
Sample sampleOf(const Reading &reading);
// Numbers rounded to the thousandth, half away from zero; a value beyond the
// meter's range counts as absent. `cutTexts`: they were read from the lists'
// cut texts (a row from a data file).
Sample sampleOf(const RowNumbers &numbers, bool cutTexts);
// A list's row: its reading where it has one, otherwise its cells.
Sample sampleOfRow(const ReadingTable &table, const RowReadings &readings, int row);

// How a sample stands against one rule, or against a standard as a whole. A
// sample without the values a rule needs (no L*, a*, b*; no Y for a range of Y)
// is not judged by it.
enum class Outcome : std::uint8_t { NotJudged, Pass, Warn, Fail };

// A rule's outcome for a quantity in thousandths (see ToleranceRule for the
// limits and the warning level). Whole-number arithmetic: a value exactly at a
// limit passes and one exactly at the warning share of it does not warn, for
// every limit and level.
Outcome ruleOutcome(const ToleranceRule &rule, Thousandths quantity);

struct RuleResult {
    Outcome outcome = Outcome::NotJudged;
    Thousandths quantity = 0; // what the rule measured, when judged
};

// A sample's verdict against one revision of a standard: pass, warn or fail,
// each rule's own outcome and quantity, and the rule that decided.
//
// The verdict is the worst outcome of the critical rules; a failing
// informative rule is reported among the rules but leaves the verdict alone. It
// is decided by the first critical rule (in the standard's order) with that
// worst outcome. One critical rule that fails makes it a fail whatever the
// others; otherwise a critical rule that cannot be judged makes the whole
// verdict "not judged", decided by the first such rule: a pass is never given
// for values that were not there.
struct Verdict {
    QUuid standardId;
    int revision = 0;
    Outcome outcome = Outcome::NotJudged;
    int decidingRule = -1; // index into the rules; -1 only without a critical rule
    std::vector<RuleResult> rules;
};

// A standard made ready for judging many samples: what depends only on the
// target is worked out once.
//
// Where the sample is: its L*, a*, b* against the target. A sample that carries
// the meter's own differences (DL, Da, Db) measured against this very target
// (its L*, a*, b* less its differences is the target: exactly for a reading,
// within the cut of its texts for a row from a file) is placed by them instead:
// they are the meter's finest figures of it against that target, finer than a
// cut text, and the meter's DEab is its ΔE*ab. A standard with the meter's
// target therefore judges such samples exactly as the meter does.
//
// Each quantity is judged at the meter's resolution: ΔL*, Δa*, Δb* and a value
// exactly, in whole thousandths; ΔE*ab exactly from those (or the meter's); the
// other colour differences, ΔC* and ΔH* from the formulas in colour.h, rounded
// to the nearest thousandth. A difference that shows as 1.000 therefore passes
// a limit of 1.000, and no floating-point hair decides a verdict.
class StandardJudge {
public:
    explicit StandardJudge(Standard standard);

    const Standard &standard() const { return m_standard; }

    // Rule i's quantity for a sample, in thousandths; nothing where the sample
    // lacks a value it needs.
    std::optional<Thousandths> quantity(std::size_t rule, const Sample &sample) const;

    Verdict judge(const Sample &sample) const;
    // The same into an existing verdict, reusing its storage: judging a list
    // again after a change of standard allocates nothing per row.
    void judge(const Sample &sample, Verdict &verdict) const;
    // A slice of a list: samples[i] into verdicts[i] (the spans are the same length).
    void judge(std::span<const Sample> samples, std::span<Verdict> verdicts) const;

private:
    // Where a sample lies against the target.
    struct Position {
        Thousandths dL = 0, da = 0, db = 0;
        Lab sample;
        std::optional<Thousandths> meterDeltaEab; // the meter's DEab, against this target
    };
    std::optional<Position> position(const Sample &sample) const;
    bool measuredAgainstTarget(const Sample &sample) const;
    std::optional<Thousandths> quantity(std::size_t rule, const Sample &sample,
                                        const std::optional<Position> &where) const;

    struct Prepared {
        Cie94Constants cie94;
        double factors[3] = {1, 1, 1};
    };

    Standard m_standard;
    Lab m_target;
    std::vector<Prepared> m_prepared;
};

// A verdict's word as the lists and reports show it: "pass", "warn", "fail",
// "not judged".
std::string_view outcomeText(Outcome outcome);
