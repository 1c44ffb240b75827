/*
 * Draws two charts, samples in the a*, b* plane and one quantity over the sample order, with
 * whatever painter it is given. Both take the same path: title, value ranges from the data, tick
 * steps, room for labels and legend, the plot rectangle, then a PixelMap that places all later
 * drawing in the plot. Later drawing covers earlier, so background and grid come first, then limit
 * lines, then marks. The painter's font, pen and clip are shared state that the helpers change, so
 * callers set them again where they matter.
 */
#include "reportcharts.h"

#include "plotscale.h"
#include "reportlook.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Font sizes go to reportFont in points as they are, while lengths in the drawing code are
// multiplied by point to become device pixels.
constexpr qreal kTitlePoints = 8.5;
constexpr qreal kTickPoints = 6.5;
constexpr qreal kLegendPoints = 6.5;

// The bytes are read as UTF-8, which names such as "ΔE00" rely on.
QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// The title of a chart at the top of area; returns the height it takes.
qreal drawTitle(QPainter &painter, const QRectF &area, const QString &title, qreal point)
{
    // Measuring against the painter's own device gives heights and widths in its pixels; without
    // it the metrics would be those of the screen and the layout would not fit a PDF.
    const QFont font = reportFont(kTitlePoints, true);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, area.width()));
    // The 3 points are the gap between the title and whatever the caller puts below it.
    return metrics.height() + 3 * point;
}

// The multiples of step within range.
std::vector<double> ticksOf(const Range &range, double step)
{
    std::vector<double> ticks;
    // Written as a negation so that a step that is not a number also ends here with no ticks.
    if (!(step > 0))
        return ticks;
    // For a range of 1.2 to 3.1 and a step of 0.5 this is ceil(2.4) = 3, so the ticks are 1.5,
    // 2.0, 2.5 and 3.0. The small allowance keeps a tick that sits on the range's edge but is off
    // by rounding.
    const double first = std::ceil(range.min / step - 1e-9);
    // Bounds the work and the number of lines when the step is tiny against the range. Each value
    // is multiplied out from its index, so rounding errors do not add up along the axis.
    for (int i = 0; i < 200; ++i) {
        const double v = (first + i) * step;
        if (v > range.max + step * 1e-9)
            break;
        // A value within rounding of zero is stored as plain 0.0, so its label carries no minus
        // sign.
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

// The decimals follow the step, not the value, so the labels of one axis all have the same number
// of them.
QString tickLabel(double v, double step)
{
    return QString::number(v, 'f', decimalsFor(step));
}

// Needs the same step and font as drawAxes uses, or the room reserved at the left will not fit the
// labels drawn there. Without ticks it is 0.
qreal widestLabel(const QFontMetricsF &metrics, const std::vector<double> &ticks, double step)
{
    qreal widest = 0;
    for (double v : ticks)
        widest = std::max(widest, metrics.horizontalAdvance(tickLabel(v, step)));
    return widest;
}

// Grid lines, ticks and their labels along the bottom and the left of the plot.
void drawAxes(QPainter &painter, const PixelMap &map, const std::vector<double> &xTicks,
              double xStep, const std::vector<double> &yTicks, double yStep, qreal point)
{
    // Only the grid lines stay inside this rectangle; tick marks and labels lie outside it, so the
    // painter must not be clipped to the plot yet.
    const QRectF plot(map.left, map.top, map.width, map.height);
    const QFont font = reportFont(kTickPoints);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    const QPen gridPen(QColor(215, 215, 215), 0.3 * point);
    const QPen tickPen(Qt::black, 0.5 * point);
    const qreal tick = 2.5 * point;
    for (double v : xTicks) {
        const qreal x = map.px(v);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(tickPen);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        // The text box is 60 points wide and centred on the tick, which centres the label without
        // measuring it.
        const qreal half = 30 * point;
        painter.drawText(QRectF(x - half, plot.bottom() + tick, 2 * half, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, tickLabel(v, xStep));
    }
    for (double v : yTicks) {
        const qreal y = map.py(v);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(tickPen);
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        // The box ends one point left of the tick mark and the text is aligned to that end, so
        // numbers of different lengths line up at their right.
        const qreal width = 60 * point;
        painter.drawText(QRectF(plot.left() - tick - point - width, y - metrics.height() / 2, width,
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, tickLabel(v, yStep));
    }
}

// The axes' names: x centred below the tick labels, y turned up along the left.
void drawAxisNames(QPainter &painter, const QRectF &plot, const QString &xName,
                   const QString &yName, qreal yNameRight, qreal point)
{
    const QFont font = reportFont(kTickPoints + 0.5, true);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The 3 points clear the 2.5-point tick marks, and the height added is that of the tick
    // labels' font, so the name starts under the labels.
    const qreal below = plot.bottom() + 3 * point +
                        QFontMetricsF(reportFont(kTickPoints), painter.device()).height();
    painter.drawText(QRectF(plot.left(), below, plot.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(xName, Qt::ElideRight, plot.width()));
    painter.save();
    // After the turn, the painter's x runs up the page and its y runs to the right. The text box
    // therefore reaches from one text height left of yNameRight up to yNameRight, and its length,
    // to which the name is elided, is the plot's height.
    painter.translate(yNameRight - metrics.height(), plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(yName, Qt::ElideRight, plot.height()));
    painter.restore();
}

// Larger marks where the points are few, smaller where they crowd.
qreal markSize(std::size_t points, qreal point)
{
    // Both bounds are inclusive: 60 samples get marks of 5 points, 61 get 3.8, and 301 get 2.6.
    if (points <= 60)
        return 5 * point;
    if (points <= 300)
        return 3.8 * point;
    return 2.6 * point;
}

// Beyond so many samples the run chart shows points alone.
constexpr std::size_t kJoinedSamples = 200;

// The charts pass over the samples once for each entry here, so a verdict left out of this list
// would get no marks at all.
constexpr Verdict kDrawingOrder[] = {Verdict::NotJudged, Verdict::Pass, Verdict::Warn,
                                     Verdict::Fail}; // the worst on top

// The chart and its legend take their pens from these functions, which keeps the two alike. The
// flat cap ends lines and dashes at their exact length, where a square cap would lengthen them and
// narrow the gaps.
QPen limitPen(qreal point)
{
    return QPen(Qt::black, 1.0 * point, Qt::SolidLine, Qt::FlatCap);
}
QPen warningPen(qreal point)
{
    return QPen(Qt::black, 0.6 * point, Qt::DashLine, Qt::FlatCap);
}
QPen informativePen(qreal point)
{
    return QPen(QColor(90, 90, 90), 0.8 * point, Qt::DotLine, Qt::FlatCap);
}

// The critical flag is tested first, so a shape that only informs is dotted whatever its warning
// flag says. The legend of the plane chart groups the shapes in the same way.
QPen shapePen(const RegionShape &shape, qreal point)
{
    if (!shape.critical)
        return informativePen(point);
    return shape.warning ? warningPen(point) : limitPen(point);
}

// A region shape as a path; open sides of a box reach past the plot.
QPainterPath shapePath(const RegionShape &shape, const PixelMap &map)
{
    QPainterPath path;
    if (shape.isBox()) {
        // An open side is placed one full span, the larger of the two, beyond the range. With x
        // from 0 to 10 and y from 0 to 20, a missing aMin puts the left edge at -20, and the
        // plot's clip hides that edge.
        const double far = std::max(map.x.span(), map.y.span());
        const QPointF topLeft(map.px(shape.aMin.value_or(map.x.min - far)),
                              map.py(shape.bMax.value_or(map.y.max + far)));
        const QPointF bottomRight(map.px(shape.aMax.value_or(map.x.max + far)),
                                  map.py(shape.bMin.value_or(map.y.min - far)));
        // Normalising keeps the width and height positive whichever corner the mapping puts first.
        path.addRect(QRectF(topLeft, bottomRight).normalized());
        return path;
    }
    QPolygonF polygon;
    for (const PlanePoint &p : shape.outline)
        polygon << QPointF(map.px(p.a), map.py(p.b));
    path.addPolygon(polygon);
    // The polygon alone leaves the path open; closing it draws the side from the last point back
    // to the first.
    path.closeSubpath();
    return path;
}

// A short line in a legend, then its name; returns where the next entry begins.
qreal legendLine(QPainter &painter, QPointF at, const QPen &pen, const QString &name,
                 const QFontMetricsF &metrics, qreal point)
{
    // The point given is the top left corner of the entry, so the line is centred on the text
    // height, while the name is placed by its baseline, one ascent down. The caller must have set
    // the font that metrics describes.
    const qreal y = at.y() + metrics.height() / 2;
    painter.setPen(pen);
    painter.drawLine(QPointF(at.x(), y), QPointF(at.x() + 14 * point, y));
    painter.setPen(Qt::black);
    const qreal x = at.x() + 17 * point;
    painter.drawText(QPointF(x, at.y() + metrics.ascent()), name);
    // The line takes 14 points, a gap 3 and the space after the name 8, so a name 40 points wide
    // moves the next entry 65 points to the right.
    return x + metrics.horizontalAdvance(name) + 8 * point;
}

qreal legendMark(QPainter &painter, QPointF at, Verdict verdict, const QString &name,
                 const QFontMetricsF &metrics, qreal point)
{
    // The 5-point mark is centred 3 points in, so it spans about 0.5 to 5.5 and leaves a gap
    // before the name at 8.
    drawVerdictMark(painter, QPointF(at.x() + 3 * point, at.y() + metrics.height() / 2), verdict,
                    5 * point, point);
    painter.setPen(Qt::black);
    const qreal x = at.x() + 8 * point;
    painter.drawText(QPointF(x, at.y() + metrics.ascent()), name);
    return x + metrics.horizontalAdvance(name) + 8 * point;
}

} // namespace

QRectF drawPlaneChart(QPainter &painter, const QRectF &area, qreal point, const ReportInput &input,
                      const std::vector<RegionShape> &region)
{
    // Font, pen, clip and antialiasing are changed below and put back by the restore at the end; a
    // return in between would leave them with the caller.
    painter.save();
    const Lab &target = input.standard.target;
    const qreal top =
        area.top() +
        drawTitle(painter, area,
                  QStringLiteral("a*, b* plane at L* %1").arg(text(reportNumber(target.L))), point);

    // The ranges: the target, the samples and the region's limits, at equal scale.
    Extent a, b;
    // Adding the target first means neither extent is empty, even with no samples and no region.
    a.add(target.a);
    b.add(target.b);
    // A sample needs both coordinates to count; the loop that draws the marks applies the same
    // test.
    for (const ReportSample &s : input.samples)
        if (s.values.present(value::A) && s.values.present(value::B))
            a.add(s.values[value::A]), b.add(s.values[value::B]);
    for (const RegionShape &shape : region) {
        // Open sides have no value and add nothing, so the far edges that shapePath invents for
        // them do not stretch the ranges.
        for (const auto &side : {shape.aMin, shape.aMax})
            if (side)
                a.add(*side);
        for (const auto &side : {shape.bMin, shape.bMax})
            if (side)
                b.add(*side);
        // A contour cut off at the reach is open there: its end is no limit.
        for (const PlanePoint &p : shape.outline)
            if (std::hypot(p.a - target.a, p.b - target.b) < kRegionReach * 0.99)
                a.add(p.a), b.add(p.b);
    }
    Range x = paddedRange(a, 0.08, 1.0), y = paddedRange(b, 0.08, 1.0);
    // The plot is a square, so the ranges are fitted to sides of 1 to 1; a colour distance then
    // looks equally long in each direction, and one step serves both axes.
    equaliseScale(x, y, 1, 1);
    const double step = niceStep(x.span(), 5);
    const std::vector<double> xTicks = ticksOf(x, step), yTicks = ticksOf(y, step);

    // The plot: a square as large as the area leaves beside the labels and legend.
    const QFontMetricsF tickMetrics(reportFont(kTickPoints), painter.device());
    const QFontMetricsF legendMetrics(reportFont(kLegendPoints), painter.device());
    // Holds the widest tick label, the turned axis name and 8 points of gaps; 5 of those lie
    // between the plot and the name, beside the labels.
    const qreal leftRoom =
        widestLabel(tickMetrics, yTicks, step) + tickMetrics.height() + 8 * point;
    // Two rows of text fit here, the tick labels and the axis name; the legend's two rows are
    // reserved separately below them.
    const qreal bottomRoom = 2 * tickMetrics.height() + 6 * point;
    const qreal legendRoom = 2 * legendMetrics.lineSpacing() + 4 * point;
    // The smaller of the free width and height decides. The floor of 20 points keeps the side
    // positive when the area is too small for the labels.
    const qreal side =
        std::max(20 * point, std::min(area.width() - leftRoom - 2 * point,
                                      area.bottom() - top - bottomRoom - legendRoom));
    // The square is centred in the width beside the labels: with a point of 1 pixel, an area 300
    // wide, 40 for labels and a side of 200, it starts 40 + 60 / 2 = 70 from the left.
    const QRectF plot(area.left() + leftRoom + (area.width() - leftRoom - side) / 2, top, side,
                      side);
    const PixelMap map{x, y, plot.left(), plot.top(), plot.width(), plot.height()};

    painter.fillRect(plot, Qt::white);
    drawAxes(painter, map, xTicks, step, yTicks, step, point);
    // Set only after the axes, whose ticks and labels lie outside the plot. From here the clip
    // cuts off region shapes that run past the edge.
    painter.setClipRect(plot);
    // The neutral axes, where they are in view.
    painter.setPen(QPen(QColor(150, 150, 150), 0.5 * point));
    if (x.contains(0))
        painter.drawLine(QPointF(map.px(0), plot.top()), QPointF(map.px(0), plot.bottom()));
    if (y.contains(0))
        painter.drawLine(QPointF(plot.left(), map.py(0)), QPointF(plot.right(), map.py(0)));

    // The region inside all critical limits, lightly shaded, then every line.
    painter.setRenderHint(QPainter::Antialiasing);
    // A sample has to meet all critical limits, so their shapes are intersected. The flag is
    // needed because intersecting with the initial empty path would leave nothing; the first shape
    // has to be taken whole.
    QPainterPath inside;
    bool first = true;
    for (const RegionShape &shape : region) {
        if (!shape.critical || shape.warning)
            continue;
        inside = first ? shapePath(shape, map) : inside.intersected(shapePath(shape, map));
        first = false;
    }
    // Without a critical limit nothing is shaded. Limits that do not overlap leave an empty path,
    // which paints nothing.
    if (!first)
        painter.fillPath(inside, QColor(236, 244, 236));
    // With a brush set, drawPath would fill each shape and cover the shading.
    painter.setBrush(Qt::NoBrush);
    for (const RegionShape &shape : region) {
        painter.setPen(shapePen(shape, point));
        painter.drawPath(shapePath(shape, map));
    }

    // The size follows the number of all samples, including those that lack a* or b* and get no
    // mark.
    const qreal size = markSize(input.samples.size(), point);
    // Within one verdict later samples lie over earlier ones; between verdicts the order of the
    // list decides.
    for (const Verdict verdict : kDrawingOrder)
        for (const ReportSample &s : input.samples)
            if (s.verdict == verdict && s.values.present(value::A) && s.values.present(value::B))
                drawVerdictMark(painter,
                                QPointF(map.px(s.values[value::A]), map.py(s.values[value::B])),
                                verdict, size, point);
    // Drawn after the samples so that a crowd of marks around the target does not hide it.
    drawTargetMark(painter, QPointF(map.px(target.a), map.py(target.b)), 9 * point, point);
    // The frame's pen lies half outside the plot and would be cut to half its width by the clip;
    // the axis names and the legend lie wholly outside.
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, 0.6 * point));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    drawAxisNames(painter, plot, QStringLiteral("a*"), QStringLiteral("b*"),
                  plot.left() - widestLabel(tickMetrics, yTicks, step) - 5 * point, point);

    // The legend: the marks, then the lines the region has.
    painter.setFont(reportFont(kLegendPoints));
    // Starts left of the plot's edge to gain width, and below the room kept for tick labels and
    // axis name.
    QPointF at(area.left() + leftRoom / 3, plot.bottom() + bottomRoom);
    // Each entry returns where the next one begins, so the row grows with the widths of the words.
    // The order here is for reading and differs from the drawing order.
    for (const Verdict verdict : {Verdict::Pass, Verdict::Warn, Verdict::Fail, Verdict::NotJudged})
        at.setX(legendMark(painter, at, verdict, text(std::string(verdictWord(verdict))),
                           legendMetrics, point));
    drawTargetMark(painter, QPointF(at.x() + 3 * point, at.y() + legendMetrics.height() / 2),
                   7 * point, point);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(at.x() + 8 * point, at.y() + legendMetrics.ascent()),
                     QStringLiteral("Target"));
    // The second row starts at the same left edge, for the lines.
    at = QPointF(area.left() + leftRoom / 3, at.y() + legendMetrics.lineSpacing() + 2 * point);
    // Mirrors shapePen: the warning flag counts only for critical shapes, so an entry appears just
    // when a line of that style was drawn.
    const auto has = [&region](bool critical, bool warning) {
        return std::any_of(region.begin(), region.end(), [&](const RegionShape &s) {
            return s.critical == critical && (!critical || s.warning == warning);
        });
    };
    if (has(true, false))
        at.setX(legendLine(painter, at, limitPen(point), QStringLiteral("Limit"), legendMetrics,
                           point));
    if (has(true, true))
        at.setX(legendLine(painter, at, warningPen(point), QStringLiteral("Warning level"),
                           legendMetrics, point));
    if (has(false, false))
        at.setX(legendLine(painter, at, informativePen(point), QStringLiteral("Informative rule"),
                           legendMetrics, point));
    if (region.empty())
        painter.drawText(QPointF(at.x(), at.y() + legendMetrics.ascent()),
                         QStringLiteral("No rule of the standard bounds a* or b*."));
    painter.restore();
    return plot;
}

QRectF drawRunChart(QPainter &painter, const QRectF &area, qreal point, const ReportInput &input)
{
    painter.save();
    const QString quantity = text(input.chartQuantity);
    const qreal top =
        area.top() + drawTitle(painter, area,
                               quantity.isEmpty() ? QStringLiteral("Run chart")
                                                  : QStringLiteral("Run chart of ") + quantity,
                               point);
    // No rule of that quantity gives a null pointer, and the limit then stays empty; the warning
    // level below reads the rule only once a limit is known.
    const ReportRule *rule = chartRule(input);
    const std::optional<double> limit = rule ? rule->upper : std::nullopt;
    std::optional<double> warning;
    // A limit of 2.0 with 80 percent puts the warning line at 1.6. At 100 percent or more there is
    // no warning line.
    if (limit && rule->warningPercent > 0 && rule->warningPercent < 100)
        warning = *limit * rule->warningPercent / 100;

    const std::size_t n = input.samples.size();
    Extent values;
    // Zero is part of the range even when all values lie well above it, so heights can be compared
    // from the base line.
    values.add(0);
    for (const ReportSample &s : input.samples)
        if (s.deltaE)
            values.add(*s.deltaE);
    if (limit)
        values.add(*limit);
    // A largest value of 2.5 gives an axis from 0 to 2.8, the extra 12 percent leaving air above
    // the marks. With nothing above zero the top is 1, which keeps the span from being zero;
    // negative values replace this range by a padded one.
    Range y{std::min(0.0, values.min), values.max > values.min ? values.max * 1.12 : 1.0};
    if (values.min < 0)
        y = paddedRange(values, 0.06, 1.0);
    // Sample i is drawn at i + 1, so 12 samples span 0.5 to 12.5 with half a place free at each
    // end. No samples count as one, again to keep a span.
    const Range x{0.5, double(std::max<std::size_t>(n, 1)) + 0.5};
    const double yStep = niceStep(y.span(), 5);
    // Samples have whole numbers, so a step below 1 would label places between them.
    const double xStep = std::max(1.0, niceStep(x.span(), 8));
    const std::vector<double> yTicks = ticksOf(y, yStep);
    std::vector<double> xTicks;
    for (double v : ticksOf(x, xStep))
        if (v >= 1)
            xTicks.push_back(v);

    const QFontMetricsF tickMetrics(reportFont(kTickPoints), painter.device());
    const QFontMetricsF legendMetrics(reportFont(kLegendPoints), painter.device());
    const qreal leftRoom =
        widestLabel(tickMetrics, yTicks, yStep) + tickMetrics.height() + 8 * point;
    const qreal bottomRoom = 2 * tickMetrics.height() + 6 * point;
    const qreal legendRoom = 2 * legendMetrics.lineSpacing() + 4 * point;
    // Unlike the plane chart, the axes have different units, so the plot fills the free width and
    // height without being square.
    const QRectF plot(area.left() + leftRoom, top, std::max(20 * point, area.width() - leftRoom),
                      std::max(20 * point, area.bottom() - top - bottomRoom - legendRoom));
    const PixelMap map{x, y, plot.left(), plot.top(), plot.width(), plot.height()};

    painter.fillRect(plot, Qt::white);
    drawAxes(painter, map, xTicks, xStep, yTicks, yStep, point);
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont legendFont = reportFont(kLegendPoints);
    // The axes left the tick font on the painter; the labels of the level lines are measured with
    // the legend font and must be drawn in it.
    painter.setFont(legendFont);
    // The limit and warning lines, named at their right end, beneath the samples
    // (the legend gives their values too).
    const auto level = [&](double at, const QPen &pen, const QString &name) {
        painter.setPen(pen);
        painter.drawLine(QPointF(plot.left(), map.py(at)), QPointF(plot.right(), map.py(at)));
        painter.setPen(Qt::black);
        const QString label = name + ' ' + text(reportNumber(at));
        // The box lies one point above the line and stops 3 points short of the right edge.
        const QRectF box(plot.left(), map.py(at) - legendMetrics.height() - point,
                         plot.width() - 3 * point, legendMetrics.height());
        // A white patch as wide as the label hides the grid behind the text. Samples are drawn
        // later and may still cover it.
        painter.fillRect(QRectF(box.right() - legendMetrics.horizontalAdvance(label) - point,
                                box.top(), legendMetrics.horizontalAdvance(label) + point,
                                box.height()),
                         Qt::white);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
    };
    if (limit)
        level(*limit, limitPen(point), QStringLiteral("limit"));
    if (warning)
        level(*warning, warningPen(point), QStringLiteral("warning"));

    // The samples in order, joined where they follow each other and are few
    // enough for the line to be followed.
    painter.setPen(QPen(QColor(110, 110, 110), 0.5 * point));
    // Points gather here until a sample without a value breaks the run. Values at 1 to 3 and 5 to
    // 6 give two lines with a gap at 4; a lone point gives no line, only its mark.
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Above 200 samples the test fails for each of them, so nothing is joined.
        if (const auto &d = input.samples[i].deltaE; d && n <= kJoinedSamples)
            run << QPointF(map.px(double(i + 1)), map.py(*d));
        else
            flush();
    }
    // Draws the run that reaches the last sample, which no gap has ended.
    flush();
    const qreal size = markSize(n, point);
    for (const Verdict verdict : kDrawingOrder)
        for (std::size_t i = 0; i < n; ++i)
            if (const ReportSample &s = input.samples[i]; s.verdict == verdict && s.deltaE)
                drawVerdictMark(painter, QPointF(map.px(double(i + 1)), map.py(*s.deltaE)), verdict,
                                size, point);
    // Tells an empty set from samples that all lack a value, so that the blank plot explains
    // itself.
    const bool anyValue = std::any_of(input.samples.begin(), input.samples.end(),
                                      [](const ReportSample &s) { return s.deltaE.has_value(); });
    if (!anyValue) {
        painter.setPen(Qt::black);
        painter.drawText(plot, Qt::AlignCenter,
                         n == 0 ? QStringLiteral("No samples")
                                : QStringLiteral("No sample has a value to show"));
    }
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, 0.6 * point));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    drawAxisNames(painter, plot, QStringLiteral("Sample"),
                  quantity.isEmpty() ? QStringLiteral("\u0394E") : quantity,
                  plot.left() - widestLabel(tickMetrics, yTicks, yStep) - 5 * point, point);

    // The axis names changed the font, and the legend is spaced by legendMetrics.
    painter.setFont(legendFont);
    QPointF at(area.left(), plot.bottom() + bottomRoom);
    if (limit)
        at.setX(legendLine(painter, at, limitPen(point),
                           QStringLiteral("Limit ") + text(reportNumber(*limit)), legendMetrics,
                           point));
    if (warning)
        at.setX(legendLine(painter, at, warningPen(point),
                           QStringLiteral("Warning level ") + text(reportNumber(*warning)),
                           legendMetrics, point));
    // Also reached when the quantity has a rule but that rule has no upper limit.
    if (!limit) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(at.x(), at.y() + legendMetrics.ascent()),
                         quantity.isEmpty()
                             ? QStringLiteral("No quantity chosen for the run chart.")
                             : QStringLiteral("No rule of the standard limits ") + quantity + '.');
    }
    painter.restore();
    return plot;
}
