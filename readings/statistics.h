#pragma once

#include "listnumbers.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct MeterSettings;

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

// The meter's tolerances as numbers: limits above and below the target for
// ΔL*, Δa*, Δb*, the limit for ΔE*ab, and the warning level in percent.
struct Tolerances {
    double lPlus = 0, lMinus = 0, aPlus = 0, aMinus = 0, bPlus = 0, bMinus = 0, eab = 0;
    int warningPercent = 0;
};
Tolerances tolerancesOf(const MeterSettings &settings);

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
    void addRow(const ReadingTable &table, const ListReadings &readings, int row);

    long long rows() const { return m_rows; }
    // Column 1 to numericcolumn::kCount.
    const ColumnSummary &column(int column) const
    {
        return m_columns[static_cast<std::size_t>(column - 1)];
    }
    const std::optional<Tolerances> &tolerances() const { return m_tolerances; }
    // Only where the tolerances are known.
    std::optional<JudgementCounts> judgements() const;

private:
    std::optional<Tolerances> m_tolerances;
    std::array<ColumnSummary, numericcolumn::kCount> m_columns{};
    JudgementCounts m_judgements;
    long long m_rows = 0;
};
