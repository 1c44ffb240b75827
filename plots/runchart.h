#pragma once

#include "pointbins.h"
#include "readingchart.h"

#include <vector>

class QAbstractAxis;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// The run chart: one quantity against the rows' order (against time for the
// live list), with its mean, mean ± 3 standard deviations, and the tolerance
// limits that apply to it where the meter's tolerances are known. The hue is
// drawn about its circular mean, its axis labelled round the circle (359, 0, 1).
// The time axis ends at the last point; while rows arrive past its end it keeps
// room for more, so that a growing list is not drawn afresh at every row.
class RunChart : public ReadingChart {
    Q_OBJECT
public:
    explicit RunChart(RunAxis axis);

    void pointsAdded() override;
    std::optional<int> rowNear(QPointF position, qreal radius) const override;
    std::optional<QPointF> positionOfRow(int row) const override;
    // Where a point is drawn (chart coordinates).
    QPointF place(const RunPoint &p) const;

    QAbstractAxis *axisX() const;
    QValueAxis *axisY() const { return m_y; }
    // The value axis shown: axisY(), or for the hue an axis of the same range
    // whose labels run round the circle.
    QAbstractAxis *shownAxisY() const;

    // Ends the time axis at the last point again, where it keeps room for rows
    // to come: for a picture or a page of the chart.
    void fitTimeAxis();
    const PixelMap &map() const { return m_map; }
    const RunColumns &columns() const { return m_columns; }

    // The horizontal lines as drawn.
    struct Lines {
        std::optional<double> mean, low, high; // low, high: mean ∓ 3 SD
        std::vector<double> limits;
        friend bool operator==(const Lines &, const Lines &) = default;
    };
    Lines lines() const;

    // Up to this many points, each is marked as well as joined by the line.
    static constexpr std::size_t kMarkedPoints = 300;

protected:
    void rescale() override;
    void paintPoints(QPainter &painter, const QRectF &exposed, bool vector) override;

private:
    Range yRange() const;
    void setYRange(const Range &range);
    void setTimeTicks(const Range &range, double widthPx);
    void setHueTicks(const Range &range, double step);
    void showLegendKeys();
    // The lines' pixel rows, kNoLine for a line not drawn.
    static constexpr int kNoLine = -1 << 30;
    std::vector<int> linePixels(const Lines &lines) const;

    RunAxis m_axis;
    QValueAxis *m_rows = nullptr;     // RowOrder
    QCategoryAxis *m_times = nullptr; // Time
    QValueAxis *m_y;
    QCategoryAxis *m_hueY; // shown instead of m_y for the hue
    QLineSeries *m_readingsKey, *m_meanKey, *m_sdKey, *m_limitKey;

    PixelMap m_map;
    RunColumns m_columns;
    std::size_t m_binned = 0;
    const ListPlotData *m_scaledData = nullptr; // the data of the last new scale
    int m_hueCentreMoves = 0;                   // the data's, at the last new scale
    bool m_roomToGrow = false;                  // the time axis reaches past the last point
    Lines m_drawnLines;
    std::vector<int> m_drawnPixels;
};
