#pragma once

#include "chartpage.h"

#include <QImage>
#include <QString>

#include <vector>

class QChartView;
class QPainter;
class QPrinter;
class ReadingChart;

// The charts out of the window: as pictures and on paper.

// The chart as shown, at the view's size, but on white and in the look of
// paper: the window's teal is for the screen.
QImage chartImage(QChartView &view);

// Writes the chart as chartImage() shows it: SVG for a name ending in ".svg"
// (any case), PNG otherwise, the way every user's file is written (see
// SafeFileWriter). The system's reason when it fails, otherwise empty; inPlace,
// where given, tells whether an earlier file was being written in place.
QString writeChartImage(QChartView &view, const QString &fileName, bool *inPlace = nullptr);

// What a printed page says beside the chart.
struct ChartPageTexts {
    QString title;    // the list's name
    QString subtitle; // what the chart shows, and when it was printed
    std::vector<StatisticsRow> statistics;
    QString note; // under the statistics: how the hue's figures differ
    QString judgement;
};

// Prints the chart (black on white) with the texts on one page, or on two where
// the page is too small for both. False when the printer fails.
bool printChartPage(QPrinter &printer, ReadingChart &chart, const ChartPageTexts &texts);
