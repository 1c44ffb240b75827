#pragma once

#include "colour.h"
#include "rownumbers.h"

class QDateTime;

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a QC report shows, as plain data. The caller fills it from a list, the
// standard it judges against and the verdicts made with that standard; the report
// judges nothing itself, so every verdict on its pages is the one the list shows.

enum class Verdict { Pass, Warn, Fail, NotJudged };

// "Pass", "Warn", "Fail", "Not judged".
std::string_view verdictWord(Verdict verdict);

enum class Paper { A4, Letter };

// How a tolerance rule bounds the a*, b* plane at the target's lightness, for
// drawing its region.
enum class PlaneBound {
    None,       // ΔL*, ΔC*, ΔH*, a value's own range: listed with the rules, not drawn
    DeltaA,     // limits on Δa*: two sides of a box
    DeltaB,     // limits on Δb*: the other two sides
    Difference, // a colour difference (ΔE*ab, ΔE94, ΔE00, CMC): its formula's contour
};

// A colour difference of a sample against the target.
using DifferenceFormula = std::function<double(const Lab &target, const Lab &sample)>;

struct ReportRule {
    std::string quantity;        // as printed: "ΔE00 (1:1:1)", "ΔL*", "CMC (2:1)"
    std::optional<double> lower; // none: no limit below
    std::optional<double> upper; // none: no limit above
    double warningPercent = 100; // warns beyond this share of a limit; 100 or more: never
    bool critical = true;        // decides the verdict; otherwise it only informs
    PlaneBound plane = PlaneBound::None;
    DifferenceFormula formula; // for PlaneBound::Difference
};

// A value of the standard beside its L*, a*, b*: "X", "Y", "Z", "x", "y".
struct NamedValue {
    std::string name;
    double value = 0;
};

struct ReportStandard {
    std::string name;
    std::string id;
    int revision = 0;
    Lab target;
    std::vector<NamedValue> otherValues;
    std::vector<ReportRule> rules;
};

// A sample's result for one rule of the standard.
struct RuleResult {
    std::optional<double> value; // none: the sample lacks what the rule needs
    Verdict verdict = Verdict::NotJudged;
};

struct ReportSample {
    std::string name;  // "S-001"
    std::string taken; // its time or record number, as the list shows it
    RowNumbers values; // the 27 values where known; the report shows L*, a*, b*, C*ab, hab
    std::optional<double> deltaE;  // in the run chart's quantity
    std::vector<RuleResult> rules; // one per rule of the standard, in its order
    Verdict verdict = Verdict::NotJudged;
    int decidingRule = -1; // the rule that decided the verdict; -1: none
};

struct ReportInput {
    std::string job;
    ReportStandard standard;
    std::string station;
    std::string operatorName;
    std::string port;      // the meter's port
    std::string dateRange; // of the samples: "2024-05-01 09:05 to 11:30"
    std::string created;   // when the report was made
    std::string programVersion;
    std::string reportId;
    Paper paper = Paper::A4;
    std::string takenHeading = "Time"; // the samples' second column: "Time", "No."
    std::string chartQuantity;         // of ReportSample::deltaE: "ΔE00 (1:1:1)"
    std::vector<ReportSample> samples;
};

struct VerdictCounts {
    long long pass = 0, warn = 0, fail = 0, notJudged = 0;
    long long judged() const { return pass + warn + fail; }
};
VerdictCounts countVerdicts(const std::vector<ReportSample> &samples);

// The verdict of the whole set: fail if any sample fails, else warn if any warns,
// else pass; not judged when no sample could be judged (no samples at all, too).
// Samples that could not be judged do not change the verdict of the others: a set
// of passes with some unjudged samples passes, and the report says beside the
// verdict how many were not judged.
Verdict overallVerdict(const VerdictCounts &counts);

// The rule whose upper limit the run chart draws: the first one of the chart's
// quantity. Nothing when no rule has that quantity.
const ReportRule *chartRule(const ReportInput &input);

// A report id from the station's name and the time: "LAB-2-20240501-090507-3f2a",
// the name kept to letters, digits, "-" and "_", and four random hex digits so that
// two reports of the same second differ.
std::string makeReportId(std::string_view station, const QDateTime &when);

// A number as the report prints it: three decimals (the meter's thousandths), and
// no minus sign on a figure that shows as zero.
std::string reportNumber(double x);
