#pragma once

#include "reportinput.h"
#include "toleranceregion.h"

#include <QRectF>

#include <vector>

class QPainter;

// The report's two charts, drawn with the painter's own lines and texts so that
// they stay vector drawings in a PDF. `point` is the device's pixels to a point.
// Each returns the frame of its plot, inside area.

// The a*, b* plane at the target's L*: the tolerance region (critical limits in
// solid lines, their warning levels dashed, informative rules dotted), the target,
// and each sample with its verdict's mark, at equal scale in a* and b*; a legend
// below.
QRectF drawPlaneChart(QPainter &painter, const QRectF &area, qreal point, const ReportInput &input,
                      const std::vector<RegionShape> &region);

// The run chart's quantity against the samples' order, each with its verdict's
// mark, and the limit and warning level of the rule of that quantity.
QRectF drawRunChart(QPainter &painter, const QRectF &area, qreal point, const ReportInput &input);
