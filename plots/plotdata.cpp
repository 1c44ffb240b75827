/*
 * Turns each row of a list into what the charts draw, once, as the row arrives. addRow() feeds the
 * statistics, then the colour plane, the targets and the run chart, each only where the row has
 * the numbers it needs. A hue run differs from the others: its points are stored relative to a
 * moving centre, and all of them are replotted when the centre moves. runCentreLines() and
 * runLimits() work out their lines from the gathered state when asked.
 */
#include "plotdata.h"

#include "plotquantity.h"

#include <algorithm>
#include <cmath>

// Quantity, tolerances and axis stay as given here. The stored points depend on them, so another
// choice needs a new object and all rows added again.
ListPlotData::ListPlotData(int quantity, std::optional<Tolerances> tolerances, RunAxis axis)
    : m_quantity(quantity), m_tolerances(tolerances), m_axis(axis), m_statistics(tolerances)
{
}

// Without tolerances nothing is judged at all; with them, a row that judge() has no verdict for
// becomes NotJudged and is not counted as a pass.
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

namespace {

// The last digit a cell's text keeps of a value: four digits, cut off (9.999,
// 52.01, 101.2, 1234).
double cutUnit(double value)
{
    const double magnitude = std::fabs(value);
    return magnitude < 10 ? 0.001 : magnitude < 100 ? 0.01 : magnitude < 1000 ? 0.1 : 1;
}

} // namespace

// Two targets are one if L, a and b each differ by no more than both slacks together. A sample of
// 52.01 with a difference of -0.005 has a slack of 0.01 + 0.001 = 0.011, so two such targets may
// lie 0.022 apart. On a match the stored values stay as they were first seen. m_targets and
// m_targetSlack share their indices, so every move is made in both.
void ListPlotData::noteTarget(const Lab &target, const Lab &slack)
{
    const auto same = [&](std::size_t i) {
        const Lab &t = m_targets[i], &s = m_targetSlack[i];
        // A hair more, for the binary fractions of the decimal texts.
        constexpr double kHair = 1e-9;
        return std::fabs(t.L - target.L) <= s.L + slack.L + kHair &&
               std::fabs(t.a - target.a) <= s.a + slack.a + kHair &&
               std::fabs(t.b - target.b) <= s.b + slack.b + kHair;
    };
    // Most rows share the last target: look there first.
    if (!m_targets.empty() && same(m_targets.size() - 1))
        return;
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        if (same(i)) {
            // Seen again: it moves to the end, as the most recent.
            std::rotate(m_targets.begin() + std::ptrdiff_t(i), m_targets.begin() + std::ptrdiff_t(i) + 1,
                        m_targets.end());
            std::rotate(m_targetSlack.begin() + std::ptrdiff_t(i),
                        m_targetSlack.begin() + std::ptrdiff_t(i) + 1, m_targetSlack.end());
            return;
        }
    }
    // The front is the one unseen for longest, since each sighting moves a target to the end.
    if (m_targets.size() == kMaxTargets) {
        m_targets.erase(m_targets.begin());
        m_targetSlack.erase(m_targetSlack.begin());
    }
    m_targets.push_back(target);
    m_targetSlack.push_back(slack);
}

// Gives a row's place on the x axis, or nothing if a live row has neither a time nor a readable
// text. Rows with a time also set the day for later rows that have only a text: after one at 90000
// seconds the day starts at 86400, and "01:30:00" then becomes 91800.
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
    // The length has to be checked before digits() reads fixed positions of the text.
    if (firstCell.size() != 8 || firstCell[2] != ':' || firstCell[5] != ':')
        return std::nullopt;
    const int h = digits(0), m = digits(3), s = digits(6);
    // digits() returns -1 for anything but two digits, which the lower bounds catch here.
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
    if (const auto pair = colourPairOf(numbers)) {
        // Sample and difference may each be cut short by a unit of their last digit.
        const auto slack = [&numbers](int value, int difference) {
            return cutUnit(numbers[value]) + cutUnit(numbers[difference]);
        };
        noteTarget(pair->reference, Lab{slack(value::L, value::DL), slack(value::A, value::Da),
                                        slack(value::B, value::Db)});
    }

    // A row without an x is left out of the run's mean and SD too, so the lines describe exactly
    // the points plotted.
    if (const auto y = quantityValue(numbers, m_quantity)) {
        if (const auto x = runX(row, time, firstCell)) {
            double plotted = *y;
            if (hueRun()) {
                // The first hue has to set the centre before plottedHue() uses it.
                if (m_angles.count() == 0)
                    m_hueCentre = normalisedDegrees(*y);
                m_angles.add(*y);
                plotted = plottedHue(*y);
            }
            // Stored before the centre may move, as moveHueCentre() replots what is in m_run, this
            // point included.
            m_run.push_back({*x, float(plotted), row});
            m_x.add(*x);
            m_y.add(plotted);
            m_summary.add(*y);
            if (hueRun()) {
                const auto mean = m_angles.mean();
                // The remainder measures the short way round: a mean of 25 lies 35 degrees from a
                // centre of 350, not 325, and so moves it.
                if (mean && std::fabs(std::remainder(*mean - m_hueCentre, 360.0)) > kHueRecentring)
                    moveHueCentre(*mean);
            }
        }
    }
}

// Adds the shortest turn from the centre to the hue, so the result may lie below 0 or above 360:
// about a centre of 10, 350 is plotted at -10.
double ListPlotData::plottedHue(double hue) const
{
    return m_hueCentre + std::remainder(normalisedDegrees(hue) - m_hueCentre, 360.0);
}

// The plotted values can be fed back in, since plottedHue() normalises them first. The y extent is
// rebuilt from nothing, as the old one covers places that no longer hold a point.
void ListPlotData::moveHueCentre(double centre)
{
    m_hueCentre = centre;
    m_y = Extent{};
    for (RunPoint &p : m_run) {
        p.y = float(plottedHue(p.y));
        m_y.add(p.y);
    }
    ++m_hueCentreMoves;
}

// The outer lines need an SD and are left out without one. A hue's are not wrapped: a plotted mean
// of 350 with an SD of 10 gives 320 and 380, in line with the plotted points. For a quantity that
// cannot be negative, a mean of 1 with an SD of 0.5 gives 0 and 2.5.
ListPlotData::CentreLines ListPlotData::runCentreLines() const
{
    CentreLines lines;
    if (hueRun()) {
        const auto mean = m_angles.mean();
        if (!mean)
            return lines;
        lines.mean = plottedHue(*mean);
        // Three SDs of 60 degrees reach round to the far side of the circle.
        if (const auto sd = m_angles.standardDeviation(); sd && 3 * *sd < 180) {
            lines.low = *lines.mean - 3 * *sd;
            lines.high = *lines.mean + 3 * *sd;
        }
        return lines;
    }
    if (m_summary.count > 0)
        lines.mean = m_summary.mean;
    if (const auto sd = m_summary.standardDeviation()) {
        lines.low = m_summary.mean - 3 * *sd;
        lines.high = m_summary.mean + 3 * *sd;
        if (neverNegative(m_quantity))
            lines.low = std::max(0.0, *lines.low);
    }
    return lines;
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
