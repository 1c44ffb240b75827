// The main window's wiring: its controls, toolbar keys, port label, hidden
// diagnostic controls, the picture following the poll, and "Save line log…".
#include "help.h"
#include "linelog.h"
#include "linelogsaving.h"
#include "listwindows.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "session.h"
#include "simulatedmeter.h"
#include "tracingport.h"
#include "version.h"
#include "virtualclock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Tests that use this get a fresh meter, clock, session and window, so no state passes from one
// test to the next. Time comes from the virtual clock, which moves only when something advances
// it.
struct Fixture {
    // Declaration order matters here: the session is built on references to the meter and the
    // clock, so both must be constructed before it and destroyed after it. The panel is a
    // reference into the session and needs the session first.
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Session session{meter, clock, 3, QStringLiteral("COM3")};
    PanelWindow &panel = session.panel();
    QStringList messages;

    Fixture()
    {
        // Replaced before load(), so that a message is collected in the list instead of opening a
        // box that would wait for a click.
        session.setMessageBox([this](const QString &text, const QString &) { messages << text; });
        std::string error;
        session.load(&error);
        panel.show();
    }
    QLabel *label(const char *name) const { return panel.findChild<QLabel *>(name); }
    // isVisibleTo() asks whether the label would show if the panel did, so the answer does not
    // depend on the window really being on screen. The name must exist: label() gives null for an
    // unknown one, and this dereferences it.
    bool shows(const char *name) const { return label(name)->isVisibleTo(&panel); }
    // One tick of the poll, by hand: Timer1's own ticks are off from here on.
    void tick(const sim::DisplayState &state)
    {
        // With the timer's polling ended, the pollOnce() below is the one poll per call, so tests
        // that count ticks, such as the blinking ones, stay exact.
        session.line().endPolling();
        meter.setDisplay(state);
        clock.advance(300ms); // let a frame of the new state start
        session.line().pollOnce();
    }
    // Counts bytes, not commands: a letter inside a longer command counts too. The count runs from
    // the last clearWritten(), so a test clears first when it wants only what its own step sent.
    int written(char letter) const
    {
        const Bytes &w = meter.written();
        return int(std::count(w.begin(), w.end(), std::uint8_t(letter)));
    }
};

} // namespace

class PanelWindowTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndKeys();
    void captionToggle();
    // Qt Test pairs a slot with the one of the same name ending in _data: it fills the table, and
    // the test then runs once for each row.
    void portLabelShowsLongNames_data();
    void portLabelShowsLongNames();
    void numbersKeepTheirLastDigitInPlace();
    void diagnosticControlsOutOfSight();
    void activePanelRunsNoTimerOutOfSight();
    void pictureFollowsFrames();
    void screenShowsWhatChanged_data();
    void screenShowsWhatChanged();
    void setModeDisablesEveryKey();
    void measureStartsAndStops();
    void measureWithSilentMeterTellsUser();
    void closingListStopsLogging();
    void diagnosticSenderSendsExactly();
    void closingEndsWaitsInProgress();
    void saveLineLogKeepsWhatWentOverTheLine();
};

void PanelWindowTest::layoutAndKeys()
{
    Fixture f;
    // Three spaces stand before the version at start, while captionToggle() expects two after
    // clicks. A second click therefore does not bring back the starting caption, and the two
    // strings are not interchangeable.
    QCOMPARE(f.panel.windowTitle(), QStringLiteral("Panel   V7.0"));
    QCOMPARE(f.label("LblCOM")->text(), QStringLiteral("COM3"));
    QVERIFY(f.session.line().pollRunning());
    // The two arrays run in parallel: the tip at an index belongs to the key at the same index, so
    // "Memory" goes with "Data Logger". A key added to one needs its tip in the other and a new
    // loop bound.
    const char *keys[] = {"Measure", "Open", "Cal", "Memory", "Buttons"};
    const char *tips[] = {"Start Measuring", "Open File to Read", "Settings", "Data Logger",
                          "Control Panel"};
    for (int i = 0; i < 5; ++i) {
        QAction *key = f.panel.toolbarKey(QString::fromLatin1(keys[i]));
        // QVERIFY leaves the test when it fails, so a missing key is reported here and not
        // dereferenced on the next line.
        QVERIFY(key);
        QCOMPARE(key->toolTip(), QString::fromLatin1(tips[i]));
        QVERIFY(!key->icon().isNull());
    }
    // At start: the readouts, the row triangles and the item name show; indicators do not.
    QVERIFY(f.shows("LblUp") && f.shows("LblMd") && f.shows("LblDn"));
    QVERIFY(f.shows("LblTolEab"));
    QVERIFY(!f.shows("LblPass") && !f.shows("LblFail") && !f.shows("LblSet"));
}

void PanelWindowTest::captionToggle()
{
    Fixture f;
    QLabel *com = f.label("LblCOM");
    QTest::mouseClick(com, Qt::LeftButton);
    QCOMPARE(f.panel.windowTitle(), QStringLiteral("Panel  V7.0   100505"));
    QTest::mouseClick(com, Qt::LeftButton);
    QCOMPARE(f.panel.windowTitle(), QStringLiteral("Panel  V7.0"));
    // The third click leaves the number in the caption, so a right or middle click that toggled
    // would be seen. Two stray toggles would cancel out, which the single check after both clicks
    // cannot tell.
    QTest::mouseClick(com, Qt::LeftButton);
    QCOMPARE(f.panel.windowTitle(), QStringLiteral("Panel  V7.0   100505"));
    // A click is the left button's: the others change nothing.
    QTest::mouseClick(com, Qt::RightButton);
    QTest::mouseClick(com, Qt::MiddleButton);
    QCOMPARE(f.panel.windowTitle(), QStringLiteral("Panel  V7.0   100505"));
}

void PanelWindowTest::portLabelShowsLongNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("COM16") << "COM16" << false;
    QTest::newRow("ttyUSB0") << "ttyUSB0" << false;
    // The one row whose name must be shortened; the rows above must appear in full.
    QTest::newRow("by-id name") << "usb-FTDI_FT232R_USB_UART_A50285-if00-port0" << true;
}

// Builds its own session, as the fixture always uses COM3 and here the name comes from the row.
// The panel is never shown: the label's text is already set after load().
void PanelWindowTest::portLabelShowsLongNames()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Session session{meter, clock, 0, name};
    PanelWindow &panel = session.panel();
    std::string error;
    session.load(&error);
    const QString shown = panel.findChild<QLabel *>("LblCOM")->text();
    if (!elided) {
        QCOMPARE(shown, name);
        return;
    }
    // Elided in the middle: both ends of the name stay readable.
    QVERIFY2(shown.contains(QChar(0x2026)) && shown.size() < name.size(), qPrintable(shown));
    // The position of the ellipsis is also the number of characters before it. With "usb-F…port0"
    // the cut is 5 and the size 11, leaving 11 - 5 - 1 = 5 characters behind it; each side needs
    // at least 4 and must match its end of the name.
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    QVERIFY2(cut >= 4 && name.startsWith(shown.left(cut)), qPrintable(shown));
    QVERIFY2(shown.size() - cut - 1 >= 4 && name.endsWith(shown.mid(cut + 1)), qPrintable(shown));
}

void PanelWindowTest::numbersKeepTheirLastDigitInPlace()
{
    // The T number and the number before "%" are right-aligned: whatever their
    // width, they end where "0" and "00" end.
    Fixture f;
    QLabel *t = f.label("LblTValue");
    QLabel *percent = f.label("LblMRValue");
    // Taken before the first tick, while the labels still have their starting texts, so each later
    // width is measured against the same two edges.
    const int tRight = t->geometry().right(), percentRight = percent->geometry().right();
    // Covers each value a byte can hold. The counter is an int because a byte would wrap from 255
    // to 0 and the loop would not end.
    for (int n = 0; n <= 255; ++n) {
        sim::DisplayState s = sim::DisplayState::tolerance(4);
        s.tNumber = std::uint8_t(n);
        s.mrNumber = std::uint8_t(n);
        f.tick(s);
        QCOMPARE(t->text(), QString::number(n));
        // The second number is padded to two digits and the first is not: 7 gives "07" here but
        // "7" in the T label, and 123 reads the same in both.
        QCOMPARE(percent->text(), QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        QCOMPARE(t->geometry().right(), tRight);
        QCOMPARE(percent->geometry().right(), percentRight);
    }
}

// These controls are not hidden but placed outside the panel's rectangle. They must still exist,
// since other tests type into TxtCmd, click CmdCOM and read LblWith232.
void PanelWindowTest::diagnosticControlsOutOfSight()
{
    Fixture f;
    for (const char *name : {"TxtCmd", "CmdCOM", "LblWith232"}) {
        auto *w = f.panel.findChild<QWidget *>(name);
        QVERIFY2(w, name);
        QVERIFY2(!f.panel.rect().intersects(w->geometry()), name);
    }
}

void PanelWindowTest::activePanelRunsNoTimerOutOfSight()
{
    // The window is active, as while the user watches it. The keyboard goes to no
    // control out of sight, not even by Tab, so that no text cursor blinks there
    // and wakes the program for nothing.
    Fixture f;
    f.panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.panel));
    // True when nothing has the focus, when the focus is not on a child of the panel, or when the
    // focused child overlaps the visible area. mapTo() converts the position for children nested
    // inside other widgets, whose own coordinates are relative to their parent.
    const auto inSight = [&f] {
        const QWidget *focus = QApplication::focusWidget();
        return !focus || !f.panel.isAncestorOf(focus) ||
               f.panel.rect().intersects(QRect(focus->mapTo(&f.panel, QPoint()), focus->size()));
    };
    // The check comes before the key press, so the control that has the focus on activation is
    // tested as well as those that Tab reaches.
    for (int i = 0; i < 10; ++i) {
        const QWidget *focus = QApplication::focusWidget();
        QVERIFY2(inSight(), focus ? qPrintable(focus->objectName()) : "");
        QTest::keyClick(&f.panel, Qt::Key_Tab);
    }

    // Installed on the application object, this filter sees events before their receivers do. It
    // records the class name of each timer event's receiver that is the window or lies below it in
    // the parent chain; timers of objects elsewhere are not counted.
    struct TimerCount : QObject {
        QWidget *window = nullptr;
        QStringList receivers;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            for (QObject *o = watched; o && event->type() == QEvent::Timer; o = o->parent())
                if (o == window) {
                    receivers << QString::fromLatin1(watched->metaObject()->className());
                    break;
                }
            // False lets the event go on to its receiver, so watching does not change how the
            // program behaves.
            return false;
        }
    } timers;
    timers.window = &f.panel;
    qApp->installEventFilter(&timers);
    // This wait runs the event loop in real time, unlike the virtual clock, so real Qt timers get
    // the chance to fire.
    QTest::qWait(1500);
    qApp->removeEventFilter(&timers);
    QVERIFY2(timers.receivers.isEmpty(), qPrintable(timers.receivers.join(QLatin1Char(' '))));
}

void PanelWindowTest::pictureFollowsFrames()
{
    Fixture f;
    sim::DisplayState lab;
    lab.readout(sim::DisplayState::Upper, 41.23).readout(sim::DisplayState::Middle, -2.5);
    lab.readout(sim::DisplayState::Lower, 7);
    lab.mode = sim::bits::kPassOn;
    // The values come out with four digits whatever was given: -2.5 becomes "-2.500" and 7 becomes
    // "7.000".
    f.tick(lab);
    QCOMPARE(f.label("LblUp")->text(), QStringLiteral("41.23"));
    QCOMPARE(f.label("LblMd")->text(), QStringLiteral("-2.500"));
    QCOMPARE(f.label("LblDn")->text(), QStringLiteral("7.000"));
    QVERIFY(f.shows("LblLab(0)") && f.shows("LblLab(2)") && !f.shows("LblXYZ(0)"));
    QVERIFY(f.shows("LblPass"));
    QCOMPARE(f.label("LblWith232")->text(), QStringLiteral("0"));

    // Judgement: FAIL, and the failing readout blinks tick by tick.
    sim::DisplayState failing = lab;
    failing.view |= sim::bits::kTolJudge;
    failing.judgement = sim::bits::kMdFail;
    f.tick(failing);
    QVERIFY(f.shows("LblFail") && !f.shows("LblWarn"));
    QVERIFY(!f.shows("LblMd") && f.shows("LblUp"));
    // The same state once more: the middle readout, hidden by the first failing tick, returns on
    // the second. Nothing in the state changed, so the blinking comes from the tick itself.
    f.tick(failing);
    QVERIFY(f.shows("LblMd"));
    QCOMPARE(f.label("LblWith232")->text(), QStringLiteral("2"));

    // The SET cover hides the display; the readouts keep their texts beneath it.
    f.tick(sim::DisplayState::setMode());
    QVERIFY(f.panel.findChild<QWidget *>("PicSet")->isVisibleTo(&f.panel));
    QCOMPARE(f.label("LblUp")->text(), QStringLiteral("41.23"));

    // The tolerance view: Eab alone on the upper readout.
    sim::DisplayState eab = sim::DisplayState::tolerance(3);
    // The raw number is 150 with two decimals, and the readout fills it up to four digits:
    // "01.50".
    eab.readoutRaw(sim::DisplayState::Upper, 150, sim::decimals::kTwo, true);
    f.tick(eab);
    QVERIFY(!f.panel.findChild<QWidget *>("PicSet")->isVisibleTo(&f.panel));
    QCOMPARE(f.label("LblTolEab")->text(), QStringLiteral("Eab"));
    QCOMPARE(f.label("LblUp")->text(), QStringLiteral("01.50"));
    QCOMPARE(f.label("LblMd")->text(), QString());
    QVERIFY(f.shows("LblTol") && !f.shows("LblLab(0)") && !f.shows("LblStar"));
}

// A value goes to the upper readout as it is, to the middle one negated and to the lower one
// divided by ten, so one row exercises three different texts. The order within a row matters,
// because each step tests the change from the one before.
void PanelWindowTest::screenShowsWhatChanged_data()
{
    // Each row: the readouts' values, one state after the other. The readouts
    // repaint only the part of them that changed.
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("last digit") << QList<double>{41.23, 41.24, 41.25, 41.35};
    QTest::newRow("first digit") << QList<double>{41.23, 51.23, 11.23, 81.23};
    QTest::newRow("middle digit") << QList<double>{41.23, 47.23, 41.93, 41.13};
    QTest::newRow("every digit") << QList<double>{12.34, 56.78, 90.12};
    QTest::newRow("sign") << QList<double>{2.5, -2.5, 2.5, -7.125};
    QTest::newRow("narrow digits") << QList<double>{11.11, 17.11, 71.17, 11.71};
    // The text grows and shrinks here, so pixels left over from a wider number would show up after
    // the step to a narrower one.
    QTest::newRow("width changes") << QList<double>{9.999, 10.0, 9.999, 100.0, 1.0};
    QTest::newRow("point moves") << QList<double>{1.234, 12.34, 123.4, 1234.0, 1.234};
}

void PanelWindowTest::screenShowsWhatChanged()
{
    // What is on screen (the window's backing store) after each frame is what a
    // whole new picture of the window shows, and each readout there looks as a
    // label with its text, font and place draws itself.
    QFETCH(QList<double>, values);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    // The test macros return from this lambda only, so a failed step is recorded and the steps
    // after it still run. The step's name in the message tells them apart.
    const auto check = [&](const QString &step) {
        // Kept outside onScreen() so that the second comparison uses the very picture that passed
        // the first.
        QImage screen;
        const auto onScreen = [&] {
            // Both pictures are converted to one pixel format, because images of different formats
            // do not compare equal even when they look the same.
            screen = QGuiApplication::primaryScreen()
                         ->grabWindow(f.panel.winId())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
            return !screen.isNull() &&
                   screen == f.panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Repaints still asked for come within the time allowed.
        QTRY_VERIFY2_WITH_TIMEOUT(onScreen(), qPrintable(step), 2000);

        // Starts as a copy of the screen with each visible readout then painted over by a fresh
        // label. If the screen was right, painting changes nothing and the two images stay equal.
        QImage labels = screen;
        QPainter p(&labels);
        for (const char *name : {"LblUp", "LblMd", "LblDn"}) {
            const QLabel *readout = f.label(name);
            // A readout that has blinked off, or that lies under the SET cover, has no picture of
            // its own to compare.
            if (!f.shows(name) || f.panel.findChild<QWidget *>("PicSet")->isVisibleTo(&f.panel))
                continue;
            const QRect box = readout->geometry();
            // The colour is picked two pixels to the right of the readout's top right corner,
            // outside its box, so that spot must stay plain display background if the layout
            // changes.
            p.fillRect(box, screen.pixelColor(box.topRight() + QPoint(2, 0))); // the display's yellow
            QLabel label(readout->text());
            label.setFont(readout->font());
            label.setAlignment(readout->alignment());
            label.setPalette(readout->palette());
            label.resize(box.size());
            // Without the flag for the window background the label draws just its text, and the
            // colour filled in above stays behind it.
            label.render(&p, box.topLeft(), QRegion(), QWidget::DrawChildren);
        }
        // The painter must let go of the image before it is compared.
        p.end();
        QVERIFY2(screen == labels, qPrintable(step + QStringLiteral(": the readouts")));
    };
    check(QStringLiteral("first picture"));
    sim::DisplayState s;
    s.view |= sim::bits::kTolJudge;
    for (int i = 0; i < values.size(); ++i) {
        const double v = values[i];
        s.readout(sim::DisplayState::Upper, v).readout(sim::DisplayState::Middle, -v);
        s.readout(sim::DisplayState::Lower, v / 10);
        // Now and then the lower readout fails and blinks.
        s.judgement = i % 3 == 2 ? sim::bits::kDnFail : 0;
        // Moves the T number along too. Five values give 0, 50, 100, 150 and 200; a row of seven
        // would reach 300, which no longer fits in a byte.
        s.tNumber = std::uint8_t(i * 50);
        f.tick(s);
        check(QStringLiteral("%1").arg(v));
        // Repeating the state checks both cases: a failing readout blinks and must be repainted,
        // while an unchanged one must stay as it is.
        f.tick(s);
        check(QStringLiteral("%1 again").arg(v));
    }
    f.tick(sim::DisplayState::setMode());
    check(QStringLiteral("SET"));
    // Going back to the last ordinary state shows that nothing of the cover remains on the
    // readouts.
    f.tick(s);
    check(QStringLiteral("after SET"));
    f.tick(sim::DisplayState::error());
    check(QStringLiteral("Err"));
    f.tick(sim::DisplayState::noData());
    check(QStringLiteral("----"));
    f.tick(s);
    check(QStringLiteral("after ----"));
}

void PanelWindowTest::setModeDisablesEveryKey()
{
    Fixture f;
    int called = 0;
    // Only these three keys get a counting handler. "Measure" and "Open" are judged by their
    // effects instead: no measuring, no bytes sent and no list window created.
    for (const char *key : {"Cal", "Memory", "Buttons"})
        f.session.setKeyHandler(QString::fromLatin1(key), [&called] { ++called; });
    f.tick(sim::DisplayState::setMode());
    QVERIFY(f.session.state().flags.setMode);
    // Cleared after the tick, because the poll itself may send bytes and those are not the keys'
    // doing.
    f.meter.clearWritten();
    for (const char *key : {"Measure", "Open", "Cal", "Memory", "Buttons"})
        f.panel.pressKey(QString::fromLatin1(key));
    QCOMPARE(called, 0);
    QVERIFY(!f.session.state().measuring);
    QVERIFY(f.meter.written().empty());
    QVERIFY(!f.session.lists().list());
    QVERIFY(!f.session.lists().fileList());

    // A default state ends SET mode. The same handler now runs, which proves that it was connected
    // and that the zero above came from the mode.
    f.tick(sim::DisplayState{});
    f.panel.pressKey(QStringLiteral("Cal"));
    QCOMPARE(called, 1);
}

void PanelWindowTest::measureStartsAndStops()
{
    Fixture f;
    f.meter.clearWritten();
    f.panel.pressKey(QStringLiteral("Measure"));
    QVERIFY(f.session.state().measuring);
    QAction *measure = f.panel.toolbarKey(QStringLiteral("Measure"));
    QCOMPARE(measure->toolTip(), QStringLiteral("Stop Measuring"));
    QVERIFY(f.session.lists().list());
    QVERIFY(f.session.lists().list()->isVisible());
    // Starting sends one 'A' and one 'G'. Each logging tick then lists the pending reading and
    // sends the next 'G', which is why the rows and the 'G' count go up together below.
    QCOMPARE(f.written('A'), 1);
    QCOMPARE(f.written('G'), 1);
    QVERIFY(f.session.line().pollRunning());

    // One logging tick: a row, and the next measurement.
    f.session.line().pollOnce();
    QCOMPARE(f.session.lists().list()->rowCount(), 2);
    QCOMPARE(f.written('G'), 2);

    // Clearing here serves two checks: that stopping sends nothing, and that the restart sends
    // exactly one 'G' counted from zero.
    f.meter.clearWritten();
    f.panel.pressKey(QStringLiteral("Measure"));
    QVERIFY(!f.session.state().measuring);
    QCOMPARE(measure->toolTip(), QStringLiteral("Start Measuring"));
    QVERIFY(f.meter.written().empty()); // stopping sends nothing
    QVERIFY(f.session.lists().list()->isVisible());
    QCOMPARE(f.session.lists().list()->rowCount(), 2);

    // Started again before the next tick: the reading of the last 'G' is listed
    // first, then the start's own 'G' goes out.
    f.panel.pressKey(QStringLiteral("Measure"));
    QVERIFY(f.session.state().measuring);
    QCOMPARE(f.session.lists().list()->rowCount(), 3);
    QCOMPARE(f.written('G'), 1);
    f.session.line().pollOnce();
    QCOMPARE(f.session.lists().list()->rowCount(), 4);
}

void PanelWindowTest::measureWithSilentMeterTellsUser()
{
    Fixture f;
    f.meter.setSilent(true);
    f.panel.pressKey(QStringLiteral("Measure"));
    // Comparing the whole list demands exactly one message, not just that this one is among them.
    QCOMPARE(f.messages, QStringList{QStringLiteral("The meter does not answer.")});
    QVERIFY(!f.session.state().measuring);
    QCOMPARE(f.panel.toolbarKey(QStringLiteral("Measure"))->toolTip(),
             QStringLiteral("Start Measuring"));
    // A failed start must leave the window as it was before: the display poll running, the tooltip
    // back and no measurement requested.
    QVERIFY(f.session.line().pollRunning());
    QCOMPARE(f.written('G'), 0);
}

void PanelWindowTest::closingListStopsLogging()
{
    Fixture f;
    f.panel.pressKey(QStringLiteral("Measure"));
    QVERIFY(f.session.state().measuring);
    f.meter.clearWritten();
    // Closing the list window has the same result as pressing "Measure" again: logging ends, the
    // tooltip changes back and nothing goes to the meter.
    f.session.lists().list()->close();
    QVERIFY(!f.session.state().measuring);
    QCOMPARE(f.panel.toolbarKey(QStringLiteral("Measure"))->toolTip(),
             QStringLiteral("Start Measuring"));
    QVERIFY(f.meter.written().empty());
}

void PanelWindowTest::diagnosticSenderSendsExactly()
{
    Fixture f;
    f.meter.clearWritten();
    f.panel.findChild<QLineEdit *>("TxtCmd")->setText(QStringLiteral("Gx1"));
    f.panel.findChild<QPushButton *>("CmdCOM")->click();
    // The text goes out byte for byte, with no line ending added and nothing of the poll's mixed
    // in. Afterwards the line is free again and polling goes on.
    QCOMPARE(f.meter.written(), Bytes({'G', 'x', '1'}));
    QVERIFY(!f.session.state().meterBusy);
    QVERIFY(f.session.line().pollRunning());
}

void PanelWindowTest::closingEndsWaitsInProgress()
{
    // Closing the main window ends the program at once, also in the middle of a
    // command's handshake: the wait gives up and nothing more is said or sent.
    Fixture f;
    // The fixture does not connect this signal, so the test does it: when the session says the
    // program is ending, the clock is told to stop and waits on it can give up.
    QObject::connect(&f.session, &Session::programEnding, [&f] { f.clock.setStopping(true); });
    f.meter.setSilent(true);
    // The close is set for a moment inside the key press below, which is then still waiting for
    // the silent meter. The clock runs the callback while that wait advances it.
    f.clock.at(1000ms, [&f] { f.panel.close(); });
    f.panel.pressKey(QStringLiteral("Measure"));
    // The wait has to end within 500 ms of the close at 1000 ms. Left alone, the same silence ends
    // in a message, as measureWithSilentMeterTellsUser() shows, so the empty list below proves the
    // wait was cut short.
    QVERIFY(f.clock.now() < 1500ms);
    QVERIFY(!f.panel.isVisible());
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.written('G'), 0);
    QVERIFY(!f.session.line().pollRunning());
}

void PanelWindowTest::saveLineLogKeepsWhatWentOverTheLine()
{
    // Built by hand because the session has to talk through the tracing port wrapped around the
    // meter. The order counts again: meter, clock and ring must outlive the port, and the port
    // must outlive the session.
    SimulatedMeter meter;
    VirtualClock clock(meter);
    LineLogRing ring;
    // Each traced event can carry two times: the clock's running time in microseconds and the wall
    // time in milliseconds. Both come from the virtual clock, so the log does not depend on when
    // the test runs.
    TracingPort port(meter, ring, [&clock] {
        return TracingPort::Times{std::chrono::duration_cast<linelog::Micros>(clock.now()),
                                  linelog::millisecondsOf(clock.wallTime())};
    });
    Session session(port, clock, 3, QStringLiteral("COM3"));
    PanelWindow &panel = session.panel();
    MeterLine &line = session.line();
    // Dialogs are handed to the line, which decides when they run, so that one does not open in
    // the middle of an exchange with the meter.
    const DialogRunner outsideExchanges = [&line](std::function<void()> dialog) {
        line.outsideExchanges(std::move(dialog));
    };
    addHelpKey(panel, *panel.toolbar(), outsideExchanges);
    QTemporaryDir dir;
    QString chosen;
    QStringList problems;
    // The three callbacks supply the log's text, choose the file and report a problem. They
    // capture by reference, so the test can change the chosen path between saves without
    // connecting anything again.
    addLineLogSaving(panel, outsideExchanges,
                     {[&] {
                          return ring.text("Tintrix", TINTRIX_VERSION, "COM3 (/dev/ttyS2)",
                                           port.startedWallMs());
                      },
                      [&](QWidget *, const QString &proposed) -> std::optional<QString> {
                          // An empty path plays the user who cancels the file dialog.
                          if (chosen.isEmpty())
                              return std::nullopt;
                          // A name that says what it is, in a folder of the user's.
                          if (!QFileInfo(proposed).fileName().startsWith("tintrix-line-log-") ||
                              !proposed.endsWith(".txt"))
                              problems << "proposed " + proposed;
                          return chosen;
                      },
                      [&](QWidget *, const QString &text) { problems << text; }});
    QAction *save = panel.findChild<QAction *>(QStringLiteral("SaveLineLog"));
    QVERIFY(save);
    QStringList entries;
    // Compares the whole menu in order, so an entry that is added, lost or moved fails here. The
    // part after the tab is the shortcut shown beside the text.
    for (QAction *entry : panel.findChild<QAction *>(QStringLiteral("Help"))->menu()->actions())
        entries << entry->text();
    QCOMPARE(entries, QStringList({"User Guide\tF1", "Save line log…", "About Tintrix"}));

    std::string reason;
    QVERIFY(session.load(&reason));
    clock.advance(std::chrono::seconds(3));
    chosen = dir.filePath(QStringLiteral("log.txt"));
    save->trigger();
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The view points into the byte array without copying it, so the array has to stay alive while
    // the log is parsed.
    const auto read = linelog::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.log.program, std::string("Tintrix"));
    QCOMPARE(read.log.port, std::string("COM3 (/dev/ttyS2)"));
    // What the display poll sent (its keep-alive) and the frames it read.
    QCOMPARE(linelog::bytesOf(read.log, linelog::Kind::Sent), meter.written());
    // A lower bound of 1050 bytes, not an exact count, so a small change in the polling rhythm
    // does not break the test.
    QVERIFY(linelog::bytesOf(read.log, linelog::Kind::Received).size() >= 10 * 105);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // Cancelled: nothing written; a folder that is not there: told why.
    chosen.clear();
    save->trigger();
    // The folder "gone" is never created, so opening the file fails.
    chosen = dir.filePath(QStringLiteral("gone/log.txt"));
    save->trigger();
    // One problem after two attempts: the cancelled save reported nothing and the failed one
    // reported once. The text expected next is the system's own wording for a missing path.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems[0].contains("No such file or directory"), qPrintable(problems[0]));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"log.txt"});
}

// Creates the QApplication that widgets need and runs the slots in their order of declaration. The
// moc output is included below it because the class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(PanelWindowTest)
#include "tst_panelwindow.moc"
