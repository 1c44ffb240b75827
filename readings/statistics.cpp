#include "statistics.h"

#include "settingsexchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

Tolerances tolerancesOf(const MeterSettings &s)
{
    const auto limit = [&s](int i) { return s.toleranceThousandths[std::size_t(i)] / 1000.0; };
    Tolerances t;
    t.lPlus = limit(0);
    t.lMinus = limit(1);
    t.aPlus = limit(2);
    t.aMinus = limit(3);
    t.bPlus = limit(4);
    t.bMinus = limit(5);
    t.eab = limit(6);
    t.warningPercent = s.warningLevel;
    return t;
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

void ListStatistics::addRow(const ReadingTable &table, const ListReadings &readings, int row)
{
    add(rowNumbers(table, readings, row));
}

std::optional<JudgementCounts> ListStatistics::judgements() const
{
    if (!m_tolerances)
        return std::nullopt;
    return m_judgements;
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
