// Live logging end to end in the program's windows: the "Measure" key against the
// simulated meter fills List with the meter's measurements, List saves them, and
// "Open" reads the file back into FileList unchanged.
#include "listdialogs.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "reading.h"
#include "readinglists.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace std::chrono_literals;

namespace {

class Dialogs : public ListDialogs {
public:
    std::deque<QString> saveNames, openNames;
    QStringList problems;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        return take(saveNames);
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        return take(openNames);
    }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }

private:
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        QString name = queue.front();
        queue.pop_front();
        return name;
    }
};

} // namespace

class LoggingTest : public QObject {
    Q_OBJECT
private slots:
    void loggedRowsAreTheMetersMeasurementsAndSurviveAFile();
    void scrollsFromThe25thRow();
};

void LoggingTest::loggedRowsAreTheMetersMeasurementsAndSurviveAFile()
{
    SimulatedMeter meter;
    // Three measurements the meter takes on the next three 'G's.
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(1, 41230).value(2, -1500)
                               .value(4, 0, true).value(11, 255000).diffValid(true)
                               .value(14, -12).value(27, 9));
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(1, 7).rgbUnavailable(true));
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(3, 1234567).diffValid(true)
                               .rgbDiffUnavailable(true).value(24, 99999));
    VirtualClock clock(meter);
    Dialogs dialogs;
    PanelWindow panel(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    std::string error;
    QVERIFY(panel.load(&error));

    panel.pressKey(QStringLiteral("Measure"));
    for (int i = 0; i < 3; ++i)
        panel.line().pollOnce();
    panel.pressKey(QStringLiteral("Measure"));

    ReadingListWindow *list = panel.lists().list();
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(meter.measurementsTaken(), 4); // the start's and one after each row
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    for (int r = 1; r <= 3; ++r)
        QVERIFY(time.match(list->cellText(r, 0)).hasMatch());
    // Row 1: X, Y, L (negative zero), Rs and the difference values that are there.
    QCOMPARE(list->cellText(1, 1), QStringLiteral("41.23"));
    QCOMPARE(list->cellText(1, 2), QStringLiteral("-1.500"));
    QCOMPARE(list->cellText(1, 4), QStringLiteral("-0.000"));
    QCOMPARE(list->cellText(1, 11), QStringLiteral("255.0"));
    QCOMPARE(list->cellText(1, 14), QStringLiteral("-0.012"));
    QCOMPARE(list->cellText(1, 27), QStringLiteral("0.009"));
    // Row 2: no RGB and no differences.
    QCOMPARE(list->cellText(2, 1), QStringLiteral("0.007"));
    QCOMPARE(list->cellText(2, 11), QString());
    QCOMPARE(list->cellText(2, 14), QString());
    // Row 3: differences without the RGB ones.
    QCOMPARE(list->cellText(3, 3), QStringLiteral("1234"));
    QCOMPARE(list->cellText(3, 24), QStringLiteral("99.99"));
    QCOMPARE(list->cellText(3, 25), QString());
    // Each row keeps the reading it was made from: the exact values and the date
    // and time whose clock time the row shows.
    const Reading *third = list->model()->readings().find(3);
    QVERIFY(third && third->takenAt);
    QCOMPARE(QString::fromStdString(exactValueText(*third, 3)), QStringLiteral("1234.567"));
    QCOMPARE(QString::fromStdString(timeOfDayText(*third->takenAt)), list->cellText(3, 0));

    // Save, then open the file: the same cells come back under FileList's header.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.tnd"));
    dialogs.saveNames.push_back(path);
    list->toolbarKey(QStringLiteral("Save"))->trigger();
    QVERIFY(dialogs.problems.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.count("\r\n"), 4);
    QVERIFY(bytes.startsWith("Time\tX\tY\tZ\tL\ta\tb\tCab\thab\tx\ty\tRs\tGs\tBs\tDX\t"));
    for (const QByteArray &line : bytes.split('\n').mid(0, 4))
        QCOMPARE(line.count('\t'), 28);

    dialogs.openNames.push_back(path);
    panel.pressKey(QStringLiteral("Open"));
    ReadingListWindow *fileList = panel.lists().fileList();
    QVERIFY(fileList);
    QCOMPARE(fileList->windowTitle(), QStringLiteral("run.tnd"));
    QCOMPARE(fileList->rowCount(), list->rowCount());
    QCOMPARE(fileList->cellText(0, 0), QStringLiteral(" "));
    for (int r = 1; r < list->rowCount(); ++r)
        for (int c = 0; c < 28; ++c)
            QCOMPARE(fileList->cellText(r, c), list->cellText(r, c));
    QVERIFY(panel.line().pollRunning());
}

void LoggingTest::scrollsFromThe25thRow()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    Dialogs dialogs;
    PanelWindow panel(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    std::string error;
    QVERIFY(panel.load(&error));
    panel.show();
    panel.pressKey(QStringLiteral("Measure"));
    ReadingListWindow *list = panel.lists().list();
    const int first = list->firstVisibleRow();
    for (int i = 0; i < 24; ++i)
        panel.line().pollOnce();
    QCOMPARE(list->rowCount(), 25);
    QCOMPARE(list->firstVisibleRow(), first);
    panel.line().pollOnce();
    QCOMPARE(list->firstVisibleRow(), first + 1);
    panel.line().pollOnce();
    QCOMPARE(list->firstVisibleRow(), first + 2);
    QCOMPARE(panel.state().pollCount, 1);
}

QTEST_MAIN(LoggingTest)
#include "tst_logging.moc"
