/*
 * Fixes the colours, shapes and pens of the charts, so that a point class or a line is recognised
 * alike in the plot, in the legend and on paper. A class becomes a MarkerStyle, which is then
 * painted directly, drawn once into a pixmap for stamping, or given to a legend key. The later
 * functions change a chart that exists already: its colours, its legend keys and the scale of an
 * axis. Nothing is remembered here between calls; the state is in the chart or axis passed in.
 */
#include "chartlook.h"

#include <QAbstractAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>
#include <QtMath>

MarkerStyle markerStyle(PointClass cls)
{
    switch (cls) {
    case PointClass::Pass:
        return {QScatterSeries::MarkerShapeCircle, QColor(40, 170, 40), QColor(0, 80, 0)};
    case PointClass::Warn:
        return {QScatterSeries::MarkerShapeTriangle, QColor(255, 185, 0), QColor(120, 70, 0)};
    case PointClass::Fail:
        return {QScatterSeries::MarkerShapeRectangle, QColor(220, 20, 20), QColor(90, 0, 0)};
    case PointClass::NotJudged:
        return {QScatterSeries::MarkerShapeRotatedRectangle, Qt::white, QColor(70, 70, 70)};
    case PointClass::Reading:
        break;
    }
    // Reading arrives here by its break. The switch has no default label, so the compiler can warn
    // when a new class is left without a case.
    return {QScatterSeries::MarkerShapeCircle, QColor(40, 110, 220), QColor(0, 40, 110)};
}

MarkerStyle targetStyle()
{
    return {QScatterSeries::MarkerShapeStar, Qt::black, Qt::black};
}

QString className(PointClass cls)
{
    switch (cls) {
    case PointClass::Pass:
        return QObject::tr("Pass");
    case PointClass::Warn:
        return QObject::tr("Warn");
    case PointClass::Fail:
        return QObject::tr("Fail");
    case PointClass::NotJudged:
        return QObject::tr("No differences");
    case PointClass::Reading:
        break;
    }
    return QObject::tr("Readings");
}

// The origin is the marker's centre, so a caller only has to translate the path. The factors even
// out how large the shapes look: at size 8, r is 4, the square is 7.2 wide and the diamond reaches
// 4.6 from the centre.
QPainterPath markerPath(QScatterSeries::MarkerShape shape, qreal size)
{
    const qreal r = size / 2;
    QPainterPath path;
    switch (shape) {
    case QScatterSeries::MarkerShapeRectangle:
        // A square looks larger than a circle of the same width.
        path.addRect(QRectF(-r * 0.9, -r * 0.9, r * 1.8, r * 1.8));
        break;
    case QScatterSeries::MarkerShapeRotatedRectangle:
        path.moveTo(0, -r * 1.15);
        path.lineTo(r * 1.15, 0);
        path.lineTo(0, r * 1.15);
        path.lineTo(-r * 1.15, 0);
        path.closeSubpath();
        break;
    case QScatterSeries::MarkerShapeTriangle:
        path.moveTo(0, -r * 1.2);
        path.lineTo(r * 1.15, r * 0.85);
        path.lineTo(-r * 1.15, r * 0.85);
        path.closeSubpath();
        break;
    case QScatterSeries::MarkerShapeStar:
        // Ten corners, 36 degrees apart, alternate between the tips at r and the notches at 0.42
        // r. The first angle is -90 degrees because y grows downwards: the star starts with a tip
        // at the top.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = i % 2 ? r * 0.42 : r;
            const qreal angle = qDegreesToRadians(-90.0 + 36.0 * i);
            const QPointF p(radius * std::cos(angle), radius * std::sin(angle));
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        path.closeSubpath();
        break;
    case QScatterSeries::MarkerShapeCircle:
    case QScatterSeries::MarkerShapePentagon:
        path.addEllipse(QPointF(0, 0), r, r);
        break;
    }
    return path;
}

void drawMarker(QPainter &painter, QPointF centre, const MarkerStyle &style, qreal size)
{
    painter.setPen(QPen(style.outline, 1));
    painter.setBrush(style.fill);
    painter.drawPath(markerPath(style.shape, size).translated(centre));
}

QPixmap markerPixmap(const MarkerStyle &style, qreal size, qreal devicePixelRatio)
{
    // The diamond is the widest shape at 1.15 times the size, and the triangle reaches 0.6 of the
    // size above the centre; 1.3 and 3 more pixels leave room for the outline and its smoothing.
    // Size 8 gives ceil(10.4) + 3 = 14. A larger factor in markerPath needs a larger one here.
    const int side = int(std::ceil(size * 1.3)) + 3;
    // Allocated in device pixels, 28 by 28 for a side of 14 at ratio 2. The ratio must be set
    // before the painter begins, so that the drawing below can count in device-independent pixels.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMarker(painter, QPointF(side / 2.0, side / 2.0), style, size);
    return pixmap;
}

// The pens are not cosmetic: on a page, where the chart is drawn larger, their
// widths and dashes grow with it and stay apart in black and white.
QPen toleranceBoxPen()
{
    QPen pen(QColor(150, 0, 0), 1.6, Qt::DashDotLine);
    return pen;
}

QPen warningBoxPen()
{
    QPen pen(QColor(150, 90, 0), 1.2, Qt::DashLine);
    return pen;
}

QPen deltaECirclePen()
{
    QPen pen(QColor(60, 60, 60), 1.2, Qt::DotLine);
    return pen;
}

QPen runLinePen()
{
    // One pixel wide: the raster engine's fast path for thin lines.
    QPen pen(QColor(30, 80, 190), 1);
    return pen;
}

QPen meanPen()
{
    QPen pen(Qt::black, 1.6);
    return pen;
}

QPen sdPen()
{
    QPen pen(QColor(40, 40, 40), 1.2, Qt::DashLine);
    return pen;
}

void applyLook(QChart &chart, Look look)
{
    const bool paper = look == Look::Paper;
    // White text on the teal: a contrast of about 4.8 to 1.
    const QColor text = paper ? Qt::black : Qt::white;
    chart.setBackgroundBrush(paper ? QColor(Qt::white) : kTeal);
    chart.setBackgroundPen(Qt::NoPen);
    chart.setBackgroundRoundness(0);
    chart.setDropShadowEnabled(false);
    chart.setPlotAreaBackgroundVisible(true);
    chart.setPlotAreaBackgroundBrush(Qt::white);
    chart.setPlotAreaBackgroundPen(QPen(paper ? Qt::black : QColor(0, 60, 60), 1));
    chart.setTitleBrush(text);
    chart.legend()->setLabelColor(text);
    // Only the axes the chart has now are coloured; one added later needs another call.
    for (QAbstractAxis *axis : chart.axes()) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePen(QPen(paper ? Qt::black : QColor(0, 60, 60), 1));
        axis->setGridLinePen(QPen(QColor(205, 205, 205), 1));
        axis->setMinorGridLineVisible(false);
    }
}

QScatterSeries *addMarkerKey(QChart &chart, const QString &name, const MarkerStyle &style,
                             qreal size)
{
    // The chart owns the key, so the pointer returned is for setKeyVisible and not for deleting.
    auto *key = new QScatterSeries(&chart);
    key->setName(name);
    key->setMarkerShape(style.shape);
    key->setMarkerSize(size);
    key->setColor(style.fill);
    key->setBorderColor(style.outline);
    chart.addSeries(key);
    return key;
}

QLineSeries *addLineKey(QChart &chart, const QString &name, const QPen &pen)
{
    auto *key = new QLineSeries(&chart);
    key->setName(name);
    key->setPen(pen);
    chart.addSeries(key);
    return key;
}

void setKeyVisible(QChart &chart, QAbstractSeries *key, bool visible)
{
    for (QLegendMarker *marker : chart.legend()->markers(key)) {
        // A marker already in the wanted state is passed over, which spares the legend a new
        // layout.
        if (marker->isVisible() == visible)
            continue;
        marker->setVisible(visible);
        // The legend does not lay itself out again for a marker shown or hidden.
        if (QGraphicsLayout *layout = chart.legend()->layout())
            layout->invalidate();
    }
}

void setAxisScale(QValueAxis &axis, double min, double max, double step)
{
    // The step goes to the larger of the old and the new before the range changes, and to the new
    // one after it. Going from 0..1000 in steps of 100 to 0..1 in steps of 0.1, the step stays 100
    // until the range is small; setting 0.1 first would ask for some 10000 ticks. In the other
    // direction the larger step is in place before the range grows.
    axis.setTickInterval(std::max(axis.tickInterval(), step));
    axis.setRange(min, max);
    axis.setTickInterval(step);
    // Only %1 is replaced: two decimals give the printf format "%.2f".
    axis.setLabelFormat(QStringLiteral("%.%1f").arg(decimalsFor(step)));
}
