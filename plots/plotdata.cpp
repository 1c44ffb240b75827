#include "plotdata.h"

#include "plotquantity.h"

#include <algorithm>
#include <cmath>

ListPlotData::ListPlotData(int quantity, std::optional<Tolerances> tolerances, RunAxis axis)
    : m_quantity(quantity), m_tolerances(tolerances), m_axis(axis), m_statistics(tolerances)
{
}

PointClass ListPlotData::classOf(const RowNumbers &numbers) const
{
    if (!m_tolerances)
        return PointClass::Reading;
    const auto judgement = judge(numbers, *m_tolerances);
    if (!judgement)
        return PointClass::NotJudged;
    switch (*judgement) {
    case Judgement::Pass:
        return PointClass::Pass;
    case Judgement::Warn:
        return PointClass::Warn;
    case Judgement::Fail:
        break;
    }
    return PointClass::Fail;
}

void ListPlotData::noteTarget(const Lab &target)
{
    const auto same = [&target](const Lab &t) {
        return std::fabs(t.L - target.L) <= kSameTarget &&
               std::fabs(t.a - target.a) <= kSameTarget && std::fabs(t.b - target.b) <= kSameTarget;
    };
    // Most rows share the last target: look there first.
    if (!m_targets.empty() && same(m_targets.back()))
        return;
    const auto known = std::find_if(m_targets.begin(), m_targets.end(), same);
    if (known != m_targets.end()) {
        // Seen again: it moves to the end, as the most recent.
        std::rotate(known, known + 1, m_targets.end());
        return;
    }
    if (m_targets.size() == kMaxTargets)
        m_targets.erase(m_targets.begin());
    m_targets.push_back(target);
}

std::optional<double> ListPlotData::runX(int row, const std::optional<ReadingTime> &time,
                                         std::string_view firstCell)
{
    if (m_axis == RunAxis::RowOrder)
        return double(row);
    if (time) {
        const double seconds = localSeconds(*time);
        m_lastDayStart = std::floor(seconds / 86400.0) * 86400.0;
        return seconds;
    }
    // A live row made from text has only its "hh:nn:ss".
    const auto digits = [&firstCell](std::size_t at) -> int {
        const char hi = firstCell[at], lo = firstCell[at + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
            return -1;
        return (hi - '0') * 10 + (lo - '0');
    };
    if (firstCell.size() != 8 || firstCell[2] != ':' || firstCell[5] != ':')
        return std::nullopt;
    const int h = digits(0), m = digits(3), s = digits(6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return m_lastDayStart + h * 3600.0 + m * 60.0 + s;
}

void ListPlotData::addRow(int row, const RowNumbers &numbers,
                          const std::optional<ReadingTime> &time, std::string_view firstCell)
{
    ++m_rows;
    m_lastRow = row;
    m_statistics.add(numbers);

    if (numbers.present(value::A) && numbers.present(value::B)) {
        const PointClass cls = classOf(numbers);
        m_plane.push_back({float(numbers[value::A]), float(numbers[value::B]), row, cls});
        m_a.add(numbers[value::A]);
        m_b.add(numbers[value::B]);
        ++m_classCounts[std::size_t(cls)];
    }
    if (const auto pair = colourPairOf(numbers))
        noteTarget(pair->reference);

    if (const auto y = quantityValue(numbers, m_quantity)) {
        if (const auto x = runX(row, time, firstCell)) {
            m_run.push_back({*x, float(*y), row});
            m_x.add(*x);
            m_y.add(*y);
            m_summary.add(*y);
        }
    }
}

std::vector<double> ListPlotData::runLimits() const
{
    if (!m_tolerances)
        return {};
    const Tolerances &t = *m_tolerances;
    const bool oneTarget = m_targets.size() == 1;
    switch (m_quantity) {
    case value::DL:
        return {t.lPlus, -t.lMinus};
    case value::Da:
        return {t.aPlus, -t.aMinus};
    case value::Db:
        return {t.bPlus, -t.bMinus};
    case value::DEab:
        return {t.eab};
    case value::L:
        if (oneTarget)
            return {m_targets[0].L + t.lPlus, m_targets[0].L - t.lMinus};
        break;
    case value::A:
        if (oneTarget)
            return {m_targets[0].a + t.aPlus, m_targets[0].a - t.aMinus};
        break;
    case value::B:
        if (oneTarget)
            return {m_targets[0].b + t.bPlus, m_targets[0].b - t.bMinus};
        break;
    default:
        break;
    }
    return {};
}
