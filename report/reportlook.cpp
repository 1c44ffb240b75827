/*
 * Defines the look shared by the report's drawings: the font, the colours of the verdicts and the
 * marks for samples and target. The mark functions draw around a centre, take sizes in device
 * pixels and leave the painter as they found it.
 */
#include "reportlook.h"

#include <QPainter>
#include <QPainterPath>

QFont reportFont(qreal points, bool bold)
{
    // Where this family is not installed, the style hint asks for another sans serif font.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// White makes an unjudged mark look hollow, which is all that sets it apart from a pass, also a
// circle.
QColor verdictFill(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return {40, 170, 40};
    case Verdict::Warn:
        return {255, 185, 0};
    case Verdict::Fail:
        return {220, 20, 20};
    case Verdict::NotJudged:
        break;
    }
    return Qt::white;
}

QColor verdictTint(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return {226, 242, 226};
    case Verdict::Warn:
        return {255, 241, 204};
    case Verdict::Fail:
        return {250, 218, 218};
    case Verdict::NotJudged:
        break;
    }
    return {238, 238, 238};
}

void drawVerdictMark(QPainter &painter, QPointF centre, Verdict verdict, qreal size, qreal point)
{
    const qreal r = size / 2;
    QPainterPath path;
    switch (verdict) {
    case Verdict::Warn:
        // A triangle of the same width looks smaller than the circle: a little larger.
        path.moveTo(centre.x(), centre.y() - r * 1.2);
        path.lineTo(centre.x() + r * 1.15, centre.y() + r * 0.85);
        path.lineTo(centre.x() - r * 1.15, centre.y() + r * 0.85);
        path.closeSubpath();
        break;
    case Verdict::Fail:
        // The side is 0.88 of the circle's diameter: at size 10 it is 8.8, an area of 77 against
        // the circle's 79, so the two look equally large.
        path.addRect(QRectF(centre.x() - r * 0.88, centre.y() - r * 0.88, r * 1.76, r * 1.76));
        break;
    case Verdict::Pass:
    case Verdict::NotJudged:
        path.addEllipse(centre, r, r);
        break;
    }
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * point));
    painter.setBrush(verdictFill(verdict));
    painter.drawPath(path);
    painter.restore();
}

void drawTargetMark(QPainter &painter, QPointF centre, qreal size, qreal point)
{
    const qreal r = size / 2;
    painter.save();
    painter.setPen(QPen(Qt::black, 0.9 * point));
    painter.setBrush(Qt::NoBrush);
    // The ring has little more than half the cross's reach, and without a brush the samples
    // beneath stay visible.
    painter.drawEllipse(centre, r * 0.55, r * 0.55);
    painter.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
    painter.restore();
}
