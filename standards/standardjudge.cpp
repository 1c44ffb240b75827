#include "standardjudge.h"

#include "rownumbers.h"
#include "reading.h"
#include "readingtable.h"

#include <cmath>

namespace {

Thousandths nearestThousandth(double x)
{
    return std::llround(x * 1000);
}

// Something in the window system's start-up (seen under Qt's offscreen platform
// on a machine with AVX-512) leaves the upper halves of the vector registers in
// use. Until they are cleared, every call of the maths library's sin, cos and
// atan2 pays for a change of register state: ΔE00 took 1.3 us instead of
// 0.13 us. Clearing them is one instruction, where the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) void zeroUpperHalves()
{
    __builtin_ia32_vzeroupper();
}
void clearVectorUpperHalves()
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zeroUpperHalves();
}
#else
void clearVectorUpperHalves() {}
#endif

} // namespace

Sample sampleOf(const Reading &reading)
{
    Sample s;
    for (int i = 1; i <= value::kCount; ++i)
        if (reading.present(i))
            s.set(i, reading.thousandths(i));
    return s;
}

Sample sampleOf(const RowNumbers &numbers, bool cutTexts)
{
    Sample s;
    s.cutTexts = cutTexts;
    for (int i = 1; i <= value::kCount; ++i) {
        if (!numbers.present(i))
            continue;
        const double x = numbers[i] * 1000;
        if (std::fabs(x) < kWidestThousandths + 0.5)
            s.set(i, static_cast<std::int32_t>(std::llround(x)));
    }
    return s;
}

Sample sampleOfRow(const ReadingTable &table, const RowReadings &readings, int row)
{
    if (const Reading *reading = readings.find(row))
        return sampleOf(*reading);
    return sampleOf(rowNumbers(table, readings, row), true);
}

Outcome ruleOutcome(const ToleranceRule &r, Thousandths q)
{
    if ((r.lower && q < *r.lower) || (r.upper && q > *r.upper))
        return Outcome::Fail;
    const Thousandths p = r.warningPercent;
    if (r.quantity == Quantity::Value) {
        // Beyond the warning share of the way from the middle to either end:
        // |q - middle| > share * half-width, doubled so that all stays whole.
        if (!r.lower || !r.upper)
            return Outcome::Pass;
        const Thousandths fromMiddle = std::llabs(2 * q - (*r.lower + *r.upper));
        return 100 * fromMiddle > p * (*r.upper - *r.lower) ? Outcome::Warn : Outcome::Pass;
    }
    // A difference against the limit on its own side.
    if (q > 0 && r.upper && 100 * q > p * *r.upper)
        return Outcome::Warn;
    if (q < 0 && r.lower && 100 * q < p * *r.lower)
        return Outcome::Warn;
    return Outcome::Pass;
}

StandardJudge::StandardJudge(Standard standard)
    : m_standard(std::move(standard)), m_target{m_standard.L / 1000.0, m_standard.a / 1000.0,
                                                m_standard.b / 1000.0}
{
    for (const ToleranceRule &rule : m_standard.rules) {
        Prepared p;
        for (int i = 0; i < 3; ++i)
            p.factors[i] = rule.factors[std::size_t(i)] / 1000.0;
        p.cie94 =
            rule.application == Cie94Application::Textiles ? kCie94Textiles : kCie94GraphicArts;
        m_prepared.push_back(p);
    }
}

namespace {

// The values a cut text may stand for, in thousandths: FormatSigned24 keeps four
// digits and drops the rest toward zero, so "52.34" is 52.340 to 52.349 and
// "-123.4" is -123.499 to -123.400.
struct Span {
    Thousandths low, high;
};
Span spanOfCutText(Thousandths v)
{
    const Thousandths m = v < 0 ? -v : v;
    const Thousandths dropped = m < 10000 ? 0 : m < 100000 ? 9 : m < 1000000 ? 99 : 999;
    return v < 0 ? Span{v - dropped, v} : Span{v, v + dropped};
}

} // namespace

bool StandardJudge::measuredAgainstTarget(const Sample &s) const
{
    if (!s.present(value::DL) || !s.present(value::Da) || !s.present(value::Db))
        return false;
    const Thousandths target[3] = {m_standard.L, m_standard.a, m_standard.b};
    const int values[3] = {value::L, value::A, value::B};
    const int differences[3] = {value::DL, value::Da, value::Db};
    for (int axis = 0; axis < 3; ++axis) {
        const Thousandths v = s[values[axis]], d = s[differences[axis]];
        if (!s.cutTexts) {
            if (v - d != target[axis])
                return false;
            continue;
        }
        // The target lies within what the two texts leave open.
        const Span value = spanOfCutText(v), difference = spanOfCutText(d);
        if (target[axis] < value.low - difference.high ||
            target[axis] > value.high - difference.low)
            return false;
    }
    return true;
}

std::optional<StandardJudge::Position> StandardJudge::position(const Sample &s) const
{
    if (!s.present(value::L) || !s.present(value::A) || !s.present(value::B))
        return std::nullopt;
    Position p;
    if (measuredAgainstTarget(s)) {
        p.dL = s[value::DL], p.da = s[value::Da], p.db = s[value::Db];
        if (s.present(value::DEab))
            p.meterDeltaEab = s[value::DEab];
    } else {
        p.dL = s[value::L] - m_standard.L;
        p.da = s[value::A] - m_standard.a;
        p.db = s[value::B] - m_standard.b;
    }
    p.sample = {(m_standard.L + p.dL) / 1000.0, (m_standard.a + p.da) / 1000.0,
                (m_standard.b + p.db) / 1000.0};
    return p;
}

std::optional<Thousandths> StandardJudge::quantity(std::size_t i, const Sample &s) const
{
    return quantity(i, s, position(s));
}

std::optional<Thousandths> StandardJudge::quantity(std::size_t i, const Sample &s,
                                                   const std::optional<Position> &where) const
{
    const ToleranceRule &rule = m_standard.rules[i];
    if (rule.quantity == Quantity::Value) {
        if (!s.present(rule.value))
            return std::nullopt;
        return s[rule.value];
    }
    if (!where)
        return std::nullopt;
    const Position &w = *where;
    const Prepared &p = m_prepared[i];
    switch (rule.quantity) {
    case Quantity::DeltaL:
        return w.dL;
    case Quantity::DeltaA:
        return w.da;
    case Quantity::DeltaB:
        return w.db;
    case Quantity::DeltaEab:
        if (w.meterDeltaEab)
            return w.meterDeltaEab;
        // Squares of whole thousandths stay below 2^53: the sum is exact, and the
        // square root of a whole number is never exactly halfway between two.
        return std::llround(
            std::sqrt(static_cast<double>(w.dL * w.dL + w.da * w.da + w.db * w.db)));
    case Quantity::DeltaE94:
        return nearestThousandth(deltaE94(m_target, w.sample, p.factors[0], p.cie94));
    case Quantity::DeltaE2000:
        return nearestThousandth(
            deltaE2000(m_target, w.sample, p.factors[0], p.factors[1], p.factors[2]));
    case Quantity::DeltaECmc:
        return nearestThousandth(deltaECmc(m_target, w.sample, p.factors[0], p.factors[1]));
    case Quantity::DeltaC:
        return nearestThousandth(deltaCab(m_target, w.sample));
    case Quantity::DeltaH:
        return nearestThousandth(deltaHab(m_target, w.sample));
    case Quantity::Value:
        break;
    }
    return std::nullopt;
}

Verdict StandardJudge::judge(const Sample &sample) const
{
    Verdict verdict;
    judge(sample, verdict);
    return verdict;
}

void StandardJudge::judge(const Sample &sample, Verdict &verdict) const
{
    verdict.standardId = m_standard.id;
    verdict.revision = m_standard.revision;
    verdict.rules.resize(m_standard.rules.size());
    // The first critical rule with each outcome, by the outcome's number.
    int first[4] = {-1, -1, -1, -1};
    const auto where = position(sample);
    for (std::size_t i = 0; i < m_standard.rules.size(); ++i) {
        RuleResult &result = verdict.rules[i];
        const auto q = quantity(i, sample, where);
        result.quantity = q.value_or(0);
        result.outcome = q ? ruleOutcome(m_standard.rules[i], *q) : Outcome::NotJudged;
        int &firstOf = first[static_cast<int>(result.outcome)];
        if (m_standard.rules[i].critical && firstOf < 0)
            firstOf = static_cast<int>(i);
    }
    // A fail is certain whatever a missing value would have given; a pass or a
    // warning is not.
    for (const Outcome o : {Outcome::Fail, Outcome::NotJudged, Outcome::Warn, Outcome::Pass}) {
        if (first[static_cast<int>(o)] >= 0) {
            verdict.outcome = o;
            verdict.decidingRule = first[static_cast<int>(o)];
            return;
        }
    }
    verdict.outcome = Outcome::NotJudged;
    verdict.decidingRule = -1;
}

void StandardJudge::judge(std::span<const Sample> samples, std::span<Verdict> verdicts) const
{
    clearVectorUpperHalves();
    for (std::size_t i = 0; i < samples.size() && i < verdicts.size(); ++i)
        judge(samples[i], verdicts[i]);
}

std::string_view outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Pass:
        return "pass";
    case Outcome::Warn:
        return "warn";
    case Outcome::Fail:
        return "fail";
    case Outcome::NotJudged:
        break;
    }
    return "not judged";
}
