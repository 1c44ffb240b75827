#include "readingchart.h"

#include <QGraphicsItem>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

class ReadingChart::Layer : public QGraphicsItem {
public:
    explicit Layer(ReadingChart &chart) : QGraphicsItem(&chart), m_chart(chart)
    {
        setFlag(ItemUsesExtendedStyleOption);
        // Over the plot area's background and grid, under nothing else: the axes
        // and the legend lie outside the plot area.
        setZValue(10);
    }
    QRectF boundingRect() const override { return m_chart.plotArea(); }
    void moved() { prepareGeometryChange(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        const QPaintEngine *engine = painter->paintEngine();
        const bool vector =
            engine && (engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::SVG ||
                       engine->type() == QPaintEngine::Picture);
        painter->save();
        painter->setClipRect(boundingRect(), Qt::IntersectClip);
        painter->setRenderHint(QPainter::Antialiasing);
        m_chart.paintPoints(*painter, option->exposedRect.intersected(boundingRect()), vector);
        painter->restore();
    }

private:
    ReadingChart &m_chart;
};

ReadingChart::ReadingChart() : m_layer(new Layer(*this))
{
    setMargins(QMargins(6, 6, 10, 4));
    legend()->setAlignment(Qt::AlignBottom);
    legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    connect(this, &QChart::plotAreaChanged, this, &ReadingChart::plotAreaMoved);
}

ReadingChart::~ReadingChart() = default;

void ReadingChart::setData(const ListPlotData *data)
{
    m_data = data;
    rescaleNow();
}

void ReadingChart::setLook(Look look)
{
    m_look = look;
    applyLook(*this, look);
    updateAll();
}

void ReadingChart::updateArea(const QRectF &rect)
{
    m_layer->update(rect);
}

void ReadingChart::updateAll()
{
    m_layer->update();
}

void ReadingChart::rescaleNow()
{
    if (m_rescaling)
        return;
    m_rescaling = true;
    // New axis labels may move the plot area at once: then once more, for the
    // area as it is now (the labels settle after a step or two).
    for (int round = 0; round < 3; ++round) {
        m_plotAreaMovedMeanwhile = false;
        ++m_rescales;
        rescale();
        if (!m_plotAreaMovedMeanwhile)
            break;
    }
    m_rescaling = false;
}

void ReadingChart::plotAreaMoved(const QRectF &area)
{
    if (area == m_plotArea)
        return;
    m_plotArea = area;
    m_layer->moved();
    if (m_rescaling)
        m_plotAreaMovedMeanwhile = true;
    else
        rescaleNow();
}
