// Two user actions that overlap in time, in virtual time with the whole main
// window and its commands installed: an exchange runs (a download, a settings
// read, logging's start, a key command, the dump, a display poll tick, a logging
// tick) and the user presses a key, opens, prints, saves or closes a window in
// the middle of it. Timer1 runs on the virtual clock, so a poll restarted under
// an exchange would run and spoil its reply.
#include "controlpanel.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "session.h"
#include "settingscommand.h"
#include "settingsexchange.h"
#include "settingswindow.h"
#include "simulatedmeter.h"
#include "valueformat.h"
#include "virtualclock.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

constexpr int kRecords = 60;

// Records that differ from each other, so that a record spoilt by other traffic shows.
Bytes recordNumber(int i)
{
    sim::MeasurementBlockBuilder b;
    for (int v = 1; v <= 27; ++v)
        b.value(v, 1000 * i + v, v % 5 == 0);
    return b.diffValid(true);
}

QStringList expectedRows()
{
    QStringList rows;
    for (int i = 1; i <= kRecords; ++i)
        rows << QString::fromStdString(measurementRow(std::to_string(i), recordNumber(i)));
    return rows;
}

// Dialogs that answer as the test sets them: at once, or after `shown` has run
// (the user taking their time: it lets time pass, as a modal window does).
struct Dialogs : ListDialogs {
    std::optional<QString> openName; // Cancel when empty
    std::optional<QString> saveName;
    QString pdf;
    QStringList problems;
    std::function<void()> shown;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        if (shown)
            shown();
        return saveName;
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        if (shown)
            shown();
        return openName;
    }
    bool setUpPrinter(QWidget *, QPrinter &printer) override
    {
        if (shown)
            shown();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    std::function<void()> asked; // the question about unsaved rows
    QStringList questions;
    bool discard = true;
    bool confirmDiscard(QWidget *, const QString &text) override
    {
        questions << text;
        if (asked)
            asked();
        return discard;
    }
};

enum class Exchange { Download, SettingsRead, LoggingStart, KeyT, Measurement, Dump, PollTick,
                      LoggingTick };
enum class Action { Measure, OpenCancelled, OpenFile, Cal, Memory, KeyT, KeyR, KeyC, Measurement,
                    Dump, Command, Print, SaveDataList, CloseDataList, CloseControlPanel,
                    ClosePanel };
// Where a display poll tick is when a key is pressed.
enum class PollPhase { Mirroring, KeepAlive, NoCom, LoggingPause };

// The program as main() builds it, in virtual time.
struct Program {
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Dialogs dialogs;
    QStringList messages;
    Session session{meter,
                    clock,
                    3,
                    QStringLiteral("COM3"),
                    &dialogs,
                    [this](QMessageBox::Icon, const QString &text, const QString &) {
                        messages << text; }};
    PanelWindow &panel = session.panel();
    SettingsCommand *settings = nullptr;
    ControlPanel *control = nullptr;
    MemoryCommand *memory = nullptr;
    QTemporaryDir dir;

    Program()
    {
        std::vector<Bytes> records;
        for (int i = 1; i <= kRecords; ++i)
            records.push_back(recordNumber(i));
        meter.setRecords(records);
        session.setMessageBox([this](const QString &text, const QString &) { messages << text; });
        settings = &session.settings();
        control = &session.controlPanel();
        memory = &session.memory();
        std::string error;
        session.load(&error);
        panel.show();
        dialogs.pdf = dir.filePath(QStringLiteral("list.pdf"));
        // A data file to open and print.
        QFile file(dir.filePath(QStringLiteral("two.tnd")));
        file.open(QIODevice::WriteOnly);
        file.write("Time\tX\t\r\n10:00:00\t1.000\t\r\n10:00:03\t2.000\t\r\n");
    }

    // Command letters the meter took, without the poll's keep-alives.
    QByteArray letters() const
    {
        QByteArray out;
        for (char c : meter.commandsTaken())
            if (c != 'M')
                out += c;
        return out;
    }
    ControlPanelWindow *controlWindow()
    {
        if (!control->window())
            control->show();
        return control->window();
    }
    void click(QWidget *key)
    {
        QTest::mousePress(key, Qt::LeftButton);
        QTest::mouseRelease(key, Qt::LeftButton, {}, key->rect().center());
    }
    void pressPanelKey(PanelKey key) { click(controlWindow()->key(key)); }
    void openFile()
    {
        dialogs.openName = dir.filePath(QStringLiteral("two.tnd"));
        panel.pressKey(QStringLiteral("Open"));
    }
    // The setting number, targets and tolerances as the Settings window shows
    // them, and as the meter holds them.
    QStringList settingsShown()
    {
        QStringList texts;
        if (const SettingsWindow *w = settings->window()) {
            texts << w->numberText();
            for (int i = 0; i < 6; ++i)
                texts << w->targetText(i);
            for (int i = 0; i < 7; ++i)
                texts << w->toleranceText(i);
        }
        return texts;
    }
    QStringList settingsHeld()
    {
        MeterSettings held;
        decodeTargetFrame(sim::targetFrame(meter.settings()), held);
        decodeToleranceFrame(sim::toleranceFrame(meter.settings()), held);
        QStringList texts{QString::number(held.settingNumber)};
        for (const std::string &t : held.targets)
            texts << QString::fromStdString(t);
        for (const std::string &t : held.tolerances)
            texts << QString::fromStdString(t);
        return texts;
    }
    QStringList dataRows()
    {
        QStringList rows;
        const ReadingListWindow *w = session.lists().dataList();
        for (int r = 1; w && r < w->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 28; ++c)
                cells << w->cellText(r, c);
            rows << cells.join('\t');
        }
        return rows;
    }
    QString comLabel() const { return panel.findChild<QLabel *>("LblCOM")->text(); }

    void start(Exchange exchange)
    {
        switch (exchange) {
        case Exchange::Download: panel.pressKey(QStringLiteral("Memory")); break;
        case Exchange::SettingsRead: panel.pressKey(QStringLiteral("Cal")); break;
        case Exchange::LoggingStart: panel.pressKey(QStringLiteral("Measure")); break;
        case Exchange::KeyT: pressPanelKey(PanelKey::T); break;
        case Exchange::Measurement: pressPanelKey(PanelKey::Measurement); break;
        case Exchange::Dump: controlWindow()->dumpButton()->click(); break;
        case Exchange::PollTick:
        case Exchange::LoggingTick: clock.advance(4s); break;
        }
    }

    void act(Action action)
    {
        switch (action) {
        case Action::Measure: panel.pressKey(QStringLiteral("Measure")); break;
        case Action::OpenCancelled:
            dialogs.openName.reset();
            panel.pressKey(QStringLiteral("Open"));
            break;
        case Action::OpenFile: openFile(); break;
        case Action::Cal: panel.pressKey(QStringLiteral("Cal")); break;
        case Action::Memory: panel.pressKey(QStringLiteral("Memory")); break;
        case Action::KeyT: pressPanelKey(PanelKey::T); break;
        case Action::KeyR: pressPanelKey(PanelKey::R); break;
        case Action::KeyC: pressPanelKey(PanelKey::C); break;
        case Action::Measurement: pressPanelKey(PanelKey::Measurement); break;
        case Action::Dump: controlWindow()->dumpButton()->click(); break;
        case Action::Command:
            panel.findChild<QLineEdit *>("TxtCmd")->setText(QStringLiteral("J"));
            panel.findChild<QPushButton *>("CmdCOM")->click();
            break;
        case Action::Print:
            session.lists().fileList()->toolbarKey(QStringLiteral("Print"))->trigger();
            break;
        case Action::SaveDataList:
            dialogs.saveName = dir.filePath(QStringLiteral("data.tnd"));
            if (ReadingListWindow *w = session.lists().dataList())
                w->toolbarKey(QStringLiteral("Save"))->trigger();
            break;
        case Action::CloseDataList:
            if (ReadingListWindow *w = session.lists().dataList())
                w->close();
            break;
        case Action::CloseControlPanel: controlWindow()->close(); break;
        case Action::ClosePanel: panel.close(); break;
        }
    }

    // The action at `at`, or as soon after it as something holds the line (at once
    // for an exchange, in the middle of a tick for the display poll); `holder`
    // tells what held it then.
    void actWhileLineHeld(milliseconds at, Action action,
                          std::optional<MeterLine::Use> *holder = nullptr)
    {
        clock.at(at, [this, action, holder] {
            const auto now = session.line().holder();
            if (holder)
                *holder = now;
            if (!now)
                actWhileLineHeld(clock.now() + 1ms, action, holder);
            else
                act(action);
        });
    }
};

QString busy(MeterLine::Use use)
{
    return QString::fromStdString(MeterLine::busyText(use));
}

} // namespace

Q_DECLARE_METATYPE(Exchange)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(PollPhase)

class OverlapTest : public QObject {
    Q_OBJECT
private slots:
    void actionDuringExchange_data();
    void actionDuringExchange();
    void commandWhileWaitingForASilentMeter();
    void loggingRowsOnlyForReadingsTaken();
    void pausesNestInAnyOrder();
    void windowClosedDuringItsOwnWait();
    void dialogWaitsForTheExchange_data();
    void dialogWaitsForTheExchange();
    void commandPressedJustBeforeADialogGoesFirst_data();
    void commandPressedJustBeforeADialogGoesFirst();
    void pollGivesWayAtOnce_data();
    void pollGivesWayAtOnce();
    void closeQuestionWaitsForTheExchange_data();
    void closeQuestionWaitsForTheExchange();
    void closeQuestionsAfterADownloadComeInTurn();
};

void OverlapTest::actionDuringExchange_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("atMs"); // after the exchange starts
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<QStringList>("messages");

    using E = Exchange;
    using A = Action;
    using U = MeterLine::Use;
    const QStringList none;
    const QString silent = QStringLiteral("The meter does not answer.");
    const QString recording = QStringLiteral("Aready in recording mode, close it and try again !");

    // A download of 60 records takes 2.7 s on the line.
    for (int at : {100, 600, 2000}) {
        QTest::addRow("download, Measure at %d ms", at)
            << E::Download << A::Measure << at << QByteArray("AN") << QStringList{busy(U::Memory)};
        QTest::addRow("download, Cal at %d ms", at)
            << E::Download << A::Cal << at << QByteArray("AN") << QStringList{busy(U::Memory)};
        QTest::addRow("download, Open cancelled at %d ms", at)
            << E::Download << A::OpenCancelled << at << QByteArray("AN") << none;
    }
    QTest::newRow("download, Memory again") << E::Download << A::Memory << 600 << QByteArray("AN")
                                            << QStringList{busy(U::Memory)};
    QTest::newRow("download, T (MeterBusy: quietly)")
        << E::Download << A::KeyT << 600 << QByteArray("AN") << none;
    QTest::newRow("download, C") << E::Download << A::KeyC << 600 << QByteArray("AN")
                                 << QStringList{busy(U::Memory)};
    QTest::newRow("download, Measurement") << E::Download << A::Measurement << 600
                                           << QByteArray("AN") << QStringList{busy(U::Memory)};
    QTest::newRow("download, dump") << E::Download << A::Dump << 600 << QByteArray("AN")
                                    << QStringList{busy(U::Memory)};
    QTest::newRow("download, command sender") << E::Download << A::Command << 600
                                              << QByteArray("AN") << QStringList{busy(U::Memory)};
    QTest::newRow("download, Open a file") << E::Download << A::OpenFile << 600
                                           << QByteArray("AN") << none;
    QTest::newRow("download, Print") << E::Download << A::Print << 600 << QByteArray("AN") << none;
    QTest::newRow("download, Save DataList") << E::Download << A::SaveDataList << 600
                                             << QByteArray("AN") << QStringList{recording};
    QTest::newRow("download, DataList closed") << E::Download << A::CloseDataList << 600
                                               << QByteArray("AN") << none;

    // A settings read takes about 0.45 s.
    for (int at : {100, 300}) {
        QTest::addRow("settings read, Memory at %d ms", at)
            << E::SettingsRead << A::Memory << at << QByteArray("AEAF")
            << QStringList{busy(U::Settings)};
        QTest::addRow("settings read, Measure at %d ms", at)
            << E::SettingsRead << A::Measure << at << QByteArray("AEAF")
            << QStringList{busy(U::Settings)};
        QTest::addRow("settings read, Open cancelled at %d ms", at)
            << E::SettingsRead << A::OpenCancelled << at << QByteArray("AEAF") << none;
        QTest::addRow("settings read, Print at %d ms", at)
            << E::SettingsRead << A::Print << at << QByteArray("AEAF") << none;
    }
    QTest::newRow("settings read, Cal again") << E::SettingsRead << A::Cal << 100
                                              << QByteArray("AEAF")
                                              << QStringList{busy(U::Settings)};

    // Logging's start: a handshake, 'G', 2.5 s. Measuring is set at once, so the
    // commands that refuse while logging do so quietly.
    QTest::newRow("logging start, Cal") << E::LoggingStart << A::Cal << 1000 << QByteArray("AG")
                                        << none;
    QTest::newRow("logging start, Memory") << E::LoggingStart << A::Memory << 1000
                                           << QByteArray("AG") << none;
    QTest::newRow("logging start, dump") << E::LoggingStart << A::Dump << 1000
                                         << QByteArray("AG") << QStringList{busy(U::Measure)};
    QTest::newRow("logging start, Measure stops it")
        << E::LoggingStart << A::Measure << 1000 << QByteArray("AG") << none;

    // The control panel's keys.
    QTest::newRow("T, C") << E::KeyT << A::KeyC << 100 << QByteArray("AH")
                          << QStringList{busy(U::Key)};
    QTest::newRow("Measurement, R (MeterBusy: quietly)")
        << E::Measurement << A::KeyR << 1000 << QByteArray("AG") << none;
    QTest::newRow("Measurement, Memory") << E::Measurement << A::Memory << 1000
                                         << QByteArray("AG") << QStringList{busy(U::Measurement)};
    QTest::newRow("Measurement, control panel closed")
        << E::Measurement << A::CloseControlPanel << 1000 << QByteArray("AG") << none;
    QTest::newRow("dump, Cal") << E::Dump << A::Cal << 100 << QByteArray("AB")
                               << QStringList{busy(U::Dump)};

    // A display poll tick holds the line: the command waits for the tick to give
    // way and then runs, with nothing to refuse.
    QTest::newRow("poll tick, Cal") << E::PollTick << A::Cal << 1010 << QByteArray("AEAF") << none;
    QTest::newRow("poll tick, Memory") << E::PollTick << A::Memory << 1010 << QByteArray("AN")
                                       << none;
    QTest::newRow("poll tick, Measure") << E::PollTick << A::Measure << 1010 << QByteArray("AG")
                                        << none;
    QTest::newRow("poll tick, T") << E::PollTick << A::KeyT << 1010 << QByteArray("AH") << none;
    QTest::newRow("poll tick, command sender") << E::PollTick << A::Command << 1010
                                               << QByteArray() << none;
    QTest::newRow("poll tick, Open cancelled") << E::PollTick << A::OpenCancelled << 1010
                                               << QByteArray() << none;

    // A logging tick (handshake, 'G', 2.5 s): logging refuses these quietly.
    QTest::newRow("logging tick, Cal") << E::LoggingTick << A::Cal << 1000 << QByteArray() << none;
    QTest::newRow("logging tick, C") << E::LoggingTick << A::KeyC << 1000 << QByteArray() << none;
    QTest::newRow("logging tick, Open a file") << E::LoggingTick << A::OpenFile << 1000
                                               << QByteArray() << none;
    Q_UNUSED(silent);
}

void OverlapTest::actionDuringExchange()
{
    QFETCH(Exchange, exchange);
    QFETCH(Action, action);
    QFETCH(int, atMs);
    QFETCH(QByteArray, letters);
    QFETCH(QStringList, messages);

    Program p;
    // The meter is heard and mirrored for a while first.
    p.clock.advance(1s);
    if (action == Action::Print)
        p.openFile();
    if (exchange == Exchange::KeyT || exchange == Exchange::Measurement ||
        exchange == Exchange::Dump || action == Action::KeyT || action == Action::KeyR ||
        action == Action::KeyC || action == Action::Measurement || action == Action::Dump ||
        action == Action::CloseControlPanel)
        p.controlWindow();
    QByteArray before;
    if (exchange == Exchange::LoggingTick) {
        p.panel.pressKey(QStringLiteral("Measure"));
        before = p.letters();
        QCOMPARE(before, QByteArray("AG"));
    }
    const QByteArray earlier = p.letters();

    const milliseconds at = p.clock.now() + milliseconds(atMs);
    std::optional<MeterLine::Use> holderAtAction;
    bool pollRanUnderneath = false;
    p.actWhileLineHeld(at, action, &holderAtAction);
    // Timer1 must stay stopped under an exchange from its start to its end.
    for (milliseconds t = at; t < at + 3s; t += 50ms)
        p.clock.at(t, [&] {
            const auto holder = p.session.line().holder();
            if (holder && *holder != MeterLine::Use::Poll && p.session.line().pollRunning())
                pollRanUnderneath = true;
        });
    p.start(exchange);
    // Everything that was started runs to its end, and the display poll goes on.
    p.clock.advance(6s);
    if (p.session.state().measuring)
        p.panel.pressKey(QStringLiteral("Measure"));
    p.clock.advance(3s);

    QVERIFY(holderAtAction.has_value());
    if (exchange == Exchange::PollTick)
        QCOMPARE(*holderAtAction, MeterLine::Use::Poll);
    QVERIFY(!pollRanUnderneath);

    // The line: the exchange's letters first and whole, then those of a command
    // that waited for a poll tick; nothing of a refused command. Logging's own
    // ticks add "AG" each.
    QByteArray taken = p.letters().mid(earlier.size());
    if (exchange == Exchange::LoggingTick || exchange == Exchange::LoggingStart ||
        (exchange == Exchange::PollTick && action == Action::Measure)) {
        // Only "AG" pairs: one per logging tick, nothing else.
        QVERIFY2(!taken.isEmpty() || exchange == Exchange::LoggingTick, taken.constData());
        for (int i = 0; i + 1 < taken.size(); i += 2)
            QCOMPARE(taken.mid(i, 2), QByteArray("AG"));
        QVERIFY(taken.size() % 2 == 0);
    } else {
        QCOMPARE(taken, letters);
    }
    QCOMPARE(p.messages, messages);
    // The command sender's byte goes out without a handshake (the meter ignores
    // it), unless refused.
    if (action == Action::Command)
        QCOMPARE(std::count(p.meter.written().begin(), p.meter.written().end(), 'J'),
                 messages.isEmpty() ? 1 : 0);

    // What the exchange was for came out whole.
    if (exchange == Exchange::Download || action == Action::Memory) {
        if (letters.contains('N')) {
            QCOMPARE(p.dataRows(), expectedRows());
            QVERIFY(p.session.lists().dataList()->isVisible());
        } else {
            QVERIFY(!p.session.lists().dataList());
        }
    }
    if (exchange == Exchange::SettingsRead || action == Action::Cal) {
        QCOMPARE(bool(p.settings->window()), letters.contains('E'));
        if (letters.contains('E'))
            QCOMPARE(p.settings->window()->numberText(),
                     QString::number(p.meter.settings().settingNumber));
    }
    if (action == Action::OpenFile || action == Action::Print) {
        QVERIFY(p.session.lists().fileList());
        QCOMPARE(p.session.lists().fileList()->rowCount(), 3);
    }
    if (action == Action::Print)
        QVERIFY(QFileInfo(p.dialogs.pdf).size() > 0);
    QVERIFY(p.dialogs.problems.isEmpty());

    // Afterwards: nothing holds the line, the poll runs and the meter is heard.
    QVERIFY(!p.session.line().holder());
    QVERIFY(!p.session.state().meterBusy);
    QVERIFY(p.session.line().pollRunning());
    QCOMPARE(p.comLabel(), QStringLiteral("COM3"));
}

void OverlapTest::commandWhileWaitingForASilentMeter()
{
    // "No COM" shows and the poll waits for the meter inside its tick: a command
    // still gets the line, and tells that the meter does not answer. (The tick
    // waits as long as the meter is silent, so every step is scheduled.)
    Program p;
    bool waitingInTick = false;
    QString labelBefore;
    p.clock.at(1s, [&] { p.meter.setSilent(true); });
    p.clock.at(13s, [&] {
        labelBefore = p.comLabel();
        waitingInTick = p.session.line().holder() == MeterLine::Use::Poll;
        p.panel.pressKey(QStringLiteral("Cal"));
    });
    p.clock.at(25s, [&] { p.meter.setSilent(false); });
    p.clock.advance(30s);
    QCOMPARE(labelBefore, QStringLiteral("No COM"));
    QVERIFY(waitingInTick);
    QCOMPARE(p.messages, QStringList{QStringLiteral("The meter does not answer.")});
    // 5 s of handshake attempts, and no 'E'.
    const Bytes &written = p.meter.written();
    QCOMPARE(std::count(written.begin(), written.end(), 'A'), 25);
    QCOMPARE(std::count(written.begin(), written.end(), 'E'), 0);
    QVERIFY(p.session.line().pollRunning());
    QCOMPARE(p.comLabel(), QStringLiteral("COM3"));
}

void OverlapTest::loggingRowsOnlyForReadingsTaken()
{
    // A meter that shows its display but stops answering the handshake: no 'G'
    // goes out, so no row is logged; logging stays on and goes on by itself when
    // the meter answers again, without a message per tick.
    Program p;
    p.clock.advance(1s);
    p.panel.pressKey(QStringLiteral("Measure"));
    p.clock.advance(6s);
    ReadingListWindow *list = p.session.lists().list();
    const int rowsBefore = list->rowCount();
    QVERIFY(rowsBefore >= 3);
    const int gBefore = p.meter.measurementsTaken();

    for (int i = 0; i < 200; ++i)
        p.meter.reply('A', Bytes{0x02, 0xFF, 0x00, 0xFF, 0x04});
    p.clock.advance(30s);
    QCOMPARE(p.meter.measurementsTaken(), gBefore);
    // The frame that showed when the last good 'G' had settled may make one row.
    QVERIFY(list->rowCount() <= rowsBefore + 1);
    const int rowsDuring = list->rowCount();
    QVERIFY(p.session.state().measuring);
    QVERIFY(p.messages.isEmpty());

    // Good replies again once the scripted bad ones are used up: one row for each
    // 'G' (the last one's reading is still to come when logging stops).
    while (p.meter.measurementsTaken() == gBefore && p.clock.now() < 300s)
        p.clock.advance(1s);
    p.clock.advance(10s);
    p.panel.pressKey(QStringLiteral("Measure"));
    p.clock.advance(3s);
    const int taken = p.meter.measurementsTaken() - gBefore;
    const int added = list->rowCount() - rowsDuring;
    QVERIFY(taken >= 3);
    QVERIFY2(added == taken || added == taken - 1,
             qPrintable(QStringLiteral("%1 rows for %2 readings").arg(added).arg(taken)));
    QVERIFY(p.messages.isEmpty());
}

void OverlapTest::pausesNestInAnyOrder()
{
    // Two pauses ended in either order, under an exchange or not: the poll runs
    // again only when nothing holds or pauses it.
    Program p;
    MeterLine &line = p.session.line();
    for (bool firstEndsFirst : {true, false}) {
        for (bool underExchange : {false, true}) {
            MeterLine::Lease lease;
            if (underExchange)
                lease = line.take(MeterLine::Use::Memory, MeterLine::Busy::Mark);
            MeterLine::Pause a = line.pausePoll();
            MeterLine::Pause b = line.pausePoll();
            QVERIFY(!line.pollRunning());
            (firstEndsFirst ? a : b).release();
            QVERIFY(!line.pollRunning());
            (firstEndsFirst ? b : a).release();
            QCOMPARE(line.pollRunning(), !underExchange);
            lease.release();
            QVERIFY(line.pollRunning());
            QVERIFY(!p.session.state().meterBusy);
        }
    }
}

void OverlapTest::windowClosedDuringItsOwnWait()
{
    // The control panel closed while its Measurement key waits out its pause: the
    // handler finishes on the hidden window, which goes only afterwards.
    Program p;
    p.clock.advance(1s);
    QPointer<ControlPanelWindow> window = p.controlWindow();
    bool aliveAfterClose = false;
    p.clock.at(p.clock.now() + 1s, [&] {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClose = !window.isNull();
    });
    p.pressPanelKey(PanelKey::Measurement);
    QVERIFY(aliveAfterClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QVERIFY(!p.control->window());
    QCOMPARE(p.letters(), QByteArray("AG"));
    QVERIFY(p.session.line().pollRunning());
}

void OverlapTest::dialogWaitsForTheExchange_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("letters");

    using E = Exchange;
    using A = Action;
    QTest::newRow("settings read, Open a file")
        << E::SettingsRead << A::OpenFile << QByteArray("AEAF");
    QTest::newRow("settings read, Print") << E::SettingsRead << A::Print << QByteArray("AEAF");
    QTest::newRow("download, Open a file") << E::Download << A::OpenFile << QByteArray("AN");
    QTest::newRow("download, Print") << E::Download << A::Print << QByteArray("AN");
    QTest::newRow("poll tick, Open a file") << E::PollTick << A::OpenFile << QByteArray();
}

void OverlapTest::dialogWaitsForTheExchange()
{
    // A modal window runs an event loop of its own, for as long as the user takes.
    // Opened in the middle of an exchange, it would keep the exchange's wait from
    // ending: the exchange would then read what the meter sent meanwhile. It opens
    // once the exchange has ended (a poll tick loses nothing beneath it).
    QFETCH(Exchange, exchange);
    QFETCH(Action, action);
    QFETCH(QByteArray, letters);

    Program p;
    p.clock.advance(1s);
    if (action == Action::Print)
        p.openFile();
    const QByteArray earlier = p.letters();
    std::vector<std::optional<MeterLine::Use>> holdersAtDialog;
    p.dialogs.shown = [&] {
        holdersAtDialog.push_back(p.session.line().holder());
        delay(p.clock, 3s);
    };
    p.actWhileLineHeld(p.clock.now() + 100ms, action);
    p.start(exchange);
    p.clock.advance(8s);

    QCOMPARE(holdersAtDialog.size(), std::size_t(1));
    const auto holder = holdersAtDialog.front();
    QVERIFY(!holder || *holder == MeterLine::Use::Poll);
    QCOMPARE(p.letters().mid(earlier.size()), letters);
    QVERIFY(p.messages.isEmpty());
    QVERIFY(p.dialogs.problems.isEmpty());
    // What the exchange was for came out whole: every setting, every record.
    if (exchange == Exchange::SettingsRead)
        QCOMPARE(p.settingsShown(), p.settingsHeld());
    if (exchange == Exchange::Download)
        QCOMPARE(p.dataRows(), expectedRows());
    QVERIFY(p.session.lists().fileList());
    QCOMPARE(p.session.lists().fileList()->rowCount(), 3);
    if (action == Action::Print)
        QVERIFY(QFileInfo(p.dialogs.pdf).size() > 0);
    QVERIFY(!p.session.line().holder());
    QVERIFY(p.session.line().pollRunning());
}

void OverlapTest::commandPressedJustBeforeADialogGoesFirst_data()
{
    QTest::addColumn<Action>("command");
    QTest::addColumn<int>("gapMs"); // from the command to Open; 0: in the same turn
    QTest::addColumn<QByteArray>("letters");

    for (int gap : {0, 1}) {
        QTest::addRow("Memory, Open %d ms later", gap) << Action::Memory << gap << QByteArray("AN");
        QTest::addRow("Cal, Open %d ms later", gap) << Action::Cal << gap << QByteArray("AEAF");
    }
}

void OverlapTest::commandPressedJustBeforeADialogGoesFirst()
{
    // A command pressed while a poll tick holds the line waits for the tick to
    // give way; Open pressed right after it finds the command waiting, and its
    // dialog opens once the command's exchange has ended, as it would had the
    // exchange already begun.
    QFETCH(Action, command);
    QFETCH(int, gapMs);
    QFETCH(QByteArray, letters);

    Program p;
    p.clock.advance(1s);
    const QByteArray earlier = p.letters();
    std::vector<std::optional<MeterLine::Use>> holdersAtDialog;
    QByteArray lettersAtDialog;
    p.dialogs.shown = [&] {
        holdersAtDialog.push_back(p.session.line().holder());
        lettersAtDialog = p.letters().mid(earlier.size());
        delay(p.clock, 3s);
    };
    // The command once a poll tick holds the line; Open right after it, in the
    // same turn of the event loop or 1 ms later.
    std::optional<MeterLine::Use> holderAtCommand;
    std::function<void()> press = [&] {
        holderAtCommand = p.session.line().holder();
        if (!holderAtCommand) {
            p.clock.at(p.clock.now() + 1ms, press);
            return;
        }
        p.act(command);
        if (gapMs == 0)
            p.openFile();
        else
            p.clock.at(p.clock.now() + milliseconds(gapMs), [&] { p.openFile(); });
    };
    p.clock.at(p.clock.now() + 100ms, press);
    p.clock.advance(8s);

    QCOMPARE(holderAtCommand, MeterLine::Use::Poll);
    QCOMPARE(holdersAtDialog.size(), std::size_t(1));
    const auto holder = holdersAtDialog.front();
    QVERIFY(!holder || *holder == MeterLine::Use::Poll);
    QCOMPARE(lettersAtDialog, letters);
    QCOMPARE(p.letters().mid(earlier.size()), letters);
    if (command == Action::Memory)
        QCOMPARE(p.dataRows(), expectedRows());
    else
        QCOMPARE(p.settingsShown(), p.settingsHeld());
    QVERIFY(p.messages.isEmpty());
    QVERIFY(p.dialogs.problems.isEmpty());
    QVERIFY(p.session.lists().fileList());
    QCOMPARE(p.session.lists().fileList()->rowCount(), 3);
    QVERIFY(!p.session.line().holder());
    QVERIFY(p.session.line().pollRunning());
}

void OverlapTest::pollGivesWayAtOnce_data()
{
    QTest::addColumn<PollPhase>("phase");
    QTest::addColumn<int>("atMs");

    // Timer1 ticks every 150 ms; a tick sleeps on the meter's beat until its
    // frame is in, or waits for the bytes, most of the time.
    for (int at = 0; at < 150; at += 10)
        QTest::addRow("mirroring, %d ms into a period", at) << PollPhase::Mirroring << at;
    QTest::newRow("right after the keep-alive") << PollPhase::KeepAlive << 0;
    QTest::newRow("while \"No COM\" shows") << PollPhase::NoCom << 0;
    QTest::newRow("in logging's pause after its 'G'") << PollPhase::LoggingPause << 100;
}

void OverlapTest::pollGivesWayAtOnce()
{
    // A command pressed while a poll tick holds the line ends the tick's wait at
    // once: its first letter follows the key within the same millisecond of
    // virtual time, wherever the tick was waiting. Only logging's handshake, 'G'
    // and pause run to their end first.
    QFETCH(PollPhase, phase);
    QFETCH(int, atMs);

    Program p;
    p.clock.advance(1s);
    if (phase == PollPhase::LoggingPause)
        p.panel.pressKey(QStringLiteral("Measure"));
    if (phase == PollPhase::NoCom)
        p.meter.setSilent(true);

    std::optional<milliseconds> pressedAt, firstAt, lastGAt;
    std::optional<MeterLine::Use> holderAtPress;
    std::size_t writtenAtPress = 0;
    std::uint8_t first = 0;
    const auto press = [&] {
        holderAtPress = p.session.line().holder();
        pressedAt = p.clock.now();
        writtenAtPress = p.meter.written().size();
        if (phase == PollPhase::LoggingPause)
            p.act(Action::Command); // Memory waits quietly while logging
        else
            p.panel.pressKey(QStringLiteral("Memory"));
    };
    // The first byte written after the key, and when, to the millisecond; and when
    // the last 'G' before it went out.
    std::size_t gsSeen =
        std::size_t(std::count(p.meter.written().begin(), p.meter.written().end(), 'G'));
    std::function<void()> watch = [&] {
        const Bytes &written = p.meter.written();
        if (pressedAt && written.size() > writtenAtPress && !firstAt) {
            firstAt = p.clock.now();
            first = written[writtenAtPress];
        }
        const auto gs = std::size_t(std::count(written.begin(), written.end(), 'G'));
        if (gs > gsSeen && !pressedAt)
            lastGAt = p.clock.now();
        gsSeen = gs;
        if (!firstAt)
            p.clock.at(p.clock.now() + 1ms, watch);
    };
    watch();
    // Presses once the tick that sends 'M' (once every 50) has sent it, or once
    // logging's last 'G' is atMs old.
    const std::size_t writtenBefore = p.meter.written().size();
    std::function<void()> afterM = [&] {
        const Bytes &written = p.meter.written();
        if (written.size() > writtenBefore && written.back() == 'M')
            press();
        else
            p.clock.at(p.clock.now() + 1ms, afterM);
    };
    std::function<void()> afterG = [&] {
        if (lastGAt && p.clock.now() >= *lastGAt + milliseconds(atMs))
            press();
        else
            p.clock.at(p.clock.now() + 1ms, afterG);
    };
    switch (phase) {
    case PollPhase::Mirroring:
        p.clock.at(p.clock.now() + 300ms + milliseconds(atMs), press);
        break;
    case PollPhase::KeepAlive:
        afterM();
        break;
    case PollPhase::NoCom:
        // The tick waits as long as the meter is silent: it is back after a while.
        p.clock.at(p.clock.now() + 12s, press);
        p.clock.at(p.clock.now() + 15s, [&] { p.meter.setSilent(false); });
        break;
    case PollPhase::LoggingPause:
        p.clock.at(p.clock.now() + 1ms, afterG);
        break;
    }
    p.clock.advance(20s);

    QVERIFY(pressedAt && firstAt);
    if (phase == PollPhase::LoggingPause) {
        QCOMPARE(holderAtPress, MeterLine::Use::Poll);
        // Nothing cuts the pause short: the command's byte is the next on the line,
        // once the reading has had its 2.5 s.
        QCOMPARE(first, std::uint8_t('J'));
        QVERIFY2(*firstAt >= *lastGAt + 2500ms, qPrintable(QString::number(firstAt->count())));
        return;
    }
    if (phase != PollPhase::Mirroring)
        QCOMPARE(holderAtPress, MeterLine::Use::Poll);
    QCOMPARE(first, std::uint8_t('A'));
    QVERIFY2(*firstAt - *pressedAt <= 1ms,
             qPrintable(QStringLiteral("%1 ms").arg((*firstAt - *pressedAt).count())));
}

void OverlapTest::closeQuestionWaitsForTheExchange_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("letters");

    using E = Exchange;
    using A = Action;
    QTest::newRow("settings read, Data List closed")
        << E::SettingsRead << A::CloseDataList << QByteArray("AEAF");
    QTest::newRow("settings read, panel closed")
        << E::SettingsRead << A::ClosePanel << QByteArray("AEAF");
    QTest::newRow("download, panel closed") << E::Download << A::ClosePanel << QByteArray("AN");
    QTest::newRow("download, Data List closed")
        << E::Download << A::CloseDataList << QByteArray("AN");
}

void OverlapTest::closeQuestionWaitsForTheExchange()
{
    // The question about unsaved rows is a modal window too (see above): closing a
    // window that holds them in the middle of an exchange asks once the exchange
    // has ended. The user takes 3 s and keeps the rows. A Data List closed while a
    // download fills it asks once every record is in, before they are listed (and
    // then join the rows kept; after a yes they go into a new window: tst_memory).
    QFETCH(Exchange, exchange);
    QFETCH(Action, action);
    QFETCH(QByteArray, letters);

    Program p;
    p.clock.advance(1s);
    p.start(Exchange::Download); // unsaved rows in the Data List
    p.clock.advance(8s);
    const QStringList rowsBefore = p.dataRows();
    QCOMPARE(rowsBefore.size(), kRecords);
    const QByteArray earlier = p.letters();
    std::vector<std::optional<MeterLine::Use>> holdersAtQuestion;
    QString captionAtQuestion;
    p.dialogs.discard = false;
    p.dialogs.asked = [&] {
        holdersAtQuestion.push_back(p.session.line().holder());
        captionAtQuestion = p.session.lists().dataList()->windowTitle();
        delay(p.clock, 3s);
    };
    std::optional<MeterLine::Use> holderAtClose;
    p.actWhileLineHeld(p.clock.now() + 100ms, action, &holderAtClose);
    p.session.lists().dataList()->setWindowTitle({}); // the download's progress shows here
    p.start(exchange);
    p.clock.advance(12s);

    QVERIFY(holderAtClose && *holderAtClose != MeterLine::Use::Poll);
    QCOMPARE(holdersAtQuestion.size(), std::size_t(1));
    const auto holder = holdersAtQuestion.front();
    if (exchange == Exchange::Download && action == Action::CloseDataList) {
        QCOMPARE(holder, MeterLine::Use::Memory);
        QCOMPARE(captionAtQuestion, "100.0% Completed");
    } else {
        QVERIFY(!holder || *holder == MeterLine::Use::Poll);
    }
    QCOMPARE(p.letters().mid(earlier.size()), letters);
    QVERIFY(p.messages.isEmpty());
    // Kept open, and what the exchange was for came out whole.
    QVERIFY(p.panel.isVisible());
    if (exchange == Exchange::SettingsRead)
        QCOMPARE(p.settingsShown(), p.settingsHeld());
    QCOMPARE(p.dataRows(), exchange == Exchange::Download ? rowsBefore + expectedRows() : rowsBefore);
    QVERIFY(p.session.line().pollRunning());
}

void OverlapTest::closeQuestionsAfterADownloadComeInTurn()
{
    // The Data List and the main window both closed while a download fills the
    // list: the Data List asks about its own rows before the records are listed,
    // then the main window about all of them; one question at a time. The user
    // takes 3 s each time and keeps the rows.
    Program p;
    p.clock.advance(1s);
    p.start(Exchange::Download);
    p.clock.advance(8s);
    int open = 0;
    int mostOpen = 0;
    p.dialogs.discard = false;
    p.dialogs.asked = [&] {
        mostOpen = std::max(mostOpen, ++open);
        delay(p.clock, 3s);
        --open;
    };
    p.actWhileLineHeld(p.clock.now() + 100ms, Action::CloseDataList);
    p.actWhileLineHeld(p.clock.now() + 200ms, Action::ClosePanel);
    p.start(Exchange::Download);
    p.clock.advance(15s);

    QCOMPARE(p.dialogs.questions.size(), 2);
    QVERIFY(p.dialogs.questions[0].contains(QStringLiteral(" %1 reading").arg(kRecords)));
    QVERIFY(p.dialogs.questions[1].contains(QStringLiteral(" %1 reading").arg(2 * kRecords)));
    QCOMPARE(mostOpen, 1);
    QVERIFY(p.panel.isVisible());
    QCOMPARE(p.dataRows(), expectedRows() + expectedRows());
    QVERIFY(p.session.line().pollRunning());
}

QTEST_MAIN(OverlapTest)
#include "tst_overlaps.moc"
