// End to end through the real serial path: meter-sim on a pseudo-terminal at
// 19200 baud, the serial port adapter, the event-loop clock and the main window
// with the "Cal", "Buttons" and "Memory" commands installed; and a live-logged
// row exported as the meter sent it.
#include "controlpanel.h"
#include "eventloopclock.h"
#include "listexport.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "memorydownload.h"
#include "meterbytes.h"
#include "metersimprocess.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "serialbyteport.h"
#include "session.h"
#include "settingscommand.h"
#include "settingsexchange.h"
#include "settingswindow.h"
#include "simulatedmeter.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The program as main() builds it, against one meter-sim.
struct Program {
    // Members are built in this order: the link path needs the directory, and the simulator and
    // the port need the link. Destruction runs backwards, so the directory is removed last.
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("meter"));
    MeterSim sim;
    EventLoopClock clock;
    SerialBytePort port{link, QStringLiteral("meter")};
    std::unique_ptr<Session> session;
    // This pointer and the three command pointers below are borrowed from the session: null until
    // start() sets them, and not to be used once the session is reset.
    PanelWindow *panel = nullptr;
    QStringList messages;
    SettingsCommand *settings = nullptr;
    ControlPanel *controlPanel = nullptr;
    MemoryCommand *memory = nullptr;

    explicit Program(const QStringList &simArguments) : sim(link, simArguments) {}

    // Gives false when meter-sim did not start, the session does not load, or no display text
    // arrives within 5 s. The command pointers are set only after a successful load, so a test
    // must check the result before it touches them.
    bool start()
    {
        if (!sim.started())
            return false;
        // Texts are collected instead of shown, since a modal box would hold up the test. The
        // callback passed to setMessageBox() below fills the same list, so messages from both
        // routes stand in order of arrival.
        auto record = [this](QMessageBox::Icon, const QString &text, const QString &) {
            messages << text;
        };
        session =
            std::make_unique<Session>(port, clock, 0, QStringLiteral("meter"), nullptr, record);
        panel = &session->panel();
        std::string reason;
        if (!session->load(&reason))
            return false;
        panel->show();
        settings = &session->settings();
        controlPanel = &session->controlPanel();
        memory = &session->memory();
        session->setMessageBox([this](const QString &text, const QString &) { messages << text; });
        // The meter is heard once its display shows.
        return QTest::qWaitFor([this] { return !session->poll().view().up.text.empty(); }, 5000);
    }
    // The messages are declared after the session, so by default they would be destroyed before
    // it, although its callbacks append to them. Resetting here ends the session while every
    // member still exists.
    ~Program() { session.reset(); }
};

} // namespace

// Each test builds its own Program, with its own meter-sim and link, so no letters, rows or
// messages carry over from one test to the next.
class EndToEndCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void calShowsTheMetersSettings();
    void controlPanelKeysReachTheMeter();
    void memoryDownloadAtLineSpeed();
    void measureDuringDownloadIsRefused();
    void liveRowExportsWhatTheMeterSent();
};

void EndToEndCommandsTest::calShowsTheMetersSettings()
{
    Program program({"--no-lively"});
    QVERIFY(program.start());

    // The key press returns when the command has ended, so its window and messages can be checked
    // straight away.
    program.panel->pressKey(QStringLiteral("Cal"));

    SettingsWindow *window = program.settings->window();
    QVERIFY2(window, qPrintable(program.messages.join('\n')));
    // The comparison is exact: a target reply that had to be asked for again would add a second
    // 'E' and fail here.
    QCOMPARE(program.sim.letters(), QByteArray("EF"));
    // What meter-sim keeps, as the settings window must show it.
    const sim::MeterSettingsScript s = sim::LivelyModel::defaultSettings();
    QCOMPARE(window->numberText(), QString::number(s.settingNumber));
    for (int i = 0; i < 6; ++i) {
        QString text = QString::fromStdString(formatSetting(s.targets[std::size_t(i)]));
        // The signs of targets 1 and 2 are kept apart from their magnitudes, in bits 0x40 and 0x80
        // of signFlags, so the minus is added by hand. With both bits set, both texts get one; the
        // other four targets have no sign here.
        if ((i == 1 && (s.signFlags & 0x40)) || (i == 2 && (s.signFlags & 0x80)))
            text.prepend('-');
        QCOMPARE(window->targetText(i), text);
    }
    for (int i = 0; i < 7; ++i)
        QCOMPARE(window->toleranceText(i),
                 QString::fromStdString(formatSetting(s.tolerances[std::size_t(i)])));
    // Row 7 is not an eighth tolerance but the warning level, a plain number with a percent sign,
    // so it does not go through formatSetting().
    QCOMPARE(window->toleranceText(7), QString::number(s.warningLevel) + '%');
    // The lists judge their rows by the same tolerances.
    const std::optional<Tolerances> tolerances = program.session->lists().tolerances();
    QVERIFY(tolerances);
    // The meter's settings count in thousandths, the lists in whole units: 1500 there is 1.5 here.
    QCOMPARE(tolerances->lPlus, s.tolerances[0] / 1000.0);
    QCOMPARE(tolerances->bMinus, s.tolerances[5] / 1000.0);
    QCOMPARE(tolerances->eab, s.tolerances[6] / 1000.0);
    QCOMPARE(tolerances->warningPercent, int(s.warningLevel));
    QVERIFY(program.messages.isEmpty());
    // A finished command must hand the line back: no busy mark left, and the display poll running
    // again.
    QVERIFY(!program.session->state().meterBusy);
    QVERIFY(program.session->line().pollRunning());
}

void EndToEndCommandsTest::controlPanelKeysReachTheMeter()
{
    Program program({"--no-lively"});
    QVERIFY(program.start());
    program.panel->pressKey(QStringLiteral("Buttons"));
    ControlPanelWindow *buttons = program.controlPanel->window();
    QVERIFY(buttons);

    // The wait between press and release keeps the event loop turning, so the window sees a real
    // hold; its length decides which letter a key sends.
    auto hold = [&](PanelKey key, int ms) {
        QTest::mousePress(buttons->key(key), Qt::LeftButton);
        QTest::qWait(ms);
        QTest::mouseRelease(buttons->key(key), Qt::LeftButton);
    };
    // In order, the six holds give H, L, J, G, I, K. T sends 'H' when short and 'I' when held 3.1
    // s; R sends 'K' when short and 'L' when held.
    hold(PanelKey::T, 50);
    hold(PanelKey::R, 3100);
    hold(PanelKey::C, 50);
    hold(PanelKey::Measurement, 50);
    hold(PanelKey::T, 3100);
    hold(PanelKey::R, 200);

    // Retried, because the last letter may still be on its way to meter-sim when the mouse is
    // released.
    QTRY_COMPARE_WITH_TIMEOUT(program.sim.letters(), QByteArray("HLJGIK"), 3000);
    QVERIFY(program.messages.isEmpty());
    QVERIFY(!program.session->state().meterBusy);
    QVERIFY(program.session->line().pollRunning());
}

void EndToEndCommandsTest::memoryDownloadAtLineSpeed()
{
    Program program({"--no-lively", "--records", "255"});
    QVERIFY(program.start());
    // meter-sim's records, made the same way in-process.
    SimulatedMeter same;
    same.setPlausibleRecords(255);
    const std::vector<std::string> expected =
        memoryRows(sim::memoryReply(same.records()), 255);

    program.panel->pressKey(QStringLiteral("Memory"));

    ReadingListWindow *list = program.session->lists().dataList();
    QVERIFY2(list, qPrintable(program.messages.join('\n')));
    QVERIFY(program.messages.isEmpty());
    // One 'N' brings all 255 records; they are not asked for one by one.
    QCOMPARE(program.sim.letters(), QByteArray("N"));
    QCOMPARE(list->windowTitle(), QStringLiteral("100.0% Completed"));
    // Row 0 is the header, so 255 records make 256 rows, and row r is compared with expected[r -
    // 1].
    QCOMPARE(list->rowCount(), 256);
    for (int r = 1; r <= 255; ++r) {
        QStringList cells;
        for (int c = 0; c < 28; ++c)
            cells << list->cellText(r, c);
        QCOMPARE(cells.join('\t'), QString::fromStdString(expected[std::size_t(r - 1)]));
    }
    QVERIFY(!program.session->state().meterBusy);
    QVERIFY(program.session->line().pollRunning());
}

void EndToEndCommandsTest::measureDuringDownloadIsRefused()
{
    // "Measure" pressed in the middle of a download at line speed: refused with a
    // word on what runs; the download's rows come out exact.
    Program program({"--no-lively", "--records", "60"});
    QVERIFY(program.start());
    SimulatedMeter same;
    same.setPlausibleRecords(60);
    const std::vector<std::string> expected = memoryRows(sim::memoryReply(same.records()), 60);
    bool pressed = false;
    // The timer fires inside the event loop that the Memory command runs while it waits, so
    // "Measure" arrives before the outer key press has returned. The captured locals outlive the
    // download.
    QTimer::singleShot(600, program.panel, [&] {
        pressed = true;
        program.panel->pressKey(QStringLiteral("Measure"));
    });

    program.panel->pressKey(QStringLiteral("Memory"));

    // Shows that the timer fired before the download ended; otherwise the checks below would prove
    // nothing about a refusal.
    QVERIFY(pressed);
    QCOMPARE(program.messages, QStringList{QStringLiteral(
                                   "A memory download is running. Try again when it has "
                                   "finished.")});
    QVERIFY(!program.session->state().measuring);
    // Logging has its own list, apart from the download's data list, and a refused "Measure" must
    // not open it.
    QVERIFY(!program.session->lists().list());
    ReadingListWindow *list = program.session->lists().dataList();
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 61);
    for (int r = 1; r <= 60; ++r) {
        QStringList cells;
        for (int c = 0; c < 28; ++c)
            cells << list->cellText(r, c);
        QCOMPARE(cells.join('\t'), QString::fromStdString(expected[std::size_t(r - 1)]));
    }
    // Leaves time for a late 'G' from the refused key to show up in meter-sim's letters before
    // they are compared.
    QTest::qWait(300);
    QCOMPARE(program.sim.letters(), QByteArray("N"));
    QVERIFY(program.session->line().pollRunning());
}

void EndToEndCommandsTest::liveRowExportsWhatTheMeterSent()
{
    Program program({"--no-lively"});
    QVERIFY(program.start());
    // Values in thousandths that the grid's four digits would cut, the widest
    // magnitude both ways, a negative zero.
    const QStringList sent = {"95678", "100000", "108883", "52345", "-42501", "28300",
                              "8388607", "-8388607", "313", "-0",   "255000", "7",
                              "99999", "-1200", "400", "-300", "345", "-2375", "700",
                              "300", "2500", "-200", "1", "-2", "1000", "2000", "-3000"};
    program.sim.send("measurement " + sent.join(' ').toLatin1());
    // A few display frames carry the new block before logging starts.
    QTest::qWait(1000);

    // Taken before logging starts, so that a run across midnight accepts either day below.
    const QDate dayBefore = QDate::currentDate();
    program.panel->pressKey(QStringLiteral("Measure"));
    ReadingListWindow *list = program.session->lists().list();
    QVERIFY(list);
    // Two rows are the header and the first reading. The second "Measure" then stops logging, so
    // the list no longer grows while it is exported.
    QTRY_VERIFY_WITH_TIMEOUT(list->rowCount() >= 2, 10000);
    program.panel->pressKey(QStringLiteral("Measure"));
    // 95678 is 95.678, and the grid cuts it to four digits without rounding up to 95.68. The
    // export must still give all three decimals.
    QCOMPARE(list->cellText(1, 1), QStringLiteral("95.67")); // the grid keeps its texts

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("live.csv"));
    QCOMPARE(exportCsvFile(list->readingList(), kCsvCommaPoint, name), QString());
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().mid(3).split('\n');
    QVERIFY(lines.size() >= 3);
    // lines[0] is the header and lines[1] the first reading; trimmed() removes a carriage return
    // left by splitting at the newline.
    const QList<QByteArray> cells = lines[1].trimmed().split(',');
    // One date and time, 27 values and two differences make 30 cells.
    QCOMPARE(cells.size(), 30);
    // The reading's date and time, then every value exactly as sent.
    const QDate day = QDate::fromString(QString::fromLatin1(cells[0].left(10)), Qt::ISODate);
    QVERIFY2(day == dayBefore || day == QDate::currentDate(), cells[0].constData());
    // Ten characters of date, the 'T' and eight of time, as in 2000-01-31T09:15:02.
    QCOMPARE(cells[0].size(), 19);
    QCOMPARE(cells[0][10], 'T');
    for (int i = 1; i <= 27; ++i) {
        const QByteArray value = sent[i - 1].toLatin1();
        // The sign is taken from the text, since the integer 0 would lose it: "-0" must come out
        // as -0.000. The magnitude is split at the thousands and padded, so "-42501" gives -42.501
        // and "7" gives 0.007.
        const bool negative = value.startsWith('-');
        const int magnitude = value.mid(negative ? 1 : 0).toInt();
        const QByteArray expected = (negative ? "-" : "") +
                                    QByteArray::number(magnitude / 1000) + '.' +
                                    QByteArray::number(magnitude % 1000).rightJustified(3, '0');
        QCOMPARE(cells[i], expected);
    }
    QVERIFY(!cells[28].isEmpty() && !cells[29].isEmpty()); // the differences are valid
}

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it;
// without that the meta-object is missing at link time.
QTEST_MAIN(EndToEndCommandsTest)
#include "tst_e2e_commands.moc"
