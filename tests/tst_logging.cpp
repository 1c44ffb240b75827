// Live logging end to end in the program's windows: the "Measure" key against the
// simulated meter fills List with the meter's measurements, List saves them, and
// "Open" reads the file back into FileList unchanged. Each row is stamped with the
// moment its reading was triggered, however late it is listed.
#include "listdialogs.h"
#include "listwindows.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "session.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

using namespace std::chrono_literals;

namespace {

class Dialogs : public ListDialogs {
public:
    std::deque<QString> saveNames, openNames;
    QStringList problems;
    // Runs while a file dialog is open (the user taking their time), where set.
    std::function<void()> shown;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        whileShown();
        return take(saveNames);
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        whileShown();
        return take(openNames);
    }
    std::optional<ExportChoice> exportChoice; // Cancel when empty
    std::optional<ExportChoice> chooseExportFile(QWidget *, const QString &, CsvFormat) override
    {
        whileShown();
        return exportChoice;
    }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }

private:
    void whileShown()
    {
        if (shown)
            shown();
    }
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        QString name = queue.front();
        queue.pop_front();
        return name;
    }
};

// The simulated meter's line, noting when each 'G' went out, by the clock's
// calendar time; onG runs as a 'G' is written, before it is noted and before the
// meter has it.
struct MeasureWatch : BytePort {
    MeasureWatch(SimulatedMeter &m, VirtualClock &c) : meter(m), clock(c) {}
    bool open(std::string *error) override { return meter.open(error); }
    void write(const Bytes &bytes) override
    {
        if (std::find(bytes.begin(), bytes.end(), 'G') != bytes.end()) {
            if (onG)
                onG();
            sent.push_back({clock.now(), clock.wallTime()});
        }
        meter.write(bytes);
    }
    Bytes readAvailable() override { return meter.readAvailable(); }
    void clearInput() override { meter.clearInput(); }
    std::optional<std::size_t> available() override { return meter.available(); }
    bool isConnected() const override { return meter.isConnected(); }
    std::string name() const override { return meter.name(); }

    struct Sent {
        std::chrono::milliseconds at;
        std::chrono::system_clock::time_point wall;
    };
    SimulatedMeter &meter;
    VirtualClock &clock;
    std::vector<Sent> sent;
    std::function<void()> onG;
};

QDateTime localTime(std::chrono::system_clock::time_point t)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

ReadingTime readingTimeOf(const QDateTime &t)
{
    return {std::int16_t(t.date().year()),   std::uint8_t(t.date().month()),
            std::uint8_t(t.date().day()),    std::uint8_t(t.time().hour()),
            std::uint8_t(t.time().minute()), std::uint8_t(t.time().second())};
}

enum class HoldUp { SaveDialog, ExportDialog, OpenDialog, StoppedThenOpenDialog, Midnight, LostG };

} // namespace

Q_DECLARE_METATYPE(HoldUp)

class LoggingTest : public QObject {
    Q_OBJECT
private slots:
    void loggedRowsAreTheMetersMeasurementsAndSurviveAFile();
    void scrollsFromThe25thRow();
    void rowIsStampedWhenItsGWentOut_data();
    void rowIsStampedWhenItsGWentOut();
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
    Session session(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    PanelWindow &panel = session.panel();
    std::string error;
    QVERIFY(session.load(&error));

    panel.pressKey(QStringLiteral("Measure"));
    for (int i = 0; i < 3; ++i)
        session.line().pollOnce();
    panel.pressKey(QStringLiteral("Measure"));

    ReadingListWindow *list = session.lists().list();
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
    ReadingListWindow *fileList = session.lists().fileList();
    QVERIFY(fileList);
    QCOMPARE(fileList->windowTitle(), QStringLiteral("run.tnd"));
    QCOMPARE(fileList->rowCount(), list->rowCount());
    QCOMPARE(fileList->cellText(0, 0), QStringLiteral(" "));
    for (int r = 1; r < list->rowCount(); ++r)
        for (int c = 0; c < 28; ++c)
            QCOMPARE(fileList->cellText(r, c), list->cellText(r, c));
    QVERIFY(session.line().pollRunning());
}

void LoggingTest::scrollsFromThe25thRow()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    Dialogs dialogs;
    Session session(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    PanelWindow &panel = session.panel();
    std::string error;
    QVERIFY(session.load(&error));
    panel.show();
    panel.pressKey(QStringLiteral("Measure"));
    ReadingListWindow *list = session.lists().list();
    const int first = list->firstVisibleRow();
    for (int i = 0; i < 24; ++i)
        session.line().pollOnce();
    QCOMPARE(list->rowCount(), 25);
    QCOMPARE(list->firstVisibleRow(), first);
    session.line().pollOnce();
    QCOMPARE(list->firstVisibleRow(), first + 1);
    session.line().pollOnce();
    QCOMPARE(list->firstVisibleRow(), first + 2);
    QCOMPARE(session.state().pollCount, 1);
}

void LoggingTest::rowIsStampedWhenItsGWentOut_data()
{
    QTest::addColumn<HoldUp>("holdUp");
    QTest::newRow("Save dialog open 20 s after a 'G'") << HoldUp::SaveDialog;
    QTest::newRow("Export dialog open 20 s after a 'G'") << HoldUp::ExportDialog;
    QTest::newRow("Open dialog open 20 s after a 'G'") << HoldUp::OpenDialog;
    QTest::newRow("logging stopped after its 'G', then an Open dialog for 20 s")
        << HoldUp::StoppedThenOpenDialog;
    QTest::newRow("a 'G' before midnight, listed after it") << HoldUp::Midnight;
    QTest::newRow("a 'G' the silent meter never had, logging stopped and started again")
        << HoldUp::LostG;
}

void LoggingTest::rowIsStampedWhenItsGWentOut()
{
    // Whatever holds a row back between its 'G' and its listing (a file dialog
    // the user keeps open, the day's end, a meter fallen silent), the row is
    // stamped with the moment its reading was triggered: in the grid, and in the
    // date and time that files, exports and the journal take from its reading.
    QFETCH(HoldUp, holdUp);
    using namespace std::chrono;
    SimulatedMeter meter;
    // A reading of its own for each 'G': one that the meter never took shows.
    for (int i = 1; i <= 40; ++i)
        meter.queueMeasurement(sim::MeasurementBlockBuilder().value(1, 1000 * i));
    VirtualClock clock(meter);
    const QDate day(2024, 5, 1);
    const auto wallAt = [](const QDate &d, const QTime &t) {
        return system_clock::time_point(milliseconds(QDateTime(d, t).toMSecsSinceEpoch()));
    };
    clock.setWallTime(wallAt(day, QTime(9, 0, 0)));
    MeasureWatch port(meter, clock);
    Dialogs dialogs;
    Session session(port, clock, 1, QStringLiteral("COM1"), &dialogs);
    PanelWindow &panel = session.panel();
    std::string error;
    QVERIFY(session.load(&error));
    clock.advance(1s);

    struct Listed {
        milliseconds at;
        QString time;
        std::optional<ReadingTime> taken;
    };
    std::vector<Listed> listed;
    panel.pressKey(QStringLiteral("Measure"));
    ReadingListWindow *list = session.lists().list();
    QVERIFY(list);
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        const int r = list->rowCount() - 1;
        const Reading *reading = list->model()->readings().find(r);
        listed.push_back(
            {clock.now(), list->cellText(r, 0), reading ? reading->takenAt : std::nullopt});
    });

    // The fourth 'G' (the start's is the first) is the one held up.
    std::optional<std::size_t> heldG;
    dialogs.shown = [&] { delay(clock, 20s); };
    port.onG = [&] {
        if (port.sent.size() != 3)
            return;
        heldG = port.sent.size();
        const milliseconds soon = clock.now() + 100ms;
        switch (holdUp) {
        case HoldUp::SaveDialog:
            clock.at(soon, [&] { list->toolbarKey(QStringLiteral("Save"))->trigger(); });
            break;
        case HoldUp::ExportDialog:
            clock.at(soon, [&] { list->toolbarKey(QStringLiteral("Export"))->trigger(); });
            break;
        case HoldUp::OpenDialog:
            clock.at(soon, [&] { panel.pressKey(QStringLiteral("Open")); });
            break;
        case HoldUp::StoppedThenOpenDialog:
            clock.at(soon, [&] {
                panel.pressKey(QStringLiteral("Measure"));
                panel.pressKey(QStringLiteral("Open"));
            });
            break;
        case HoldUp::Midnight:
            // The day ends while the meter measures.
            clock.setWallTime(wallAt(day, QTime(23, 59, 59, 500)));
            break;
        case HoldUp::LostG:
            // Silent from now on: the meter never has this 'G'. Logging is stopped
            // while it is silent, and started again once it is back.
            meter.setSilent(true);
            clock.at(clock.now() + 10s, [&] { panel.pressKey(QStringLiteral("Measure")); });
            clock.at(clock.now() + 15s, [&] { meter.setSilent(false); });
            clock.at(clock.now() + 20s, [&] { panel.pressKey(QStringLiteral("Measure")); });
            break;
        }
    };
    clock.advance(holdUp == HoldUp::LostG ? 40s : 35s);
    if (session.state().measuring)
        panel.pressKey(QStringLiteral("Measure"));
    clock.advance(5s);

    QVERIFY(heldG && port.sent.size() > *heldG);
    QVERIFY2(listed.size() >= 4, qPrintable(QString::number(listed.size())));
    milliseconds longestWait{0};
    bool listedNextDay = false;
    for (const Listed &row : listed) {
        // The 'G' whose reading the row holds: the last one before the row.
        auto g = std::find_if(port.sent.rbegin(), port.sent.rend(),
                              [&](const MeasureWatch::Sent &s) { return s.at <= row.at; });
        QVERIFY(g != port.sent.rend());
        QVERIFY2(holdUp != HoldUp::LostG || g->at != port.sent[*heldG].at,
                 "a row for the reading the meter never took");
        const QDateTime sentAt = localTime(g->wall);
        QCOMPARE(row.time, sentAt.toString(QStringLiteral("hh:mm:ss")));
        QVERIFY(row.taken == readingTimeOf(sentAt));
        longestWait = std::max(longestWait, row.at - g->at);
        if (localTime(clock.wallTime() - (clock.now() - row.at)).date() > sentAt.date())
            listedNextDay = true;
    }
    switch (holdUp) {
    case HoldUp::Midnight: {
        QVERIFY(listedNextDay);
        // The export's date and time of the row listed after midnight: its 'G''s.
        QTemporaryDir dir;
        dialogs.shown = nullptr;
        dialogs.exportChoice = ExportChoice{dir.filePath(QStringLiteral("run.csv")), kCsvCommaPoint};
        list->toolbarKey(QStringLiteral("Export"))->trigger();
        QFile csv(dialogs.exportChoice->fileName);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        const QByteArray sentAt =
            localTime(port.sent[*heldG].wall).toString(Qt::ISODate).toLatin1();
        QVERIFY2(sentAt.startsWith("2024-05-01T23:59:59"), sentAt.constData());
        QVERIFY(lines.size() > qsizetype(*heldG) + 1);
        QVERIFY2(lines[qsizetype(*heldG) + 1].startsWith(sentAt), lines[qsizetype(*heldG) + 1].constData());
        break;
    }
    case HoldUp::LostG:
        break;
    default:
        QVERIFY(longestWait >= 20s);
    }
    QVERIFY(dialogs.problems.isEmpty());
}

QTEST_MAIN(LoggingTest)
#include "tst_logging.moc"
