// A run of Tintrix for the journal tests to kill: the main window with the live
// journal switched on as the program does it, live logging from the simulated
// meter in virtual time, through the same poll, List and journal.
//
// usage: journalchild ROWS [--keep-going] [--file PATH]
// Prints "JOURNAL <path>", then one line per row once it shows in List:
//   ROW <TAB> cells joined by '|' <TAB> date and time <TAB> exact values joined by ','
// After ROWS rows it writes List as a data file to PATH (what saving the rows of
// an uninterrupted run gives, without marking them saved), prints "READY" and
// waits to be killed; with --keep-going it logs on until it is killed.
#include "filetransfer.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "livejournal.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "session.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {

class Dialogs : public ListDialogs {
public:
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override { return {}; }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override { return {}; }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "problem: %s\n", qPrintable(text));
    }
    bool confirmDiscard(QWidget *, const QString &) override { return false; }
};

void printRow(const ReadingListWindow &list, int r)
{
    QStringList cells;
    for (int c = 0; c < list.columnCount(); ++c)
        cells << list.cellText(r, c);
    QString taken, values;
    if (const Reading *reading = list.model()->readings().find(r)) {
        if (reading->takenAt)
            taken = QString::fromStdString(isoDateTimeText(*reading->takenAt));
        QStringList exact;
        for (int i = 1; i <= value::kCount; ++i)
            exact << QString::fromStdString(exactValueText(*reading, i));
        values = exact.join(QLatin1Char(','));
    }
    std::printf("ROW\t%s\t%s\t%s\n", qPrintable(cells.join(QLatin1Char('|'))), qPrintable(taken),
                qPrintable(values));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintrix"));
    const QStringList args = app.arguments();
    const int rows = args.value(1).toInt();
    const bool keepGoing = args.contains(QStringLiteral("--keep-going"));
    const int fileAt = int(args.indexOf(QStringLiteral("--file")));
    const QString file = fileAt > 0 ? args.value(fileAt + 1) : QString();

    SimulatedMeter meter;
    meter.setLively(true);
    // The values' edges first: a negative zero, the largest magnitude, no RGB,
    // differences without the RGB ones.
    meter.queueMeasurement(sim::MeasurementBlockBuilder()
                               .value(1, 41230)
                               .value(2, -1500)
                               .value(4, 0, true)
                               .value(5, 8388607)
                               .value(11, 255000)
                               .diffValid(true)
                               .value(14, -12)
                               .value(27, 9));
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(1, 7).rgbUnavailable(true));
    meter.queueMeasurement(sim::MeasurementBlockBuilder()
                               .value(3, 1234567)
                               .diffValid(true)
                               .rgbDiffUnavailable(true)
                               .value(24, 99999));
    VirtualClock clock(meter);
    Dialogs dialogs;
    Session session(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    PanelWindow &panel = session.panel();
    session.lists().useJournal(journalFolder());
    std::string error;
    if (!session.load(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("JOURNAL\t%s\n", qPrintable(session.lists().journal()->path()));
    std::fflush(stdout);

    panel.pressKey(QStringLiteral("Measure"));
    ReadingListWindow *list = session.lists().list();
    int shown = 1;
    while (keepGoing || shown <= rows) {
        session.line().pollOnce();
        for (; shown < list->rowCount(); ++shown)
            printRow(*list, shown);
    }
    if (!file.isEmpty()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !writeDataFile(list->table(), out).isEmpty())
            return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
