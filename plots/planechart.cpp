/*
 * Keeps a pixel grid of the a*, b* plane in step with a ListPlotData and paints from it, so that
 * the number of markers drawn depends on the occupied cells and not on the number of rows.
 * rescale() fits the axes first and derives the pixel map, the marker size and the bins from them;
 * pointsAdded() then bins what has arrived since, and falls back to a full rescale where that
 * state no longer fits. paintPoints() reads the state, which has to belong to one and the same
 * rescale. Lookups by row or position go to the points themselves.
 */
#include "planechart.h"

#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// An a*, b* range shows at least this much, so that one reading, or readings
// all alike, still show on a sensible scale.
constexpr double kMinimumSpan = 2.0;
// Beyond so many new points at once the whole layer is repainted in one go.
constexpr std::size_t kPiecewiseUpdates = 64;

// The order counts as well as the values, and lists of different lengths are unequal. ListPlotData
// moves a target seen again to the end, which by itself makes the lists differ.
bool sameTargets(const std::vector<Lab> &x, const std::vector<Lab> &y)
{
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Lab &p, const Lab &q) {
        return p.L == q.L && p.a == q.a && p.b == q.b;
    });
}

} // namespace

PlaneChart::PlaneChart() : m_a(new QValueAxis(this)), m_b(new QValueAxis(this))
{
    m_a->setTitleText(QStringLiteral("a*"));
    m_b->setTitleText(QStringLiteral("b*"));
    for (QValueAxis *axis : {m_a, m_b}) {
        // Dynamic ticks are counted from the anchor, so both axes have theirs at multiples of the
        // step that rescale() sets, and not at the uneven ends of the range.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    addAxis(m_a, Qt::AlignBottom);
    addAxis(m_b, Qt::AlignLeft);
    // The legend's keys: series without points, drawn by the legend only.
    for (PointClass cls : {PointClass::Reading, PointClass::Pass, PointClass::Warn,
                           PointClass::Fail, PointClass::NotJudged})
        m_classKeys[std::size_t(cls)] =
            addMarkerKey(*this, className(cls), markerStyle(cls), kMarkerSize + 2);
    m_targetKey = addMarkerKey(*this, tr("Target"), targetStyle(), kTargetSize);
    m_boxKey = addLineKey(*this, tr("Tolerance"), toleranceBoxPen());
    m_warningKey = addLineKey(*this, tr("Warning level"), warningBoxPen());
    m_circleKey = addLineKey(*this, tr("\u0394E*ab limit"), deltaECirclePen());
    // Beside the plane, which is as tall as wide where it can be; a row of seven
    // keys below it would not fit a narrow window (Qt Charts then piles them up).
    legend()->setAlignment(Qt::AlignRight);
    setLook(Look::Screen);
    showLegendKeys();
}

// Shows the keys by what can occur: without tolerances the plain reading alone, with them pass,
// warn and fail even before such a point exists. Without data only the plain reading's key stays.
void PlaneChart::showLegendKeys()
{
    const ListPlotData *d = data();
    const bool judged = d && d->tolerances();
    setKeyVisible(*this, m_classKeys[std::size_t(PointClass::Reading)], !judged);
    for (PointClass cls : {PointClass::Pass, PointClass::Warn, PointClass::Fail})
        setKeyVisible(*this, m_classKeys[std::size_t(cls)], judged);
    // Remembered so that pointsAdded() can tell when the first unjudged point calls for this key.
    m_notJudgedKeyShown = judged && d->classCount(PointClass::NotJudged) > 0;
    setKeyVisible(*this, m_classKeys[std::size_t(PointClass::NotJudged)], m_notJudgedKeyShown);
    const bool targets = d && !d->targets().empty();
    setKeyVisible(*this, m_targetKey, targets);
    for (QAbstractSeries *key : {m_boxKey, m_warningKey, m_circleKey})
        setKeyVisible(*this, key, targets && judged);
}

// Computed afresh at each call, in data units. rescale() and paintPoints() both use it, so the
// view is fitted to the very marks that are drawn.
std::vector<PlaneChart::TargetMarks> PlaneChart::targetMarks() const
{
    std::vector<TargetMarks> marks;
    const ListPlotData *d = data();
    if (!d)
        return marks;
    for (const Lab &t : d->targets()) {
        TargetMarks m;
        m.target = QPointF(t.a, t.b);
        if (const auto &tol = d->tolerances()) {
            // top() is the smaller b* here and bottom() the larger; pixelRect() turns them over
            // for drawing. A target at a* 10 with aMinus 1 and aPlus 2 gives a box from 9 to 12,
            // and with a warningPercent of 50 a warning box from 9.5 to 11.
            m.tolerance = QRectF(QPointF(t.a - tol->aMinus, t.b - tol->bMinus),
                                 QPointF(t.a + tol->aPlus, t.b + tol->bPlus));
            const double share = tol->warningPercent / 100.0;
            m.warning = QRectF(QPointF(t.a - tol->aMinus * share, t.b - tol->bMinus * share),
                               QPointF(t.a + tol->aPlus * share, t.b + tol->bPlus * share));
            m.deltaE = tol->eab;
        }
        marks.push_back(m);
    }
    return marks;
}

void PlaneChart::rescale()
{
    const QRectF area = plotRect();
    const ListPlotData *d = data();
    Extent a, b;
    if (d) {
        a = d->aExtent();
        b = d->bExtent();
        // The targets and their marks stay in view.
        for (const TargetMarks &m : targetMarks()) {
            a.add(m.target.x()), b.add(m.target.y());
            if (!m.tolerance.isNull()) {
                // The circle may reach beyond the box or stay inside it, so the farther edge
                // counts on each side: a box from 9 to 12 around 10 with a limit of 3 asks for 7
                // to 13. A negative limit counts as 0.
                const double r = std::max(m.deltaE, 0.0);
                a.add(std::min(m.tolerance.left(), m.target.x() - r));
                a.add(std::max(m.tolerance.right(), m.target.x() + r));
                b.add(std::min(m.tolerance.top(), m.target.y() - r));
                b.add(std::max(m.tolerance.bottom(), m.target.y() + r));
            }
        }
    }
    Range ra = paddedRange(a, 0.08, kMinimumSpan);
    Range rb = paddedRange(b, 0.08, kMinimumSpan);
    // Comes after the padding and before the steps and the map, which need the final ranges. With
    // one scale on both axes, paintPoints() can draw the ΔE*ab limit as a true circle.
    equaliseScale(ra, rb, area.width(), area.height());
    // One tick step on both axes: the grid is made of squares.
    const double step = niceStep(std::max(ra.span(), rb.span()),
                                 std::max(2, int(std::max(area.width(), area.height()) / 70)));
    // The step is chosen for one tick per 70 pixels of the longer side, and for no fewer than two:
    // 560 pixels ask for 8.
    setAxisScale(*m_a, ra.min, ra.max, step);
    setAxisScale(*m_b, rb.min, rb.max, step);

    m_map = PixelMap{ra, rb, area.left(), area.top(), area.width(), area.height()};
    m_markerSize = d && d->plane().size() > kDensePoints ? kDenseMarkerSize : kMarkerSize;
    m_bins.rebuild(m_map, kCellPx, d ? d->plane() : std::vector<PlanePoint>{});
    // All points gathered so far are in the bins now; pointsAdded() goes on from this index.
    m_binned = d ? d->plane().size() : 0;
    m_drawnTargets = d ? d->targets() : std::vector<Lab>{};
    showLegendKeys();
    updateAll();
}

// Three changes make the drawn state useless: other targets, more points than the full marker size
// suits, and a point outside the axes. Each leads to a rescale and ends the call, since rescale()
// bins all points anew, the remaining ones included.
void PlaneChart::pointsAdded()
{
    const ListPlotData *d = data();
    if (!d)
        return;
    const auto &points = d->plane();
    if (!sameTargets(m_drawnTargets, d->targets())) {
        rescaleNow();
        return;
    }
    if (m_markerSize == kMarkerSize && points.size() > kDensePoints) {
        // Smaller markers from now on: everything is drawn afresh.
        rescaleNow();
        return;
    }
    // The difference is unsigned, so m_binned must not exceed the number of points; the plane only
    // grows, which keeps this true for one set of data. With 1000 points binned, 1064 are still
    // repainted cell by cell, 1065 in one go.
    const bool piecewise = points.size() - m_binned <= kPiecewiseUpdates;
    const qreal reach = m_markerSize; // a marker reaches this far from its cell
    for (; m_binned < points.size(); ++m_binned) {
        const PlanePoint &p = points[m_binned];
        if (!m_map.x.contains(p.a) || !m_map.y.contains(p.b)) {
            rescaleNow();
            return;
        }
        const int cell = m_bins.add(p);
        // Cells are numbered row by row: with 100 columns, cell 205 is column 5 of row 2. A
        // negative number leaves nothing to repaint.
        if (cell >= 0 && piecewise) {
            const double x = m_bins.centreX(cell % m_bins.columns());
            const double y = m_bins.centreY(cell / m_bins.columns());
            updateArea(QRectF(x - reach, y - reach, 2 * reach, 2 * reach));
        }
    }
    if (!piecewise)
        updateAll();
    // Compared with the remembered state, so that the legend is touched only when the key has to
    // appear or go.
    if ((d->classCount(PointClass::NotJudged) > 0) != m_notJudgedKeyShown)
        showLegendKeys();
}

// b* grows upwards but pixel rows grow downwards, so the larger b*, r.bottom(), becomes the upper
// edge. This keeps width and height positive.
QRectF PlaneChart::pixelRect(const QRectF &r) const
{
    return QRectF(QPointF(m_map.px(r.left()), m_map.py(r.bottom())),
                  QPointF(m_map.px(r.right()), m_map.py(r.top())));
}

// Paints from back to front: limits and boxes, then the points, then the targets, so that a crowd
// of readings cannot cover a target. With vector set the markers are drawn as paths, otherwise as
// prepared pixmaps.
void PlaneChart::paintPoints(QPainter &painter, const QRectF &exposed, bool vector)
{
    const ListPlotData *d = data();
    if (!d)
        return;
    const std::vector<TargetMarks> marks = targetMarks();
    painter.setBrush(Qt::NoBrush);
    for (const TargetMarks &m : marks) {
        if (m.tolerance.isNull())
            continue;
        painter.setPen(deltaECirclePen());
        const QPointF centre(m_map.px(m.target.x()), m_map.py(m.target.y()));
        // From a*, b* units to pixels: a limit of 2 on a span of 20 across 500 pixels gives a
        // radius of 50. The a* axis serves for both directions because the scales are equal.
        const double radius = m.deltaE / m_map.x.span() * m_map.width;
        painter.drawEllipse(centre, radius, radius);
        painter.setPen(warningBoxPen());
        painter.drawRect(pixelRect(m.warning));
        painter.setPen(toleranceBoxPen());
        painter.drawRect(pixelRect(m.tolerance));
    }

    // The markers are stamped at the screen's own resolution.
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Kept from one paint to the next and made again only for another resolution or marker size.
    // Both remembered values start at 0, so the first paint on a screen makes them.
    if (!vector && (ratio != m_stampRatio || m_markerSize != m_stampSize)) {
        m_stampRatio = ratio;
        m_stampSize = m_markerSize;
        for (int rank = 0; rank < kPointClasses; ++rank)
            m_stamps[std::size_t(rank)] =
                markerPixmap(markerStyle(PointClass(rank)), m_markerSize, ratio);
    }

    // The cells in view, each class over the better ones.
    const int cell = m_bins.cellPx();
    const double reach = m_markerSize;
    // Widened by the reach, since a marker centred outside the exposed area may still extend into
    // it. With an exposed left edge at 100, a map from 40, a reach of 8 and cells of 2 pixels, the
    // first column is 26.
    const int c0 = std::max(0, int((exposed.left() - reach - m_map.left) / cell));
    const int c1 =
        std::min(m_bins.columns() - 1, int((exposed.right() + reach - m_map.left) / cell));
    const int r0 = std::max(0, int((exposed.top() - reach - m_map.top) / cell));
    const int r1 = std::min(m_bins.rows() - 1, int((exposed.bottom() + reach - m_map.top) / cell));
    for (int rank = 0; rank < kPointClasses; ++rank) {
        const auto cls = PointClass(rank);
        // A cell holds the class's rank plus one, so that 0 matches no class. The ranks follow the
        // order of PointClass, in which Fail is last and so painted on top.
        const auto shown = std::uint8_t(rank + 1);
        const MarkerStyle style = markerStyle(cls);
        const QPixmap &stamp = m_stamps[std::size_t(rank)];
        const QPainterPath path = markerPath(style.shape, m_markerSize);
        // The pixmap's width is in device pixels, the painter's coordinates are not: 24 pixels at
        // a ratio of 2 are 12 units wide, so half is 6. drawPixmap() takes the top left corner,
        // hence the shift from the centre.
        const qreal half = stamp.width() / stamp.devicePixelRatio() / 2;
        if (vector) {
            painter.setPen(QPen(style.outline, 1));
            painter.setBrush(style.fill);
        }
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                if (m_bins.at(c, r) != shown)
                    continue;
                const QPointF centre(m_bins.centreX(c), m_bins.centreY(r));
                if (vector)
                    painter.drawPath(path.translated(centre));
                else
                    painter.drawPixmap(centre - QPointF(half, half), stamp);
            }
        }
    }

    for (const TargetMarks &m : marks)
        drawMarker(painter, QPointF(m_map.px(m.target.x()), m_map.py(m.target.y())), targetStyle(),
                   kTargetSize);
}

// Measures from each point's own place and not from its cell's centre, so rows that share a cell,
// and show as one marker, can still be told apart.
std::optional<int> PlaneChart::rowNear(QPointF position, qreal radius) const
{
    const ListPlotData *d = data();
    if (!d)
        return std::nullopt;
    return nearestRow(d->plane(), [this](const PlanePoint &p) { return place(p); }, position, radius);
}

std::optional<QPointF> PlaneChart::positionOfRow(int row) const
{
    const ListPlotData *d = data();
    if (!d)
        return std::nullopt;
    return placeOfRow(d->plane(), [this](const PlanePoint &p) { return place(p); }, row);
}

QPointF PlaneChart::place(const PlanePoint &p) const
{
    return QPointF(m_map.px(p.a), m_map.py(p.b));
}
