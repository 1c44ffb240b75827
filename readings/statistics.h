#pragma once

#include "rownumbers.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The numeric columns of a list: the 27 value columns ("X" to "DBs", numbered 1
// to 27 as in the grid), then the two computed colour differences.
namespace numericcolumn {
constexpr int kDe2000 = 28; // ΔE00
constexpr int kCmc21 = 29;  // ΔE CMC(2:1)
constexpr int kCount = 29;
} // namespace numericcolumn

// The name of a computed column in headers of exports and statistics.
std::string_view computedColumnName(int column);

// Count, mean, sample standard deviation, minimum and maximum of one column,
// gathered one value at a time (Welford's method, so a long list loses no
// precision to a running sum of squares).
struct ColumnSummary {
    long long count = 0;
    double mean = 0;
    double sumOfSquares = 0; // of the deviations from the mean
    double min = 0;
    double max = 0;

    void add(double x);
    // The sample standard deviation (n - 1); nothing below two values.
    std::optional<double> standardDeviation() const;
    double range() const { return max - min; }
};

// A running sum that keeps what each addition rounds away (Neumaier's variant of
// Kahan summation), so that a long list's sum of small terms stays exact.
struct CompensatedSum {
    double sum = 0;
    double lost = 0;

    void add(double x);
    double value() const { return sum + lost; }
};

// Angles in degrees, as the hue h_ab is: 359.5 and 0.5 lie 1 degree apart, and
// their mean is 0, not 180. Gathered one angle at a time, as sums over each
// angle's offset from the first one (its sine and 1 - cosine), so that a close
// cluster loses nothing to rounding and two opposite angles cancel exactly.
class AngleSummary {
public:
    void add(double degrees);

    long long count() const { return m_count; }
    // R, the length of the mean of the angles' unit vectors: 1 where all are
    // equal, 0 where they cancel out.
    double resultantLength() const;
    // The circular mean, atan2(mean sine, mean cosine), in [0, 360). Nothing
    // without angles or where R is 0 (two opposite angles, three 120 degrees
    // apart): they have no mean direction, and rounding would pick one at random.
    std::optional<double> mean() const;
    // The circular standard deviation sqrt(-2 ln R), in degrees. Like the mean
    // line of a run chart it is a spread about the circular mean; for a close
    // cluster it is close to the (population) standard deviation of the plain
    // numbers. Nothing below two angles or without a mean.
    std::optional<double> standardDeviation() const;

    // The smallest arc that holds every angle: from `from` counterclockwise
    // (increasing angle, past 360 to 0 where it must) to `to`, both in [0, 360),
    // and its length. Nothing where the angles spread over half the circle or
    // more: no arc is then smaller than the rest of the circle by much, and the
    // figure would depend on the order the angles came in.
    struct Arc {
        double from = 0, to = 0, length = 0;
    };
    std::optional<Arc> arc() const;

private:
    long long m_count = 0;
    double m_first = 0;              // the first angle, in [0, 360)
    CompensatedSum m_sine;           // of the offsets from the first angle
    CompensatedSum m_versine;        // 1 - cosine of the offsets
    double m_below = 0, m_above = 0; // the offsets' extremes, -180 to 180
    bool m_halfCircle = false;       // the offsets have spanned 180 degrees or more
};

// An angle in [0, 360): 360.5 is 0.5, -0.5 is 359.5.
double normalisedDegrees(double degrees);

// The meter's tolerances as numbers: limits above and below the target for
// ΔL*, Δa*, Δb*, the limit for ΔE*ab, and the warning level in percent.
struct Tolerances {
    double lPlus = 0, lMinus = 0, aPlus = 0, aMinus = 0, bPlus = 0, bMinus = 0, eab = 0;
    int warningPercent = 0;
};

// How a reading stands against the tolerances, judged as the meter's display
// judges it: ΔL*, Δa* and Δb* against the limit on their side (the "+" limit
// for a difference of 0 or more, the "-" limit below 0) and ΔE*ab against its
// limit. Fail when any of them is beyond its limit, otherwise warn when any is
// beyond the warning level's share of its limit, otherwise pass.
enum class Judgement { Pass, Warn, Fail };
// Nothing for a row without DL, Da, Db and DEab.
std::optional<Judgement> judge(const RowNumbers &numbers, const Tolerances &tolerances);

// A statistic as the statistics window and the printed page show it: four
// decimals, and no minus sign on a figure that shows as zero.
std::string figureText(double x);
// An angle's figure: the same, in [0, 360) also after rounding (359.99996
// shows as 0.0000, not 360.0000).
std::string angleFigureText(double degrees);

// The figures the statistics window and the printed page show of one column;
// each nothing where it is not defined. The hue h_ab (an angle) has its
// circular mean and circular SD, and the smallest arc that holds every hue as
// its minimum, maximum and range (see AngleSummary); the other columns their
// plain figures.
struct ColumnFigures {
    long long count = 0;
    std::optional<double> mean, sd, min, max, range;
    bool angle = false; // mean, min and max are angles
};
// Whether a numeric column holds angles.
constexpr bool isAngleColumn(int column)
{
    return column == value::Hab;
}
// What the statistics window and the printed page say under the figures of the
// angle column.
std::string_view angleFiguresNote();

struct JudgementCounts {
    long long pass = 0, warn = 0, fail = 0;
    long long notJudged = 0; // rows without valid differences
};

// The statistics of a set of rows: every numeric column, and the pass, warn and
// fail counts where the tolerances are known. Rows are added one at a time, so
// a long list can be summed in slices and a live list as its rows arrive.
class ListStatistics {
public:
    explicit ListStatistics(std::optional<Tolerances> tolerances = std::nullopt);

    void add(const RowNumbers &numbers);
    void addRow(const ReadingTable &table, const RowReadings &readings, int row);

    long long rows() const { return m_rows; }
    // Column 1 to numericcolumn::kCount as plain numbers (the hue too; see
    // hue() and figures() for it as angles).
    const ColumnSummary &column(int column) const
    {
        return m_columns[static_cast<std::size_t>(column - 1)];
    }
    // The hue column as angles.
    const AngleSummary &hue() const { return m_hue; }
    // Column 1 to numericcolumn::kCount as shown: the hue's as angles.
    ColumnFigures figures(int column) const;
    const std::optional<Tolerances> &tolerances() const { return m_tolerances; }
    // Only where the tolerances are known.
    std::optional<JudgementCounts> judgements() const;

private:
    std::optional<Tolerances> m_tolerances;
    std::array<ColumnSummary, numericcolumn::kCount> m_columns{};
    AngleSummary m_hue;
    JudgementCounts m_judgements;
    long long m_rows = 0;
};
