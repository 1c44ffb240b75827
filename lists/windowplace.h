#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window whose frame is `size` goes beside a window framed by `other`:
// to its right with top edges level where the screen has room, otherwise below
// it, and never off the screen. The top-left of its frame.
QPoint besideFrame(const QRect &other, const QSize &size, const QRect &screen);

// Places a window that belongs to `other` and is not yet shown beside it, on
// its screen (besideFrame).
void placeBeside(QWidget &window, const QWidget &other);
