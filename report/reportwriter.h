#pragma once

#include "reportinput.h"

#include <QRectF>
#include <QString>

class QPagedPaintDevice;

// The QC report as pages: a heading with the job, the standard, its rules and the
// overall verdict; the summary statistics; the a*, b* plane and the run chart; the
// table of samples, continued with its headings on further pages; "Page n of N"
// on every page.

// What became of a report. Places are in points from the top left corner of
// the page.
struct ReportOutcome {
    QString error; // why it could not be made; empty when it was
    int pages = 0;
    int chartsPage = 1;    // 2 where the standard's rules leave no room for them on page 1
    QRectF planePlot;      // the a*, b* plane's plot
    QRectF runPlot;        // the run chart's plot
    qreal tableBottom = 0; // below the table's last row, on the last page
};

// Paints the report on a paged device (a QPdfWriter, or a QPrinter the user has
// set up), whose page it sets to the input's paper, portrait.
ReportOutcome paintReport(QPagedPaintDevice &device, const ReportInput &input);

// Writes the report as a PDF file, which replaces fileName only once complete.
ReportOutcome writeReportPdf(const ReportInput &input, const QString &fileName);
