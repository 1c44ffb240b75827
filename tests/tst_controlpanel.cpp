// The control panel window against the simulated meter, in virtual time: press
// lengths, the letters each key sends, the refusals, colours, the diagnostic dump
// and where the window opens.
#include "meterrig.h"
#include "controlpanel.h"
#include "controlpanelwindow.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

// Drives the control panel window with synthetic mouse and key events and checks what reaches a
// simulated meter. A fixture wires meter, line, virtual clock and panel together, and helpers
// press and release keys on it. The release of a key runs the whole exchange before it returns, so
// the checks read the final state directly after it. Anything to be seen or done during an
// exchange is booked on the virtual clock beforehand. Apart from colours and messages, the cases
// check that the busy flag is clear and polling runs again once an exchange ends. Data-driven
// cases carry the key as a table column, which needs the metatype declared here.
Q_DECLARE_METATYPE(PanelKey)

namespace {

// Copies the bytes the meter has received so far, the handshake's 'A' included, so that a short
// press of T reads as "AH".
QByteArray written(const SimulatedMeter &meter)
{
    return QByteArray(reinterpret_cast<const char *>(meter.written().data()),
                      qsizetype(meter.written().size()));
}

const QColor kLightGrey(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kOrange(255, 128, 0);

// Measurement is the one key that rests in orange, so colour checks that run over several keys go
// through here.
QColor atRest(PanelKey key)
{
    return key == PanelKey::Measurement ? kOrange : kLightGrey;
}

struct Message {
    QString text, detail;
};

// Members are built in the order they are declared: the panel and the message list must stand
// before the control that is given the one and appends to the other.
struct Rig : MeterRig {
    QWidget panel;
    QList<Message> messages;
    ControlPanel control{line, &panel,
                         [this](QMessageBox::Icon, const QString &text, const QString &detail) {
                             messages.append({text, detail});
                         }};
    ControlPanelWindow *window = nullptr;

    Rig()
    {
        // Top 50 and height 500 put the panel's bottom edge at 550, a figure the placement test
        // relies on.
        panel.setGeometry(100, 50, 400, 500);
        panel.show();
        // Polling has to run from the start, or the later checks that an exchange stops and
        // resumes it would mean nothing.
        line.startPolling();
        control.show();
        // The pointer is taken once. It does not follow a close and reopen, so a test that does
        // this must ask the control again.
        window = control.window();
    }
    QWidget *key(PanelKey k) const { return window->key(k); }
    void press(PanelKey k) { QTest::mousePress(key(k), Qt::LeftButton); }
    // A null point means the key's centre. QPoint(0, 0) counts as null too, so the key's very
    // corner cannot be asked for.
    void release(PanelKey k, QPoint at = {})
    {
        QTest::mouseRelease(key(k), Qt::LeftButton, {}, at.isNull() ? key(k)->rect().center() : at);
    }
};

} // namespace

class ControlPanelTest : public QObject {
    Q_OBJECT
private slots:
    void pressLength_data();
    void pressLength();
    void clicks_data();
    void clicks();
    void refusals_data();
    void refusals();
    void keyDuringAnotherExchangeIsRefused_data();
    void keyDuringAnotherExchangeIsRefused();
    void silentMeterIsReportedOnce_data();
    void silentMeterIsReportedOnce();
    void diagnosticDump();
    void diagnosticDumpGivesUpAfterFiveSeconds();
    void keysReachNoControlOutOfSight();
    void opensCentredUnderThePanel();
    void buttonsKeyAndSetMode();
};

// The limit belongs to the long press: 2999 ms still sends the short letter, 3000 ms the long one.
void ControlPanelTest::pressLength_data()
{
    QTest::addColumn<PanelKey>("key");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<char>("letter");
    QTest::newRow("T, a click") << PanelKey::T << 0 << 'H';
    QTest::newRow("T, 2.9 s") << PanelKey::T << 2900 << 'H';
    QTest::newRow("T, 2.999 s") << PanelKey::T << 2999 << 'H';
    QTest::newRow("T, exactly 3.0 s") << PanelKey::T << 3000 << 'I';
    QTest::newRow("T, 8 s") << PanelKey::T << 8000 << 'I';
    QTest::newRow("R, 2.9 s") << PanelKey::R << 2900 << 'K';
    QTest::newRow("R, exactly 3.0 s") << PanelKey::R << 3000 << 'L';
}

void ControlPanelTest::pressLength()
{
    QFETCH(PanelKey, key);
    QFETCH(int, heldMs);
    QFETCH(char, letter);
    Rig rig;
    // The press starts at 1000 ms, not at zero. A length wrongly counted from the clock's start
    // would make 2900 ms into 3900 ms and send the long letter.
    rig.clock.advance(1000ms);

    rig.press(key);
    QCOMPARE(rig.window->keyColour(key), kWhite);
    rig.clock.advance(std::chrono::milliseconds(heldMs));
    // The disc stays white while the exchange runs.
    QColor during;
    // This must be booked before the release, which runs the exchange to its end. If the callback
    // never ran, the colour would stay invalid and the comparison with white would fail.
    rig.clock.at(rig.clock.now() + 100ms, [&] { during = rig.window->keyColour(key); });
    rig.release(key);

    QCOMPARE(during, kWhite);
    QCOMPARE(rig.window->keyColour(key), kLightGrey);
    // The handshake's 0.2 s do not count: the length is taken at the release.
    QCOMPARE(written(rig.meter), QByteArray("A") + letter);
    QCOMPARE(rig.meter.keysPressed(), std::string(1, letter));
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    QVERIFY(rig.messages.isEmpty());
}

// The last column is the virtual time once the release has returned: 200 ms for the handshake, and
// for Measurement 200 + 2000 = 2200 ms. A release outside the key waits for nothing and leaves the
// clock at 0.
void ControlPanelTest::clicks_data()
{
    QTest::addColumn<PanelKey>("key");
    QTest::addColumn<bool>("releasedOutside");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("endsAtMs");
    QTest::newRow("C") << PanelKey::C << false << QByteArray("AJ") << 200;
    QTest::newRow("Measurement, then 2 s") << PanelKey::Measurement << false << QByteArray("AG")
                                           << 2200;
    QTest::newRow("C released outside") << PanelKey::C << true << QByteArray() << 0;
    QTest::newRow("Measurement released outside")
        << PanelKey::Measurement << true << QByteArray() << 0;
}

void ControlPanelTest::clicks()
{
    QFETCH(PanelKey, key);
    QFETCH(bool, releasedOutside);
    QFETCH(QByteArray, sent);
    QFETCH(int, endsAtMs);
    Rig rig;
    bool timerStoppedInside = false;
    // 150 ms falls inside the 200 ms handshake. When nothing is sent the clock never gets there
    // and the flag stays false, which is why it is compared with whether bytes were expected.
    rig.clock.at(150ms, [&] { timerStoppedInside = !rig.line.pollRunning(); });

    rig.press(key);
    QCOMPARE(rig.window->keyColour(key), kWhite);
    rig.release(key, releasedOutside ? QPoint(-4, -4) : QPoint());

    QCOMPARE(rig.window->keyColour(key), atRest(key));
    QCOMPARE(written(rig.meter), sent);
    QCOMPARE(rig.clock.now(), std::chrono::milliseconds(endsAtMs));
    QCOMPARE(timerStoppedInside, !sent.isEmpty());
    QVERIFY(rig.line.pollRunning());
    QVERIFY(!rig.state.meterBusy);
}

// Each key meets the two obstacles separately, so a refusal can be put down to one cause.
void ControlPanelTest::refusals_data()
{
    QTest::addColumn<PanelKey>("key");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<bool>("busy");
    for (auto [name, key] : {std::pair{"T", PanelKey::T}, std::pair{"C", PanelKey::C},
                             std::pair{"R", PanelKey::R},
                             std::pair{"Measurement", PanelKey::Measurement}}) {
        QTest::addRow("%s while logging", name) << key << true << false;
        QTest::addRow("%s while MeterBusy", name) << key << false << true;
    }
}

void ControlPanelTest::refusals()
{
    QFETCH(PanelKey, key);
    QFETCH(bool, measuring);
    QFETCH(bool, busy);
    Rig rig;
    rig.state.measuring = measuring;
    // An empty lease holds nothing. Only the busy rows fill it, and it then keeps the line until
    // the release at the end.
    MeterLine::Lease other;
    if (busy)
        other = rig.otherExchange();

    // The colours still follow the mouse; nothing is sent.
    rig.press(key);
    QCOMPARE(rig.window->keyColour(key), kWhite);
    // 3.5 s is past the long-press limit, so for T and R it is the long command that is refused.
    rig.clock.advance(3500ms);
    rig.release(key);

    QCOMPARE(rig.window->keyColour(key), atRest(key));
    QVERIFY(rig.meter.written().empty());
    // A refused key must not clear a busy flag that belongs to the other exchange.
    QCOMPARE(rig.state.meterBusy, busy);
    // T and R refuse quietly while MeterBusy is set; C and Measurement say what
    // holds the line.
    const bool told = busy && (key == PanelKey::C || key == PanelKey::Measurement);
    QCOMPARE(rig.refusals.size(), std::size_t(told ? 1 : 0));
    QCOMPARE(rig.line.pollRunning(), !busy);
    other.release();
    QVERIFY(rig.line.pollRunning());
}

// Only the first key's bytes may appear; the second is dropped, not queued for later.
void ControlPanelTest::keyDuringAnotherExchangeIsRefused_data()
{
    QTest::addColumn<PanelKey>("first");
    QTest::addColumn<PanelKey>("second");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("C during T") << PanelKey::T << PanelKey::C << QByteArray("AH");
    QTest::newRow("Measurement during C") << PanelKey::C << PanelKey::Measurement
                                          << QByteArray("AJ");
    QTest::newRow("R during Measurement's pause")
        << PanelKey::Measurement << PanelKey::R << QByteArray("AG");
    QTest::newRow("T during R") << PanelKey::R << PanelKey::T << QByteArray("AK");
}

void ControlPanelTest::keyDuringAnotherExchangeIsRefused()
{
    QFETCH(PanelKey, first);
    QFETCH(PanelKey, second);
    QFETCH(QByteArray, sent);
    Rig rig;
    // The second key is pressed and released while the first one's exchange waits.
    const auto at = second == PanelKey::R ? 1000ms : 100ms;
    // The callback runs nested inside the release of the first key. 100 ms lies within the
    // handshake, while R's 1000 ms lies within Measurement's pause, between 200 and 2200 ms.
    rig.clock.at(at, [&] {
        rig.press(second);
        rig.release(second);
    });

    rig.press(first);
    rig.release(first);

    QCOMPARE(written(rig.meter), sent);
    QCOMPARE(rig.window->keyColour(second), atRest(second));
}

void ControlPanelTest::silentMeterIsReportedOnce_data()
{
    QTest::addColumn<PanelKey>("key");
    QTest::newRow("T") << PanelKey::T;
    QTest::newRow("C") << PanelKey::C;
    QTest::newRow("Measurement") << PanelKey::Measurement;
}

void ControlPanelTest::silentMeterIsReportedOnce()
{
    QFETCH(PanelKey, key);
    Rig rig;
    rig.meter.setSilent(true);

    rig.press(key);
    rig.release(key);

    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, "The meter does not answer.");
    // The command letter may go out only after the handshake is answered, so a silent meter never
    // sees it.
    QVERIFY(!written(rig.meter).contains('H') && !written(rig.meter).contains('J') &&
            !written(rig.meter).contains('G'));
    // The wait for an answer is 5 s; the 300 ms above it are slack for the steps around the wait.
    QVERIFY(rig.clock.now() >= 5s && rig.clock.now() < 5300ms);
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    QCOMPARE(rig.window->keyColour(key), atRest(key));
}

void ControlPanelTest::diagnosticDump()
{
    Rig rig;
    QPushButton *command1 = rig.window->dumpButton();
    // Out of sight, below the client area.
    QVERIFY(command1->geometry().top() >= rig.window->height());

    // click() works on a button no mouse can reach, and returns when the dump has ended.
    command1->click();

    QCOMPARE(written(rig.meter), QByteArray("AB"));
    const QStringList caption = command1->text().split(' ');
    QCOMPARE(caption.size(), 2);
    // The caption starts with the number of bytes that came, and a full dump has at least 192.
    QVERIFY(caption[0].toInt() >= 192);
    QCOMPARE(caption[1], "Completed");
    QVERIFY(rig.messages.isEmpty());
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    // Well short of the 5 s limit: the dump ends when its bytes are in and does not sit out the
    // wait.
    QVERIFY(rig.clock.now() < 400ms);
}

void ControlPanelTest::diagnosticDumpGivesUpAfterFiveSeconds()
{
    Rig rig;
    // The gap is far longer than the 5 s wait, so the count rests on the 100 scripted bytes, 92
    // short of a full dump.
    rig.meter.setResumeGap(60s);
    rig.meter.reply('B', Bytes(100, 0x55));

    rig.window->dumpButton()->click();

    QCOMPARE(rig.window->dumpButton()->text(), "100 Completed");
    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, "The diagnostic dump did not complete.");
    QVERIFY2(rig.messages[0].detail.startsWith("100 of 192 bytes came within 5 seconds"),
             qPrintable(rig.messages[0].detail));
    // 200 ms of handshake plus the full 5 s give 5200 ms.
    QVERIFY(rig.clock.now() >= 5200ms && rig.clock.now() < 5250ms);
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
}

void ControlPanelTest::keysReachNoControlOutOfSight()
{
    // The dump's key lies out of sight: Space and Tab in the active window must
    // not press it and send the meter a command the user never saw.
    Rig rig;
    rig.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.window));
    rig.meter.clearWritten();
    // Without a focus widget the events go to the window itself, as a null target would not do.
    const auto focused = [&rig] {
        return QApplication::focusWidget() ? QApplication::focusWidget() : rig.window;
    };
    // Space comes before Tab, so the widget focused at opening is tried as well as those Tab moves
    // to.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(focused(), Qt::Key_Space);
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(written(rig.meter), QByteArray());
    QCOMPARE(rig.window->dumpButton()->text(), "Command1");
}

void ControlPanelTest::opensCentredUnderThePanel()
{
    // Centred under the panel's frame, top edge on its bottom edge.
    auto under = [](const QWidget &panel, const QWidget &btn) {
        const QRect p = panel.frameGeometry();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. Without a frame,
        // top 50 and height 500 give 549, and the window starts at 550.
        return QPoint(p.left() + (p.width() - btn.frameGeometry().width()) / 2, p.bottom() + 1);
    };
    Rig rig;
    ControlPanelWindow *w = rig.window;
    QCOMPARE(w->windowTitle(), "Control Panel");
    QCOMPARE(w->pos(), under(rig.panel, *w));
    QVERIFY(w->pos().y() >= 550);

    // Shown again while open: it stays where it is.
    rig.panel.move(300, 20);
    // Panel and window have both moved, so a show() that placed the window again would be noticed.
    w->move(10, 10);
    rig.control.show();
    QCOMPARE(rig.control.window(), w);
    QCOMPARE(w->pos(), QPoint(10, 10));

    // Closed and opened again: a new window, placed anew under the panel, keys at rest.
    rig.press(PanelKey::C);
    // A QPointer turns null when its object is destroyed, which tells a deleted window from one
    // merely hidden.
    QPointer<ControlPanelWindow> closed(w);
    w->close();
    QVERIFY(!rig.control.window());
    // Deferred deletes wait for the event loop, which does not run here, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!closed);
    rig.control.show();
    w = rig.control.window();
    QVERIFY(w);
    QCOMPARE(w->pos(), under(rig.panel, *w));
    // The panel now has its top at 20, and 20 + 500 = 520.
    QVERIFY(w->pos().y() >= 520);
    QCOMPARE(w->keyColour(PanelKey::C), kLightGrey);
}

void ControlPanelTest::buttonsKeyAndSetMode()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    MeterState state;
    MeterLine line(meter, clock, state);
    // The main window's key as the program wires it.
    PanelWindow panel(state, QStringLiteral("Simulator"));
    ControlPanel *control =
        new ControlPanel(line, &panel, [](QMessageBox::Icon, const QString &, const QString &) {});
    // Passing the control as context object ends the connection when the control is destroyed, so
    // the lambda cannot call a dead one.
    QObject::connect(&panel, &PanelWindow::keyPressed, control, [control](const QString &key) {
        if (key == QLatin1String("Buttons"))
            control->show();
    });
    // The lambda does not look at SET mode, so the refusal has to come from pressKey() or show().
    state.flags.setMode = true;
    panel.pressKey(QStringLiteral("Buttons"));
    QVERIFY(!control->window());

    state.flags.setMode = false;
    panel.pressKey(QStringLiteral("Buttons"));
    QVERIFY(control->window());

    // In SET mode an open control panel keeps working.
    state.flags.setMode = true;
    // No virtual time passes between press and release, so R sends its short letter 'K'.
    QTest::mousePress(control->window()->key(PanelKey::R), Qt::LeftButton);
    QTest::mouseRelease(control->window()->key(PanelKey::R), Qt::LeftButton);
    QCOMPARE(meter.keysPressed(), std::string("K"));
}

QTEST_MAIN(ControlPanelTest)
#include "tst_controlpanel.moc"
