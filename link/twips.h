#pragma once

#include <QFont>
#include <QRect>
#include <QString>

// Window positions and sizes are designed in twips (1/1440 inch); on screen they
// become pixels at the screen's logical DPI.
int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);

// A font by family and size, falling back to the closest face the system has.
QFont designFont(const QString &family, qreal pointSize, bool bold);
