#pragma once

#include "reportinput.h"

#include <QColor>
#include <QFont>
#include <QPointF>

class QPainter;

// How the report looks. Sizes are given in points and drawn in the device's
// pixels, `point` of them to a point, so that fonts keep their size in points.

// The report's face (Liberation Sans, the metric stand-in for Arial; fontconfig
// picks another sans serif where it is missing) at a size in points.
QFont reportFont(qreal points, bool bold = false);

// The fill of a verdict's mark: green, amber, red, white. Printed in black and
// white they remain different greys, and the marks differ by shape anyway.
QColor verdictFill(Verdict verdict);
// The light tint behind the overall verdict.
QColor verdictTint(Verdict verdict);

// The mark of a verdict, size wide: a filled circle (pass), a filled triangle
// (warn), a filled square (fail), an open circle (not judged).
void drawVerdictMark(QPainter &painter, QPointF centre, Verdict verdict, qreal size, qreal point);

// The target's mark: a cross in a circle.
void drawTargetMark(QPainter &painter, QPointF centre, qreal size, qreal point);
