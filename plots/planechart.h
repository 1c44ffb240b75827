#pragma once

#include "pointbins.h"
#include "readingchart.h"

#include <array>
#include <vector>

class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The colour plane: a* across, b* up, at equal scale, one point per row marked
// by its class; the targets as stars and, where the meter's tolerances are
// known, each target's tolerance box, the warning level inside it and the
// ΔE*ab limit as a circle.
class PlaneChart : public ReadingChart {
    Q_OBJECT
public:
    PlaneChart();

    void pointsAdded() override;
    std::optional<int> rowNear(QPointF position, qreal radius) const override;
    std::optional<QPointF> positionOfRow(int row) const override;
    // Where a point is drawn (chart coordinates).
    QPointF place(const PlanePoint &p) const;

    QValueAxis *axisA() const { return m_a; }
    QValueAxis *axisB() const { return m_b; }
    const PixelMap &map() const { return m_map; }
    const PlaneBins &bins() const { return m_bins; }

    // What is drawn around one target, in a* and b* units.
    struct TargetMarks {
        QPointF target;
        QRectF tolerance; // empty while the tolerances are unknown
        QRectF warning;
        double deltaE = 0; // the ΔE*ab limit's radius
    };
    std::vector<TargetMarks> targetMarks() const;

    // Cells of 2 by 2 pixels: markers drawn at most a pixel from their place.
    static constexpr int kCellPx = 2;

protected:
    void rescale() override;
    void paintPoints(QPainter &painter, const QRectF &exposed, bool vector) override;

private:
    void showLegendKeys();
    QRectF pixelRect(const QRectF &dataRect) const;

    QValueAxis *m_a;
    QValueAxis *m_b;
    std::array<QScatterSeries *, kPointClasses> m_classKeys{};
    QScatterSeries *m_targetKey;
    QLineSeries *m_boxKey, *m_warningKey, *m_circleKey;

    PixelMap m_map;
    PlaneBins m_bins;
    std::size_t m_binned = 0;
    std::vector<Lab> m_drawnTargets;
    std::array<QPixmap, kPointClasses> m_stamps;
    qreal m_stampRatio = 0;
    qreal m_stampSize = 0;
    qreal m_markerSize = kMarkerSize;
    bool m_notJudgedKeyShown = false;
};
