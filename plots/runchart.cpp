#include "runchart.h"

#include "plotquantity.h"

#include <QCategoryAxis>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The smallest spans shown: ten rows, a minute, and ten steps of the meter's
// thousandths.
constexpr double kMinimumRows = 10;
constexpr double kMinimumSeconds = 60;
constexpr double kMinimumValueSpan = 0.01;
// Room left after the last point of a list that grows, as a share of the span:
// the axis takes a new scale only when the rows have used it up, so a long list
// is drawn afresh once in many rows, not at every row.
constexpr double kHeadroom = 0.25;
// Beyond so many new points at once the whole layer is repainted in one go.
constexpr std::size_t kPiecewiseUpdates = 64;

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

RunChart::RunChart(RunAxis axis)
    : m_axis(axis), m_y(new QValueAxis(this)), m_hueY(new QCategoryAxis(this))
{
    if (axis == RunAxis::Time) {
        m_times = new QCategoryAxis(this);
        m_times->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        m_times->setTitleText(tr("Time"));
        addAxis(m_times, Qt::AlignBottom);
    } else {
        m_rows = new QValueAxis(this);
        m_rows->setTickType(QValueAxis::TicksDynamic);
        m_rows->setTickAnchor(0);
        m_rows->setTitleText(tr("Row"));
        addAxis(m_rows, Qt::AlignBottom);
    }
    m_y->setTickType(QValueAxis::TicksDynamic);
    m_y->setTickAnchor(0);
    addAxis(m_y, Qt::AlignLeft);
    m_hueY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_hueY->setVisible(false);
    addAxis(m_hueY, Qt::AlignLeft);
    m_readingsKey = addLineKey(*this, QString(), runLinePen());
    m_meanKey = addLineKey(*this, tr("Mean"), meanPen());
    m_sdKey = addLineKey(*this, tr("\u00b13 SD"), sdPen());
    m_limitKey = addLineKey(*this, tr("Tolerance"), toleranceBoxPen());
    setLook(Look::Screen);
}

QAbstractAxis *RunChart::axisX() const
{
    return m_times ? static_cast<QAbstractAxis *>(m_times) : m_rows;
}

QAbstractAxis *RunChart::shownAxisY() const
{
    return m_hueY->isVisible() ? static_cast<QAbstractAxis *>(m_hueY) : m_y;
}

void RunChart::fitTimeAxis()
{
    if (!m_roomToGrow)
        return;
    m_roomToGrow = false;
    rescaleNow();
}

RunChart::Lines RunChart::lines() const
{
    Lines lines;
    const ListPlotData *d = data();
    if (!d)
        return lines;
    const ListPlotData::CentreLines centre = d->runCentreLines();
    lines.mean = centre.mean;
    lines.low = centre.low;
    lines.high = centre.high;
    lines.limits = d->runLimits();
    return lines;
}

void RunChart::showLegendKeys()
{
    const ListPlotData *d = data();
    const QString name = d ? text(quantityName(d->quantity())) : QString();
    m_readingsKey->setName(name);
    m_y->setTitleText(name);
    m_hueY->setTitleText(name);
    const Lines l = lines();
    setKeyVisible(*this, m_meanKey, l.mean.has_value());
    setKeyVisible(*this, m_sdKey, l.low.has_value());
    setKeyVisible(*this, m_limitKey, !l.limits.empty());
}

Range RunChart::yRange() const
{
    const ListPlotData *d = data();
    Extent y;
    if (d) {
        y = d->yExtent();
        const Lines l = lines();
        for (const auto &line : {l.low, l.high})
            if (line)
                y.add(*line);
        for (double limit : l.limits)
            y.add(limit);
    }
    // Room above and below, so that the axis changes seldom as values come in.
    return paddedRange(y, 0.1, kMinimumValueSpan);
}

void RunChart::setYRange(const Range &range)
{
    const double step = niceStep(range.span(), std::max(2, int(plotRect().height() / 45)));
    setAxisScale(*m_y, range.min, range.max, step);
    const bool hue = data() && data()->hueRun();
    if (hue)
        setHueTicks(range, step);
    if (m_hueY->isVisible() != hue) {
        m_hueY->setVisible(hue);
        m_y->setVisible(!hue);
    }
    m_map.y = range;
}

void RunChart::setHueTicks(const Range &range, double step)
{
    for (const QString &label : m_hueY->categoriesLabels())
        m_hueY->remove(label);
    m_hueY->setStartValue(range.min);
    const int decimals = decimalsFor(step);
    // Ticks at whole steps, labelled as angles. A range wider than the circle
    // would label two ticks alike: the axis takes each label once.
    for (double k = std::ceil(range.min / step); k * step <= range.max; ++k) {
        const QString label = QString::fromStdString(angleTickLabel(k * step, decimals));
        if (!m_hueY->categoriesLabels().contains(label))
            m_hueY->append(label, k * step);
    }
    m_hueY->setRange(range.min, range.max);
}

void RunChart::setTimeTicks(const Range &range, double widthPx)
{
    for (const QString &label : m_times->categoriesLabels())
        m_times->remove(label);
    // The labels carry the date where the readings span more than one (a run
    // across midnight); longer, they need more room each.
    const ListPlotData *d = data();
    const bool readings = d && !d->xExtent().empty;
    const bool severalDates =
        readings && dateLabel(d->xExtent().min) != dateLabel(d->xExtent().max);
    const bool withDate = range.span() > 86400 || severalDates;
    const double step =
        niceTimeStep(range.span(), std::max(2, int(widthPx / (withDate ? 120 : 85))));
    m_times->setStartValue(range.min);
    for (double t = std::ceil(range.min / step) * step; t <= range.max; t += step)
        m_times->append(QString::fromStdString(timeLabel(t, step, withDate)), t);
    m_times->setRange(range.min, range.max);
    // The date of the readings, where the labels show only times.
    const bool dated = readings && !withDate;
    m_times->setTitleText(
        dated ? tr("Time on %1").arg(QString::fromStdString(dateLabel(d->xExtent().min)))
              : tr("Time"));
}

void RunChart::rescale()
{
    const QRectF area = plotRect();
    const ListPlotData *d = data();
    if (d != m_scaledData) {
        // Other data (a list gathered afresh): the time axis ends at its last point.
        m_scaledData = d;
        m_roomToGrow = false;
    }
    m_hueCentreMoves = d ? d->hueCentreMoves() : 0;
    Extent x = d ? d->xExtent() : Extent{};
    const double minimum = m_axis == RunAxis::Time ? kMinimumSeconds : kMinimumRows;
    Range rx;
    if (x.empty) {
        rx = {m_axis == RunAxis::Time ? 0 : 0.0, minimum};
    } else if (m_axis == RunAxis::Time && !m_roomToGrow) {
        // Up to the last point, and no further: a short run takes the axis's
        // least span before its first point, not after its last.
        const double span = std::max(x.max - x.min, minimum);
        rx = {x.min - span * 0.02, x.max + span * 0.02};
        rx.min = std::min(rx.min, rx.max - minimum);
    } else {
        const double span = std::max(x.max - x.min, minimum);
        // A growing live list gets room to the right.
        const double right = m_axis == RunAxis::Time ? kHeadroom : 0.02;
        rx = {x.min - span * 0.02, x.max + span * right};
        if (m_axis == RunAxis::RowOrder)
            rx.min = std::max(0.0, rx.min);
        // A few rows, or a few seconds, still take the axis's least span.
        rx.max = std::max(rx.max, rx.min + minimum);
    }
    m_map = PixelMap{rx, Range{}, area.left(), area.top(), area.width(), area.height()};
    if (m_times) {
        setTimeTicks(rx, area.width());
    } else {
        setAxisScale(*m_rows, rx.min, rx.max,
                     std::max(1.0, niceStep(rx.span(), std::max(2, int(area.width() / 70)))));
    }
    setYRange(yRange());
    m_columns.rebuild(m_map, d ? d->run() : std::vector<RunPoint>{});
    m_binned = d ? d->run().size() : 0;
    m_drawnLines = lines();
    m_drawnPixels = linePixels(m_drawnLines);
    showLegendKeys();
    updateAll();
}

std::vector<int> RunChart::linePixels(const Lines &l) const
{
    // A line off the axis (a figure that overflowed, or one past its ends) is
    // not drawn.
    const auto pixel = [this](std::optional<double> line) {
        return line && m_map.y.contains(*line) ? int(std::lround(m_map.py(*line))) : kNoLine;
    };
    std::vector<int> pixels;
    for (const auto &line : {l.mean, l.low, l.high})
        pixels.push_back(pixel(line));
    for (double limit : l.limits)
        pixels.push_back(pixel(limit));
    return pixels;
}

void RunChart::pointsAdded()
{
    const ListPlotData *d = data();
    if (!d)
        return;
    if (d->hueCentreMoves() != m_hueCentreMoves) {
        // The hues plotted so far moved about a new centre.
        rescaleNow();
        return;
    }
    const auto &points = d->run();
    const bool piecewise = points.size() - m_binned <= kPiecewiseUpdates;
    const std::size_t binnedBefore = m_binned;
    int first = -1, last = -1;
    bool outside = false;
    for (; m_binned < points.size(); ++m_binned) {
        const RunPoint &p = points[m_binned];
        const int column = m_columns.add(p);
        if (column < 0) {
            // Past the end of the axis: a new scale, with room for the next rows.
            m_roomToGrow = true;
            rescaleNow();
            return;
        }
        outside = outside || !m_map.y.contains(p.y);
        first = first < 0 ? column : std::min(first, column);
        last = std::max(last, column);
    }
    const Lines now = lines();
    const Range y = yRange();
    if (outside || y.min < m_map.y.min || y.max > m_map.y.max) {
        // Only the value axis changes: the columns keep their values.
        setYRange(y);
        m_drawnLines = now;
        m_drawnPixels = linePixels(now);
        showLegendKeys();
        updateAll();
        return;
    }
    // Past so many points they are no longer marked one by one.
    const bool markersGone = binnedBefore <= kMarkedPoints && points.size() > kMarkedPoints;
    if (!piecewise || markersGone) {
        m_drawnLines = now;
        m_drawnPixels = linePixels(now);
        showLegendKeys();
        updateAll();
        return;
    }
    // The mean and the ±3 SD lines move with every point, but in a long list by
    // far less than a pixel: they are drawn again only when they move on screen.
    const std::vector<int> pixels = linePixels(now);
    if (pixels != m_drawnPixels) {
        for (const std::vector<int> *drawn :
             {static_cast<const std::vector<int> *>(&m_drawnPixels), &pixels})
            for (int y : *drawn)
                if (y != kNoLine)
                    updateArea(QRectF(m_map.left, y - 3, m_map.width, 6));
        if (pixels.size() != m_drawnPixels.size() ||
            (pixels[1] == kNoLine) != (m_drawnPixels[1] == kNoLine))
            showLegendKeys();
        m_drawnPixels = pixels;
    }
    m_drawnLines = now;
    if (first >= 0) {
        // The new points, and the line to them from the column before.
        const auto &columns = m_columns.columns();
        int from = first;
        for (int c = first - 1; c >= 0; --c) {
            if (columns[std::size_t(c)].count > 0) {
                from = c;
                break;
            }
        }
        const double reach = kMarkerSize;
        updateArea(QRectF(m_columns.centreX(from) - reach, m_map.top,
                          m_columns.centreX(last) - m_columns.centreX(from) + 2 * reach,
                          m_map.height));
    }
}

// Lines and small circles only: drawn as shapes on a page as on the screen.
void RunChart::paintPoints(QPainter &painter, const QRectF &exposed, bool)
{
    const ListPlotData *d = data();
    if (!d)
        return;
    const Lines l = lines();
    const double left = m_map.left, right = m_map.left + m_map.width;
    auto across = [&](double y, const QPen &pen) {
        painter.setPen(pen);
        painter.drawLine(QPointF(left, m_map.py(y)), QPointF(right, m_map.py(y)));
    };
    for (double limit : l.limits)
        across(limit, toleranceBoxPen());
    for (const auto &line : {l.low, l.high})
        if (line)
            across(*line, sdPen());
    if (l.mean)
        across(*l.mean, meanPen());

    // The readings through the columns in view, from the one before to the one
    // after, so that the lines into and out of the exposed part are drawn too.
    const auto &columns = m_columns.columns();
    const int count = int(columns.size());
    int c0 = std::clamp(int(exposed.left() - m_map.left) - 1, 0, std::max(0, count - 1));
    int c1 = std::clamp(int(exposed.right() - m_map.left) + 1, 0, std::max(0, count - 1));
    while (c0 > 0 && columns[std::size_t(c0)].count == 0)
        --c0;
    while (c1 < count - 1 && columns[std::size_t(c1)].count == 0)
        ++c1;
    QPolygonF line;
    for (int c = c0; c <= c1 && count > 0; ++c) {
        const RunColumns::Column &column = columns[std::size_t(c)];
        if (column.count == 0)
            continue;
        const double x = m_columns.centreX(c);
        line << QPointF(x, m_map.py(column.first));
        if (column.count > 1)
            line << QPointF(x, m_map.py(column.low)) << QPointF(x, m_map.py(column.high))
                 << QPointF(x, m_map.py(column.last));
    }
    painter.setPen(runLinePen());
    painter.setBrush(Qt::NoBrush);
    // In short pieces: the raster engine strokes one long polyline, which turns
    // back on itself in every column, in time that grows far faster than its length.
    constexpr qsizetype kPiece = 32;
    for (qsizetype at = 0; at + 1 < line.size(); at += kPiece)
        painter.drawPolyline(line.constData() + at, int(std::min(kPiece + 1, line.size() - at)));
    if (d->run().size() <= kMarkedPoints) {
        const MarkerStyle style{QScatterSeries::MarkerShapeCircle, Qt::white, runLinePen().color()};
        for (const RunPoint &p : d->run())
            drawMarker(painter, place(p), style, kMarkerSize - 2);
    }
}

std::optional<int> RunChart::rowNear(QPointF position, qreal radius) const
{
    const ListPlotData *d = data();
    if (!d)
        return std::nullopt;
    return nearestRow(d->run(), [this](const RunPoint &p) { return place(p); }, position, radius);
}

std::optional<QPointF> RunChart::positionOfRow(int row) const
{
    const ListPlotData *d = data();
    if (!d)
        return std::nullopt;
    return placeOfRow(d->run(), [this](const RunPoint &p) { return place(p); }, row);
}

QPointF RunChart::place(const RunPoint &p) const
{
    return QPointF(m_map.px(p.x), m_map.py(p.y));
}
