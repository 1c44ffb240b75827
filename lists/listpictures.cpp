/*
 * Paints the icons of the keys and of the window in code, with no image files. Each picture starts
 * as a transparent square of kSize pixels a side; a key's name selects the routine that draws on
 * it, and the finished pixmap becomes a QIcon. The coordinates are fixed numbers for that square
 * and do not follow a change of kSize. Later shapes cover earlier ones, which makes the drawing
 * order part of the picture.
 */
#include "listpictures.h"

#include "twips.h"

#include <QPainter>
#include <QPixmap>

namespace listpictures {

namespace {

constexpr int kSize = 32;

QPixmap canvas()
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap holds undefined pixels, so it must be filled before anything is drawn.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawDisk(QPainter &p)
{
    p.setPen(QPen(QColor(20, 20, 60), 1.5));
    p.setBrush(QColor(40, 60, 150));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 5, 16, 10)); // label
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(QRectF(10, 19, 12, 8)); // shutter
    p.setBrush(QColor(40, 60, 150));
    p.drawRect(QRectF(18, 20, 2, 5));
}

void drawPrinter(QPainter &p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10)); // paper going in
    p.setBrush(QColor(170, 170, 170));
    // Covers the lower edge of the first sheet (y 12 to 13), so that the paper seems to go in
    // behind.
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 20, 16, 9)); // paper coming out
    p.drawLine(QPointF(11, 24), QPointF(21, 24));
    p.setBrush(QColor(0, 170, 0));
    p.drawEllipse(QPointF(25, 16), 1.5, 1.5);
}

void drawPlot(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(QPointF(5, 4), QPointF(5, 27));
    p.drawLine(QPointF(5, 27), QPointF(29, 27));
    p.setPen(QPen(QColor(200, 30, 30), 2));
    const QPointF curve[] = {{6, 22}, {12, 14}, {17, 18}, {22, 8}, {28, 11}};
    p.drawPolyline(curve, 5);
}

// "ΔE" over two swatches of nearly the same colour: the computed colour
// differences. Drawn with lines: a font would cost more memory than the window.
void drawColourDifference(QPainter &p)
{
    // Without outlines the two swatches meet at x = 16 with nothing between them.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 70, 50));
    p.drawRect(QRectF(3, 21, 13, 8));
    p.setBrush(QColor(220, 100, 60));
    p.drawRect(QRectF(16, 21, 13, 8));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF delta[] = {{9, 3}, {15, 17}, {3, 17}};
    p.drawPolygon(delta, 3);
    // An open line from the top right round to the bottom right; the shorter middle bar follows on
    // its own.
    const QPointF e[] = {{27, 3}, {19, 3}, {19, 17}, {27, 17}};
    p.drawPolyline(e, 4);
    p.drawLine(QPointF(19, 10), QPointF(25, 10));
}

// Bars with a mean line across them.
void drawStatistics(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(70, 130, 200));
    const qreal heights[] = {10, 18, 14, 22};
    // Bars stand on y = 28 and start 6.5 apart: the second (i = 1) has its left edge at x = 10.5
    // and its top at 28 - 18 = 10.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(4 + 6.5 * i, 28 - heights[i], 5, heights[i]));
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.drawLine(QPointF(2, 13), QPointF(30, 13));
}

// A sheet of cells with an arrow leaving it.
void drawExport(QPainter &p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 4, 18, 24));
    p.setPen(QPen(kTeal, 1));
    for (int y = 10; y < 28; y += 5)
        p.drawLine(QPointF(3, y), QPointF(21, y));
    p.drawLine(QPointF(12, 4), QPointF(12, 28));
    p.setPen(QPen(QColor(0, 140, 0), 2.5));
    p.drawLine(QPointF(14, 18), QPointF(29, 18));
    p.drawLine(QPointF(24, 13), QPointF(29, 18));
    p.drawLine(QPointF(24, 23), QPointF(29, 18));
}

} // namespace

// A key with no picture gets a fully transparent icon, not a null one.
QIcon keyPicture(const QString &key)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("Save"))
        drawDisk(p);
    else if (key == QLatin1String("Print"))
        drawPrinter(p);
    else if (key == QLatin1String("Plot"))
        drawPlot(p);
    else if (key == QLatin1String("Unit"))
        drawColourDifference(p);
    else if (key == QLatin1String("Statistics"))
        drawStatistics(p);
    else if (key == QLatin1String("Export"))
        drawExport(p);
    // Painting must end before the pixmap is handed on.
    p.end();
    return QIcon(pixmap);
}

QIcon windowIcon()
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(0, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(2, 4, 27, 23);
    // Fills just inside the outline, x 3 to 28 and y 5 to 9; the column lines drawn later cross
    // it.
    p.fillRect(3, 5, 26, 5, kTeal);
    for (int y = 10; y < 27; y += 5)
        p.drawLine(2, y, 29, y);
    for (int x = 10; x < 29; x += 7)
        p.drawLine(x, 4, x, 27);
    p.end();
    return QIcon(pixmap);
}

} // namespace listpictures
