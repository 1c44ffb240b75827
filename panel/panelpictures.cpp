/*
 * Paints the program's small pictures in code with QPainter, so no image files are loaded here.
 * Each public function takes a transparent pixmap from the same helper, paints on it with
 * antialiasing and returns it as a pixmap or icon. No state is kept between calls, so each call
 * paints afresh. As with any QPixmap, a QGuiApplication must exist first.
 */
#include "panelpictures.h"

#include "twips.h"

#include <QPainter>
#include <QPainterPath>

namespace pictures {

namespace {

// The toolbar drawings use fixed coordinates on a 24 by 24 grid, so a larger value here would only
// add empty space at the right and bottom.
constexpr int kIconSize = 24;

QPixmap canvas(int size)
{
    // A new QPixmap has undefined contents, so it must be filled before anything is painted on it.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawMeasure(QPainter &p, bool logging)
{
    // A measuring head over a sample; while logging, a red stop square.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 255, 128));
    p.drawRoundedRect(QRectF(3, 3, 12, 16), 2, 2);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(9, 15), 2, 2);
    // Either mark overlaps the head's right edge (x 13 against 15), so it is drawn last to stay on
    // top.
    if (logging) {
        p.setBrush(QColor(200, 0, 0));
        p.drawRect(QRectF(13, 12, 9, 9));
    } else {
        p.setBrush(QColor(0, 150, 0));
        QPolygonF play{{13, 11}, {22, 16}, {13, 21}};
        p.drawPolygon(play);
    }
}

void drawOpen(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(240, 200, 80));
    QPolygonF folder{{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 20}, {2, 20}};
    p.drawPolygon(folder);
    // The flap is painted over the folder's body and shares its lower left corner (2, 20), which
    // makes the folder look open.
    p.setBrush(QColor(255, 230, 140));
    QPolygonF flap{{5, 11}, {23, 11}, {20, 20}, {2, 20}};
    p.drawPolygon(flap);
}

void drawCal(QPainter &p)
{
    // A target.
    p.setPen(QPen(QColor(180, 0, 0), 2));
    // Without a fill the two rings leave each other visible; only the centre dot is filled.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 5, 5);
    p.setBrush(QColor(180, 0, 0));
    p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
}

void drawMemory(QPainter &p)
{
    // A memory chip.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(6, 4, 12, 16));
    // Runs for y = 6, 10, 14 and 18: four pairs of pins within the body's 4 to 20.
    for (int y = 6; y <= 18; y += 4) {
        p.drawLine(QPointF(2, y), QPointF(6, y));
        p.drawLine(QPointF(18, y), QPointF(22, y));
    }
}

void drawButtons(QPainter &p)
{
    // Three round keys and a wide one, as on the control panel.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(192, 192, 192));
    p.drawEllipse(QPointF(5, 7), 3.5, 3.5);
    p.drawEllipse(QPointF(12, 10), 3.5, 3.5);
    p.drawEllipse(QPointF(19, 7), 3.5, 3.5);
    p.setBrush(QColor(255, 128, 0));
    p.drawRect(QRectF(4, 16, 16, 5));
}

} // namespace

// Indices 1 and 6 are the same picture in its idle and logging forms; an index outside 1 to 6
// gives a fully transparent icon.
QIcon toolbarImage(int index)
{
    QPixmap pixmap = canvas(kIconSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 1: drawMeasure(p, false); break;
    case 2: drawOpen(p); break;
    case 3: drawCal(p); break;
    case 4: drawMemory(p); break;
    case 5: drawButtons(p); break;
    case 6: drawMeasure(p, true); break;
    default: break;
    }
    return QIcon(pixmap);
}

QPixmap triangle(int size)
{
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The division is between integers: size 40 gives 3, and anything below 36 gets the minimum of
    // 2.
    p.setPen(QPen(Qt::black, std::max(2, size / 12)));
    p.setBrush(Qt::NoBrush);
    // For size 40 the margin is 6, so the corners are (20, 6), (34, 34) and (6, 34).
    const qreal m = size * 0.15;
    QPolygonF delta{{size / 2.0, m}, {size - m, size - m}, {m, size - m}};
    p.drawPolygon(delta);
    return pixmap;
}

QPixmap link(int size)
{
    // A radio link symbol.
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, std::max(2, size / 12)));
    const qreal s = size;
    // One unbroken stroke in fractions of the size, so it scales; a new painter has no brush, so
    // the path stays unfilled.
    QPainterPath rune;
    rune.moveTo(s * 0.3, s * 0.3);
    rune.lineTo(s * 0.7, s * 0.65);
    rune.lineTo(s * 0.5, s * 0.85);
    rune.lineTo(s * 0.5, s * 0.15);
    rune.lineTo(s * 0.7, s * 0.35);
    rune.lineTo(s * 0.3, s * 0.7);
    p.drawPath(rune);
    return pixmap;
}

QIcon windowIcon()
{
    QPixmap pixmap = canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(255, 255, 128));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setBrush(kTeal);
    p.drawEllipse(QPointF(16, 16), 8, 8);
    return QIcon(pixmap);
}

} // namespace pictures
