/*
 * Turns pointer positions in the view into rows of the chart and back. Hovering and clicking both
 * go through rowAt(), so they agree on which point is hit; a left click on a point ends in
 * rowClicked and does not reach the base class.
 */
#include "plotview.h"

#include "chartlook.h"
#include "readingchart.h"

#include <QMouseEvent>
#include <QToolTip>

namespace {

// How far from a point's centre the pointer still finds it, in pixels.
constexpr qreal kReach = 6;

} // namespace

PlotView::PlotView(ReadingChart *chart, QWidget *parent) : QChartView(chart, parent), m_chart(chart)
{
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(kTeal);
    // Without tracking, move events come only while a button is held, and hovering would show no
    // tooltip.
    setMouseTracking(true);
    // Room for the run chart's legend in one row.
    setMinimumSize(400, 300);
}

std::optional<int> PlotView::rowAt(QPoint position) const
{
    return m_chart->rowNear(m_chart->mapFromScene(mapToScene(position)), kReach);
}

std::optional<QPoint> PlotView::positionOfRow(int row) const
{
    const auto at = m_chart->positionOfRow(row);
    if (!at)
        return std::nullopt;
    return mapFromScene(m_chart->mapToScene(*at));
}

QString PlotView::toolTipAt(QPoint position) const
{
    const auto row = rowAt(position);
    // Calling an empty std::function would throw, so a view without a description shows no text.
    if (!row || !m_describe)
        return {};
    return m_describe(*row);
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    const QString text = toolTipAt(event->position().toPoint());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    QChartView::mouseMoveEvent(event);
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const auto row = rowAt(event->position().toPoint())) {
            emit rowClicked(*row);
            event->accept();
            return;
        }
    }
    QChartView::mousePressEvent(event);
}
