#pragma once

#include "chartlook.h"
#include "plotdata.h"

#include <QChart>

#include <algorithm>
#include <optional>

class QPainter;

// A chart of a list's readings: Qt Charts draws the frame, the axes, the grid
// and the legend; the points and lines of the data are drawn by the chart
// itself, on a layer over the plot area, from what the screen can show of them
// (see PlaneBins, RunColumns). So a paint costs the same for 100 and for
// 100,000 rows, and a new row repaints only the few pixels it changes.
class ReadingChart : public QChart {
    Q_OBJECT
public:
    ReadingChart();
    ~ReadingChart() override;

    // Shows this data from now on (nullptr: none), drawn afresh. The data must
    // outlive its use here.
    void setData(const ListPlotData *data);
    const ListPlotData *data() const { return m_data; }

    // The data has grown since the last call: draws the new points only, unless
    // one falls outside the axes, which then take a new scale.
    virtual void pointsAdded() = 0;

    // The row of the point nearest to a position (chart coordinates) within
    // radius pixels, or nothing.
    virtual std::optional<int> rowNear(QPointF position, qreal radius) const = 0;
    // Where a row's point is drawn (chart coordinates), or nothing.
    virtual std::optional<QPointF> positionOfRow(int row) const = 0;

    void setLook(Look look);
    Look look() const { return m_look; }

    // How often the chart took a new scale and drew everything afresh.
    int rescales() const { return m_rescales; }

protected:
    // New axis ranges from all the data, everything drawn afresh.
    virtual void rescale() = 0;
    // Paints the data over the plot area; exposed: the part to paint. vector:
    // the painter writes a file or a page (SVG, PDF), where each mark is drawn as
    // a shape rather than stamped as a picture.
    virtual void paintPoints(QPainter &painter, const QRectF &exposed, bool vector) = 0;

    // The row of the point nearest to a position within radius pixels among
    // points, each drawn where place(point) says; on a tie the later row wins (it
    // is drawn last).
    template <typename Points, typename Place>
    static std::optional<int> nearestRow(const Points &points, Place place, QPointF position,
                                         qreal radius)
    {
        std::optional<int> row;
        double best = radius * radius;
        for (const auto &p : points) {
            const QPointF at = place(p);
            const double dx = at.x() - position.x(), dy = at.y() - position.y();
            const double distance = dx * dx + dy * dy;
            if (distance <= best) {
                best = distance;
                row = p.row;
            }
        }
        return row;
    }
    // Where a row's point is drawn, among points in the order of their rows.
    template <typename Points, typename Place>
    static std::optional<QPointF> placeOfRow(const Points &points, Place place, int row)
    {
        const auto at = std::lower_bound(points.begin(), points.end(), row,
                                         [](const auto &p, int r) { return p.row < r; });
        if (at == points.end() || at->row != row)
            return std::nullopt;
        return place(*at);
    }

    void updateArea(const QRectF &rect);
    void updateAll();
    QRectF plotRect() const { return plotArea(); }
    // Runs rescale(), counting it.
    void rescaleNow();

private:
    class Layer;
    void plotAreaMoved(const QRectF &area);

    Layer *m_layer;
    const ListPlotData *m_data = nullptr;
    Look m_look = Look::Screen;
    QRectF m_plotArea;
    bool m_rescaling = false;
    bool m_plotAreaMovedMeanwhile = false;
    int m_rescales = 0;
};
