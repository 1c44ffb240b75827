#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

// Window positions and sizes are given in twips (1/1440 inch); on screen they
// become pixels at the screen's logical DPI.
int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);

class QWidget;

// The windows' background colour, and the teal of their pictures.
inline const QColor kTeal(0, 128, 128);

// Fills the widget's background with the colour (the windows' teal, the control
// panel's dark red).
void fillBackground(QWidget &widget, const QColor &colour);

// A font by family and size, falling back to the closest face the system has.
QFont designFont(const QString &family, qreal pointSize, bool bold);
