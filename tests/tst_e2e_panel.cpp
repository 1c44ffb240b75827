// End to end through the real serial path: meter-sim on a pseudo-terminal, the
// port window given its device, and the main window following the meter.
#include "eventloopclock.h"
#include "metersimprocess.h"
#include "panelwindow.h"
#include "startup.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

// Steps carried out by a timer, each when its condition holds, in order: timers
// fire inside the nested event loops of the program's waits too.
class Steps {
public:
    Steps()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            while (m_next < m_steps.size() && m_steps[m_next].first()) {
                m_steps[m_next].second();
                ++m_next;
            }
        });
        m_timer.start();
    }
    void add(std::function<bool()> when, std::function<void()> then)
    {
        m_steps.emplace_back(std::move(when), std::move(then));
    }
    bool done() const { return m_next == m_steps.size(); }

private:
    QTimer m_timer;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    std::size_t m_next = 0;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class EndToEndPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void panelFollowsTheMeter();
    void silenceShowsNoComAndRecovers();
    void unpluggedLineIsReopenedWithoutSpinning();
    void unopenableDeviceEndsWithMessage();
    void closingPortWindowWithoutChoiceEnds();

private:
    QLabel *label(const char *name) { return m_startup->panel()->findChild<QLabel *>(name); }
    void startPanel(const QString &device);

    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<EventLoopClock> m_clock;
    std::unique_ptr<Startup> m_startup;
};

void EndToEndPanelTest::init()
{
    QVERIFY(m_dir.isValid());
    m_link = m_dir.filePath(QStringLiteral("meter"));
    m_clock = std::make_unique<EventLoopClock>();
    m_startup = std::make_unique<Startup>(*m_clock, QStringList());
    m_startup->setFailureBox([](const QString &, const QString &) {});
}

void EndToEndPanelTest::cleanup()
{
    m_startup.reset();
    m_clock.reset();
}

void EndToEndPanelTest::startPanel(const QString &device)
{
    PortWindow &port = m_startup->portWindow();
    port.show();
    port.portBox()->setEditText(device);
    QTest::mouseClick(port.okButton(), Qt::LeftButton);
}

void EndToEndPanelTest::panelFollowsTheMeter()
{
    MeterSim sim(m_link, {"--no-lively"});
    QVERIFY(sim.started());
    sim.send("show 12.34 -5.67 0.89");
    startPanel(m_link);
    PanelWindow *panel = m_startup->panel();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(!m_startup->portWindow().isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(label("LblUp")->text(), QStringLiteral("12.34"), 5000);
    QCOMPARE(label("LblMd")->text(), QStringLiteral("-5.670"));
    QCOMPARE(label("LblDn")->text(), QStringLiteral("0.890"));
    QCOMPARE(label("LblCOM")->text(), QStringLiteral("meter"));
    QCOMPARE(label("LblCOM")->toolTip(), m_link); // the device in full
    QVERIFY(label("LblLab(0)")->isVisible());

    sim.send("show 45.6 1.5 -2");
    QTRY_COMPARE_WITH_TIMEOUT(label("LblUp")->text(), QStringLiteral("45.60"), 3000);
    QCOMPARE(label("LblDn")->text(), QStringLiteral("-2.000"));
    // The keep-alive reaches the meter.
    QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains("rx M"), 3000);
}

void EndToEndPanelTest::silenceShowsNoComAndRecovers()
{
    MeterSim sim(m_link);
    QVERIFY(sim.started());
    startPanel(m_link);
    QTRY_VERIFY_WITH_TIMEOUT(!label("LblUp")->text().isEmpty(), 5000);
    QCOMPARE(label("LblCOM")->text(), QStringLiteral("meter"));

    // While the link is lost the poll tick waits inside its own event loop: the
    // meter is steered from a timer that runs inside that wait.
    Steps steps;
    steps.add([&] { return label("LblCOM")->text() == QLatin1String("No COM"); },
              [&] { sim.send("silence off"); });
    steps.add([&] { return label("LblCOM")->text() == QLatin1String("meter"); }, [] {});
    sim.send("silence on");
    // Four 2-second attempts before the link counts as lost, then back at once.
    QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 15000);
    const QString before = label("LblWith232")->text();
    QTRY_VERIFY_WITH_TIMEOUT(label("LblWith232")->text() != before, 3000);
}

void EndToEndPanelTest::unpluggedLineIsReopenedWithoutSpinning()
{
    auto sim = std::make_unique<MeterSim>(m_link);
    QVERIFY(sim->started());
    startPanel(m_link);
    QTRY_VERIFY_WITH_TIMEOUT(!label("LblUp")->text().isEmpty(), 5000);

    std::unique_ptr<MeterSim> again;
    double cpuAtLoss = 0, cpuUsed = -1;
    QElapsedTimer sinceLoss;
    Steps steps;
    steps.add([&] { return label("LblCOM")->text() == QLatin1String("No COM"); },
              [&] {
                  cpuAtLoss = cpuSeconds();
                  sinceLoss.start();
              });
    // Two quiet seconds with the line gone: a port left open after the far end
    // closed reports errors in a tight loop and takes a whole core.
    steps.add([&] { return sinceLoss.isValid() && sinceLoss.elapsed() >= 2000; },
              [&] {
                  cpuUsed = cpuSeconds() - cpuAtLoss;
                  // A new meter behind the same link, as an adapter plugged in again.
                  again = std::make_unique<MeterSim>(m_link);
                  again->started();
              });
    steps.add([&] { return label("LblCOM")->text() == QLatin1String("meter"); }, [] {});
    // The far end goes away, as an adapter pulled out.
    sim.reset();
    QTRY_VERIFY_WITH_TIMEOUT(steps.done(), 20000);
    QVERIFY2(cpuUsed >= 0 && cpuUsed < 0.5,
             qPrintable(QStringLiteral("CPU %1 s in 2 s without a line").arg(cpuUsed)));
    QTRY_VERIFY_WITH_TIMEOUT(again->received().contains("rx M"), 12000);
}

void EndToEndPanelTest::unopenableDeviceEndsWithMessage()
{
    QString shownText, shownDetail;
    m_startup->setFailureBox([&](const QString &text, const QString &detail) {
        shownText = text;
        shownDetail = detail;
    });
    QSignalSpy failed(m_startup.get(), &Startup::failed);
    startPanel(m_dir.filePath(QStringLiteral("no-such-device")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(shownText, QStringLiteral("No device found, try again!"));
    QVERIFY(!shownDetail.isEmpty());
    QVERIFY(!m_startup->panel());

    // An unrecognised name (lower case) opens nothing either.
    auto other = std::make_unique<Startup>(*m_clock, QStringList());
    other->setFailureBox([&](const QString &text, const QString &) { shownText = text; });
    QSignalSpy failedAgain(other.get(), &Startup::failed);
    shownText.clear();
    other->choose(QStringLiteral("com3"));
    QCOMPARE(failedAgain.count(), 1);
    QCOMPARE(shownText, QStringLiteral("No device found, try again!"));
}

void EndToEndPanelTest::closingPortWindowWithoutChoiceEnds()
{
    QSignalSpy abandoned(m_startup.get(), &Startup::abandoned);
    m_startup->portWindow().show();
    m_startup->portWindow().close();
    QCOMPARE(abandoned.count(), 1);

    // Closed after a choice, it ends nothing: the main window goes on.
    MeterSim sim(m_link);
    QVERIFY(sim.started());
    auto other = std::make_unique<Startup>(*m_clock, QStringList());
    QSignalSpy otherAbandoned(other.get(), &Startup::abandoned);
    other->portWindow().show();
    other->choose(m_link);
    QVERIFY(other->panel());
    QCOMPARE(otherAbandoned.count(), 0);
    QVERIFY(!other->portWindow().isVisible());
}

QTEST_MAIN(EndToEndPanelTest)
#include "tst_e2e_panel.moc"
