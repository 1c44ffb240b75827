#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

std::string_view computedColumnName(int column)
{
    return column == numericcolumn::kDe2000 ? "DE00" : "DEcmc(2:1)";
}

void ColumnSummary::add(double x)
{
    ++count;
    if (count == 1) {
        min = max = x;
    } else {
        min = std::min(min, x);
        max = std::max(max, x);
    }
    const double delta = x - mean;
    mean += delta / static_cast<double>(count);
    sumOfSquares += delta * (x - mean);
}

std::optional<double> ColumnSummary::standardDeviation() const
{
    if (count < 2)
        return std::nullopt;
    return std::sqrt(sumOfSquares / static_cast<double>(count - 1));
}

void CompensatedSum::add(double x)
{
    const double t = sum + x;
    lost += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
}

namespace {

constexpr double kRadian = std::numbers::pi / 180.0;

// Below this R the angles have no mean direction: rounding alone leaves a few
// units of 1e-16 where they cancel out (three angles 120 degrees apart).
constexpr double kNoDirection = 1e-12;

// The sine of an angle of -180 to 180 degrees, folded onto -90 to 90 first (an
// exact step), so that opposite offsets give exactly opposite sines and 180
// gives exactly 0.
double sineOfDegrees(double degrees)
{
    const double size = std::fabs(degrees);
    return std::copysign(std::sin((size > 90 ? 180 - size : size) * kRadian), degrees);
}

} // namespace

double normalisedDegrees(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    // -1e-20 + 360 rounds to 360.
    return d >= 360 ? 0 : d;
}

void AngleSummary::add(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    if (m_count++ == 0) {
        m_first = normalisedDegrees(degrees);
        return;
    }
    // The offset from the first angle, -180 to 180 (remainder is exact).
    const double offset = std::remainder(normalisedDegrees(degrees) - m_first, 360.0);
    m_sine.add(sineOfDegrees(offset));
    const double halfSine = sineOfDegrees(offset / 2);
    m_versine.add(2 * halfSine * halfSine);
    m_below = std::min(m_below, offset);
    m_above = std::max(m_above, offset);
    m_halfCircle = m_halfCircle || m_above - m_below >= 180;
}

double AngleSummary::resultantLength() const
{
    if (m_count == 0)
        return 0;
    const double n = double(m_count);
    return std::hypot(n - m_versine.value(), m_sine.value()) / n;
}

std::optional<double> AngleSummary::mean() const
{
    if (m_count == 0 || resultantLength() < kNoDirection)
        return std::nullopt;
    const double cosines = double(m_count) - m_versine.value();
    return normalisedDegrees(m_first + std::atan2(m_sine.value(), cosines) / kRadian);
}

std::optional<double> AngleSummary::standardDeviation() const
{
    if (m_count < 2 || !mean())
        return std::nullopt;
    // -2 ln R = -ln R². Near R = 1 (a close cluster), 1 - R² comes from the sums
    // of the small terms themselves: (2nV - V² - S²) / n², V and S the sums of
    // the versines and sines, which is 0 for equal angles.
    const double n = double(m_count), v = m_versine.value(), s = m_sine.value();
    const double oneMinusR2 = std::max(0.0, (2 * n * v - v * v - s * s) / (n * n));
    const double minusLnR2 =
        oneMinusR2 < 0.5 ? -std::log1p(-oneMinusR2) : -2 * std::log(resultantLength());
    return std::sqrt(minusLnR2) / kRadian;
}

std::optional<AngleSummary::Arc> AngleSummary::arc() const
{
    if (m_count == 0 || m_halfCircle)
        return std::nullopt;
    return Arc{normalisedDegrees(m_first + m_below), normalisedDegrees(m_first + m_above),
               m_above - m_below};
}

std::optional<Judgement> judge(const RowNumbers &n, const Tolerances &t)
{
    for (int i : {value::DL, value::Da, value::Db, value::DEab})
        if (!n.present(i))
            return std::nullopt;
    Judgement worst = Judgement::Pass;
    const auto check = [&](double difference, double plus, double minus) {
        const double limit = difference >= 0 ? plus : minus;
        const double size = std::fabs(difference);
        // The warning share is taken in whole thousandths, the meter's
        // resolution: in binary 0.7 x 70 % falls a hair below 0.49, and a
        // difference exactly at the share would warn.
        const long long sizeThousandths = std::llround(size * 1000);
        const long long limitThousandths = std::llround(limit * 1000);
        if (size > limit)
            worst = Judgement::Fail;
        else if (sizeThousandths * 100 > limitThousandths * t.warningPercent &&
                 worst == Judgement::Pass)
            worst = Judgement::Warn;
    };
    check(n[value::DL], t.lPlus, t.lMinus);
    check(n[value::Da], t.aPlus, t.aMinus);
    check(n[value::Db], t.bPlus, t.bMinus);
    check(n[value::DEab], t.eab, t.eab);
    return worst;
}

ListStatistics::ListStatistics(std::optional<Tolerances> tolerances) : m_tolerances(tolerances) {}

void ListStatistics::add(const RowNumbers &numbers)
{
    ++m_rows;
    for (int i = 1; i <= value::kCount; ++i)
        if (numbers.present(i))
            m_columns[static_cast<std::size_t>(i - 1)].add(numbers[i]);
    if (numbers.present(value::Hab))
        m_hue.add(numbers[value::Hab]);
    if (const auto pair = colourPairOf(numbers)) {
        const ComputedDifferences d = computedDifferences(*pair);
        m_columns[numericcolumn::kDe2000 - 1].add(d.de2000);
        m_columns[numericcolumn::kCmc21 - 1].add(d.cmc21);
    }
    if (!m_tolerances)
        return;
    const auto judgement = judge(numbers, *m_tolerances);
    if (!judgement)
        ++m_judgements.notJudged;
    else if (*judgement == Judgement::Pass)
        ++m_judgements.pass;
    else if (*judgement == Judgement::Warn)
        ++m_judgements.warn;
    else
        ++m_judgements.fail;
}

void ListStatistics::addRow(const ReadingTable &table, const RowReadings &readings, int row)
{
    add(rowNumbers(table, readings, row));
}

ColumnFigures ListStatistics::figures(int column) const
{
    ColumnFigures f;
    if (isAngleColumn(column)) {
        f.angle = true;
        f.count = m_hue.count();
        f.mean = m_hue.mean();
        f.sd = m_hue.standardDeviation();
        if (const auto arc = m_hue.arc()) {
            f.min = arc->from;
            f.max = arc->to;
            f.range = arc->length;
        }
        return f;
    }
    const ColumnSummary &s = this->column(column);
    f.count = s.count;
    if (s.count > 0) {
        f.mean = s.mean;
        f.sd = s.standardDeviation();
        f.min = s.min;
        f.max = s.max;
        f.range = s.range();
    }
    return f;
}

std::optional<JudgementCounts> ListStatistics::judgements() const
{
    if (!m_tolerances)
        return std::nullopt;
    return m_judgements;
}

std::string_view angleFiguresNote()
{
    return "hab: circular mean and circular SD, undefined where the hues cancel out; Min to "
           "Max is the smallest arc that holds every hue (it may pass 0), Range its length, "
           "none where the hues spread over half the circle.";
}

std::string angleFigureText(double degrees)
{
    const std::string text = figureText(normalisedDegrees(degrees));
    return text == "360.0000" ? "0.0000" : text;
}

std::string figureText(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", x);
    // A small negative mean (of differences around zero, say) rounds to "-0.0000".
    if (std::string_view(text) == "-0.0000")
        return "0.0000";
    return text;
}
