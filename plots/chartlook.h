#pragma once

#include "plotdata.h"
#include "twips.h"

#include <QColor>
#include <QPen>
#include <QPixmap>
#include <QScatterSeries>

class QAbstractSeries;
class QChart;
class QLineSeries;
class QValueAxis;
class QPainter;

// How the charts look on screen (on the lists' teal) and on paper (black on
// white, readable without colour: the point classes differ by shape as well).
enum class Look { Screen, Paper };

// The teal of the list windows.

struct MarkerStyle {
    QScatterSeries::MarkerShape shape;
    QColor fill;
    QColor outline;
};

// Pass: green circle; warn: amber triangle; fail: red square; not judged: white
// diamond; readings while the tolerances are unknown: blue circle.
MarkerStyle markerStyle(PointClass cls);
// The target: a black star.
MarkerStyle targetStyle();
// The name of a class in the legend.
QString className(PointClass cls);

// Marker sizes in pixels (on paper, in the chart's own pixels before scaling).
constexpr qreal kMarkerSize = 8;
// Smaller where the points are many, so that where they crowd still shows.
constexpr qreal kDenseMarkerSize = 5;
constexpr std::size_t kDensePoints = 5000;
constexpr qreal kTargetSize = 15;

// A marker of that shape and size, centred on 0, 0.
QPainterPath markerPath(QScatterSeries::MarkerShape shape, qreal size);
void drawMarker(QPainter &painter, QPointF centre, const MarkerStyle &style, qreal size);
// The same drawn once into a pixmap for stamping: its centre is at
// (pixmap size / 2) in device-independent pixels.
QPixmap markerPixmap(const MarkerStyle &style, qreal size, qreal devicePixelRatio);

// The lines of the charts, each with a style a black-and-white page keeps apart.
QPen toleranceBoxPen(); // the tolerance box and run chart's tolerance limits
QPen warningBoxPen();   // the warning level inside the box
QPen deltaECirclePen(); // the ΔE*ab limit in the plane
QPen runLinePen();      // the run chart's readings
QPen meanPen();
QPen sdPen(); // ±3 SD

// Colours of the chart's frame, axes, grid and texts.
void applyLook(QChart &chart, Look look);

// Sets a value axis's range and its tick step (labels with the decimals the
// step needs). Qt Charts makes an item for every tick at once: the step is
// changed so that no range ever meets a step far smaller than its own.
void setAxisScale(QValueAxis &axis, double min, double max, double step);

// Keys of the legend: series without points, which only the legend draws.
QScatterSeries *addMarkerKey(QChart &chart, const QString &name, const MarkerStyle &style,
                             qreal size);
QLineSeries *addLineKey(QChart &chart, const QString &name, const QPen &pen);
void setKeyVisible(QChart &chart, QAbstractSeries *key, bool visible);
