/*
 * Provides the small rules that a report's text and charts draw on: verdict words and totals, the
 * rule behind the run chart, report ids and printed numbers. The overall verdict is derived from
 * the totals alone, so the samples have to be counted first.
 */
#include "reportinput.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cstdio>

// The views point at string literals, so they stay valid for the whole run.
std::string_view verdictWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return "Pass";
    case Verdict::Warn:
        return "Warn";
    case Verdict::Fail:
        return "Fail";
    case Verdict::NotJudged:
        break;
    }
    return "Not judged";
}

VerdictCounts countVerdicts(const std::vector<ReportSample> &samples)
{
    VerdictCounts counts;
    for (const ReportSample &s : samples) {
        switch (s.verdict) {
        case Verdict::Pass:
            ++counts.pass;
            break;
        case Verdict::Warn:
            ++counts.warn;
            break;
        case Verdict::Fail:
            ++counts.fail;
            break;
        case Verdict::NotJudged:
            ++counts.notJudged;
            break;
        }
    }
    return counts;
}

Verdict overallVerdict(const VerdictCounts &counts)
{
    if (counts.fail > 0)
        return Verdict::Fail;
    if (counts.warn > 0)
        return Verdict::Warn;
    if (counts.pass > 0)
        return Verdict::Pass;
    return Verdict::NotJudged;
}

// The pointer leads into the input's own rules and lasts only as long as that vector is left
// unchanged.
const ReportRule *chartRule(const ReportInput &input)
{
    if (input.chartQuantity.empty())
        return nullptr;
    for (const ReportRule &rule : input.standard.rules)
        if (rule.quantity == input.chartQuantity)
            return &rule;
    return nullptr;
}

std::string makeReportId(std::string_view station, const QDateTime &when)
{
    std::string id;
    for (const char c : station) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        // A run of anything else (spaces, slashes, non-ASCII bytes) becomes one "-".
        if (kept)
            id += c;
        else if (!id.empty() && id.back() != '-')
            id += '-';
    }
    // The date brings its own "-". "Lab 2 / B" becomes "Lab-2-B", and "Lab 2 /" ends as "Lab-2".
    while (!id.empty() && id.back() == '-')
        id.pop_back();
    if (id.empty())
        id = "QC";
    char tail[32];
    // The bound is exclusive, so the value is at most ffff and fits four digits.
    std::snprintf(tail, sizeof tail, "-%04x",
                  static_cast<unsigned>(QRandomGenerator::global()->bounded(0x10000)));
    return id + '-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString() + tail;
}

std::string reportNumber(double x)
{
    char text[320]; // room for the largest double
    // Rounding comes first: -0.0004 prints as "-0.000" and loses its sign below, while -0.0006
    // stays "-0.001".
    std::snprintf(text, sizeof text, "%.3f", x);
    // A tiny negative mean, or a negative zero, would print "-0.000".
    if (std::string_view(text) == "-0.000")
        return "0.000";
    return text;
}
