/*
 * Renders a chart as a PNG or SVG picture or onto a printed page, in each case in the paper look,
 * and gives the window its own look back afterwards. A picture is built completely in memory
 * before the target file is opened, so a failed drawing leaves an earlier file alone. Printing
 * works down the page: a rectangle holds the room still free, and each step draws at its top and
 * lowers that edge. Chart and table share the page only if the chart keeps a reasonable height.
 */
#include "chartoutput.h"

#include "filetransfer.h"
#include "readingchart.h"
#include "safefilewriter.h"

#include <QBuffer>
#include <QChartView>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>

namespace {

// A picture of a chart is on white, as on paper: the teal is the window's. The
// chart takes the paper's look for the length of a scope.
class OnWhite {
public:
    // The brush and the look are saved before they are changed, and the destructor puts them back
    // on every way out, early returns included. With a chart that is not a ReadingChart the cast
    // gives null and only the view's background changes.
    explicit OnWhite(QChartView &view)
        : m_view(view), m_brush(view.backgroundBrush()),
          m_chart(qobject_cast<ReadingChart *>(view.chart()))
    {
        if (m_chart) {
            m_look = m_chart->look();
            m_chart->setLook(Look::Paper);
        }
        view.setBackgroundBrush(Qt::white);
    }
    ~OnWhite()
    {
        m_view.setBackgroundBrush(m_brush);
        if (m_chart)
            m_chart->setLook(m_look);
    }
    OnWhite(const OnWhite &) = delete;
    OnWhite &operator=(const OnWhite &) = delete;

private:
    QChartView &m_view;
    QBrush m_brush;
    ReadingChart *m_chart;
    Look m_look = Look::Screen;
};

} // namespace

QImage chartImage(QChartView &view)
{
    const OnWhite white(view);
    // The size is in device-independent pixels, so a view of 600 by 400 gives a picture of 600 by
    // 400 on a high-resolution screen too.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QRectF(image.rect()), view.rect());
    return image;
}

QString writeChartImage(QChartView &view, const QString &fileName, bool *inPlace)
{
    // The picture is made first, then written as every user's file is (see
    // SafeFileWriter).
    QByteArray bytes;
    // Only the last suffix counts, so "run.1.SVG" is a drawing, and a name without a suffix
    // becomes PNG.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QBuffer drawing;
        drawing.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&drawing);
        svg.setSize(view.size());
        svg.setViewBox(view.rect());
        svg.setTitle(view.window()->windowTitle());
        {
            const OnWhite white(view);
            QPainter painter;
            if (!painter.begin(&svg))
                return QObject::tr("The SVG drawing could not be started.");
            view.render(&painter, QRectF(view.rect()), view.rect());
            // The generator completes the document when the painter ends, so the buffer may be
            // read only after this.
            painter.end();
        }
        // The generator gives the size in millimetres at 72 dots per inch, which
        // viewers show at another size: the chart's own size in pixels instead.
        static const QRegularExpression size(QStringLiteral("<svg([^>]*) width=\"[^\"]*\" "
                                                            "height=\"[^\"]*\""));
        // \1 puts back the attributes that stood before the width. For a view of 600 by 400 the
        // tag then says width="600" height="400", which agrees with the view box, so one unit of
        // the drawing is one pixel.
        const QString own = QStringLiteral("<svg\\1 width=\"%1\" height=\"%2\"")
                                .arg(view.width())
                                .arg(view.height());
        bytes = QString::fromUtf8(drawing.data()).replace(size, own).toUtf8();
    } else {
        QBuffer picture(&bytes);
        picture.open(QIODevice::WriteOnly);
        QImageWriter writer(&picture, "png");
        if (!writer.write(chartImage(view)))
            return writer.errorString();
    }
    SafeFileWriter file(fileName);
    QString problem;
    if (!file.open(QIODevice::WriteOnly))
        problem = file.errorString();
    else if (problem = writeAll(file, bytes.constData(), bytes.size());
             problem.isEmpty() && !file.commit())
        problem = file.errorString();
    if (inPlace)
        *inPlace = file.writtenInPlace();
    return problem;
}

namespace {

// Draws a line of text at the top of the rest of the page and moves below it.
void putLine(QPainter &painter, QRectF &rest, const QFont &font, const QString &text)
{
    painter.setFont(font);
    // Measured for the painter's device: a printer has far more dots to the inch than the screen,
    // and screen metrics would set the lines on top of each other.
    const QFontMetricsF metrics(font, painter.device());
    // Text drawn at a point stands on its baseline, hence the ascent below the top edge.
    painter.drawText(QPointF(rest.left(), rest.top() + metrics.ascent()), text);
    rest.setTop(rest.top() + metrics.lineSpacing());
}

// The statistics table's height in the table font, with the note under it in
// up to three lines.
qreal tableHeight(const QFontMetricsF &metrics, std::size_t rows)
{
    // Three lines for the note, half a line of space and the judgement make 4.5, taken as 5: a
    // table of 10 rows, its heading included, reserves 15 lines. Anything added to putTable must
    // be counted here too.
    return metrics.lineSpacing() * qreal(rows + 5);
}

void putTable(QPainter &painter, QRectF &rest, const QFont &font, const ChartPageTexts &texts)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    qreal nameWidth = 0;
    for (const StatisticsRow &row : texts.statistics)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(QString::fromStdString(row[0])));
    const qreal gap = metrics.horizontalAdvance(QLatin1Char('M'));
    // One sample figure sets the width of every figure column, so the columns line up whatever the
    // values are. The gap is part of the width and, as figures are right-aligned, falls to their
    // left.
    const qreal figureWidth = metrics.horizontalAdvance(QStringLiteral("-16777.2140")) + gap;
    qreal y = rest.top();
    for (const StatisticsRow &row : texts.statistics) {
        qreal x = rest.left();
        painter.drawText(QRectF(x, y, nameWidth, metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row[0]));
        x += nameWidth;
        for (std::size_t i = 1; i < row.size(); ++i, x += figureWidth)
            painter.drawText(QRectF(x, y, figureWidth, metrics.lineSpacing()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(row[i]));
        y += metrics.lineSpacing();
    }
    if (!texts.note.isEmpty()) {
        const QRectF room(rest.left(), y, rest.width(), 3 * metrics.lineSpacing());
        QRectF used;
        painter.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texts.note, &used);
        // The table goes on below the lines the note really took, not below the three it may take.
        y = used.bottom();
    }
    y += metrics.lineSpacing() / 2;
    painter.drawText(QPointF(rest.left(), y + metrics.ascent()), texts.judgement);
    rest.setTop(y + metrics.lineSpacing());
}

} // namespace

bool printChartPage(QPrinter &printer, ReadingChart &chart, const ChartPageTexts &texts)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QRectF rest = printer.pageRect(QPrinter::DevicePixel);
    // The page rectangle starts at the margins, but the painter's origin is already inside them;
    // left as it was, the margins would count twice.
    rest.moveTo(0, 0);
    const qreal pageHeight = rest.height();

    QFont titleFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold);
    QFont textFont(QStringLiteral("DejaVu Sans"), 9);
    QFont tableFont(QStringLiteral("DejaVu Sans"), 7.5);
    painter.setPen(Qt::black);
    putLine(painter, rest, titleFont, texts.title);
    putLine(painter, rest, textFont, texts.subtitle);
    rest.setTop(rest.top() + QFontMetricsF(textFont, &printer).lineSpacing() / 2);

    // The chart as wide as the page, as tall as its proportions give, and no
    // taller than leaves room for the statistics below it.
    const QRectF source = chart.sceneBoundingRect();
    const qreal table = tableHeight(QFontMetricsF(tableFont, &printer), texts.statistics.size());
    // A chart of 800 by 600 on a page 4000 wide would be 3000 high; with 5000 left and a table of
    // 2500 it gets 2500.
    qreal height = std::min(rest.width() * source.height() / source.width(), rest.height() - table);
    bool tableOnNextPage = false;
    // Below a quarter of the page the chart would be too small to read. This also catches a
    // negative height, when the table alone exceeds the room left. The chart then gets the whole
    // rest of this page.
    if (height < pageHeight / 4) {
        height = std::min(rest.width() * source.height() / source.width(), rest.height());
        tableOnNextPage = true;
    }
    const QRectF target(rest.left(), rest.top(), rest.width(), height);
    const Look shown = chart.look();
    chart.setLook(Look::Paper);
    // Where the height was cut, the chart is drawn narrower rather than squashed.
    chart.scene()->render(&painter, target, source, Qt::KeepAspectRatio);
    chart.setLook(shown);
    rest.setTop(target.bottom() + QFontMetricsF(textFont, &printer).lineSpacing());

    if (tableOnNextPage) {
        if (!printer.newPage())
            return false;
        rest = printer.pageRect(QPrinter::DevicePixel);
        rest.moveTo(0, 0);
    }
    putTable(painter, rest, tableFont, texts);
    // Ending the painter sends out the last of the job, so the printer's state is asked after it.
    return painter.end() && printer.printerState() != QPrinter::Error;
}
