#pragma once

#include "colour.h"
#include "plotscale.h"
#include "reading.h"
#include "statistics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What the charts of one list show, gathered row by row: the colour plane's
// points (a*, b*) with their judgement, the targets behind the rows'
// differences, the run chart's points of one quantity, and the list's
// statistics for the printed page. Rows are added in order, as they arrive, so
// a live list adds one at a time and a long one is gathered in slices.

// How a point is marked: all alike while the meter's tolerances are unknown;
// pass, warn or fail by them once known, or not judged where the row has no
// valid differences.
enum class PointClass : std::uint8_t { Reading, NotJudged, Pass, Warn, Fail };
constexpr int kPointClasses = 5;
// Where points of several classes fall on one spot, the worst is shown, so that
// a failing reading never hides under a passing one.
constexpr int shownRank(PointClass c)
{
    return static_cast<int>(c);
}

struct PlanePoint {
    float a, b;
    std::int32_t row; // grid row, 1 and up
    PointClass cls;
};

struct RunPoint {
    double x; // the grid row, or the reading's local time in seconds
    float y;  // a hue: where it is plotted (see ListPlotData::hueCentre)
    std::int32_t row; // grid row
};

// What the run chart is drawn against: the rows' order, or (the live list) time.
enum class RunAxis { RowOrder, Time };

class ListPlotData {
public:
    // quantity: a numeric column (see plotQuantities()).
    ListPlotData(int quantity, std::optional<Tolerances> tolerances, RunAxis axis);

    // Adds grid row `row` (rows come in order). time: when a live row was taken;
    // firstCell: its column 0, read as "hh:nn:ss" where a live row has no time.
    void addRow(int row, const RowNumbers &numbers, const std::optional<ReadingTime> &time,
                std::string_view firstCell = {});

    int rowsAdded() const { return m_rows; }
    int lastRow() const { return m_lastRow; }
    int quantity() const { return m_quantity; }
    RunAxis runAxis() const { return m_axis; }
    const std::optional<Tolerances> &tolerances() const { return m_tolerances; }

    // The colour plane: every row with a* and b*.
    const std::vector<PlanePoint> &plane() const { return m_plane; }
    const Extent &aExtent() const { return m_a; }
    const Extent &bExtent() const { return m_b; }
    long long classCount(PointClass c) const { return m_classCounts[std::size_t(c)]; }

    // The targets behind the rows' differences (sample minus difference), most
    // recently seen last. Targets no further apart than their values' texts can
    // be cut short (a list's and a file's cells keep four digits: 52.01, -0.005)
    // count as one; at most kMaxTargets are kept, the longest unseen dropped
    // first.
    static constexpr std::size_t kMaxTargets = 8;
    const std::vector<Lab> &targets() const { return m_targets; }

    // The run chart: every row with the quantity (rows without a valid difference
    // are left out of the colour-difference quantities).
    const std::vector<RunPoint> &run() const { return m_run; }
    const Extent &xExtent() const { return m_x; }
    const Extent &yExtent() const { return m_y; }
    const ColumnSummary &runSummary() const { return m_summary; }
    // The run chart's centre lines: the mean, and mean ∓ 3 SD. The lower line
    // stops at 0 for a quantity that cannot be negative. The hue's are its
    // circular mean and circular SD, drawn about the plotted hues (below); none
    // without a mean hue, and no ∓ 3 SD lines where they would reach half round
    // the circle.
    struct CentreLines {
        std::optional<double> mean, low, high;
    };
    CentreLines runCentreLines() const;
    // The hue is an angle: 359.5 and 0.5 lie 1 degree apart. Each hue is plotted
    // within 180 degrees of a centre near the circular mean (0.5 as 360.5 about
    // 359, 359.5 as -0.5 about 1), so that neither the points nor the lines jump
    // across 0/360. The centre is the first hue, and moves to the mean where the
    // mean moves away from it by more than kHueRecentring; the hues plotted so
    // far are then moved with it, and hueCentreMoves() counts up.
    static constexpr double kHueRecentring = 30;
    bool hueRun() const { return isAngleColumn(m_quantity); }
    double hueCentre() const { return m_hueCentre; }
    int hueCentreMoves() const { return m_hueCentreMoves; }
    const AngleSummary &runAngles() const { return m_angles; }
    // The tolerance limits that apply to the quantity where the tolerances are
    // known: ±limits for ΔL*, Δa*, Δb*, the limit for ΔE*ab, and target ±
    // limits for L*, a*, b* while the rows share one target.
    std::vector<double> runLimits() const;

    // Every numeric column over all rows added, with pass, warn and fail.
    const ListStatistics &statistics() const { return m_statistics; }

private:
    PointClass classOf(const RowNumbers &numbers) const;
    void noteTarget(const Lab &target, const Lab &slack);
    std::optional<double> runX(int row, const std::optional<ReadingTime> &time,
                               std::string_view firstCell);
    // Where a hue is plotted about the centre.
    double plottedHue(double hue) const;
    void moveHueCentre(double centre);

    int m_quantity;
    std::optional<Tolerances> m_tolerances;
    RunAxis m_axis;
    int m_rows = 0;
    int m_lastRow = 0;

    std::vector<PlanePoint> m_plane;
    Extent m_a, m_b;
    std::array<long long, kPointClasses> m_classCounts{};
    std::vector<Lab> m_targets;
    std::vector<Lab> m_targetSlack; // how far each may lie from the true target

    std::vector<RunPoint> m_run;
    Extent m_x, m_y;
    ColumnSummary m_summary;
    AngleSummary m_angles;
    double m_hueCentre = 0;
    int m_hueCentreMoves = 0;
    double m_lastDayStart = 0; // live rows without a date: the day of the last row with one

    ListStatistics m_statistics;
};
