// The display poll (frame collection, keep-alive, recovery, logging step) against
// the simulated meter in virtual time, and the display picture's rules.
#include "displaypoll.h"
#include "framerhythm.h"
#include "meterbytes.h"
#include "panelview.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Observer : PollObserver {
    int lost = 0, heard = 0;
    std::vector<int> shownCounts;
    std::vector<std::string> rows;
    std::function<void(const PanelView &)> shown;
    void pollCountShown(int n) override { shownCounts.push_back(n); }
    void panelChanged(const PanelView &v) override
    {
        if (shown)
            shown(v);
    }
    void rowLogged(const std::string &row) override { rows.push_back(row); }
    std::string clockTime() const override { return "10:11:12"; }
    void linkLost() override { ++lost; }
    void linkHeard() override { ++heard; }
};

int countOf(const Bytes &bytes, char letter)
{
    return int(std::count(bytes.begin(), bytes.end(), std::uint8_t(letter)));
}

Bytes frameOf(const sim::DisplayState &state, const Bytes &block = sim::MeasurementBlockBuilder())
{
    return sim::displayFrame(state, block);
}

// A quiet meter whose line is filled by scheduled bursts only.
struct QuietMeter {
    SimulatedMeter meter;
    QuietMeter() { meter.setStreaming(false); }
    void burst(std::chrono::milliseconds at, Bytes bytes)
    {
        meter.at(at, [bytes](SimulatedMeter &m) { m.sendRaw(bytes); });
    }
};


// The simulated meter seen through a port that notes when each attempt at a
// frame began (the receive buffer cleared).
struct WatchedPort : BytePort {
    explicit WatchedPort(SimulatedMeter &m) : meter(m) {}
    bool open(std::string *error) override { return meter.open(error); }
    void write(const Bytes &bytes) override { meter.write(bytes); }
    Bytes readAvailable() override { return meter.readAvailable(); }
    void clearInput() override
    {
        clears.push_back(meter.now());
        meter.clearInput();
    }
    std::optional<std::size_t> available() override { return meter.available(); }
    bool isConnected() const override { return meter.isConnected(); }
    std::string name() const override { return meter.name(); }

    SimulatedMeter &meter;
    std::vector<SimulatedMeter::Micros> clears;
};

// Timer1's ticks, each collecting one frame, until `until` in virtual time; with a
// rhythm where given. Notes each attempt (from its clear to the next clear or to
// the frame's acceptance) and counts the wake-ups from `countFrom` on.
struct TickRun {
    struct Attempt {
        SimulatedMeter::Micros begun, ended;
    };
    std::vector<Attempt> attempts;
    int accepted = 0, notAccepted = 0;
    long long wakeUps = 0;
    int acceptedCounted = 0;
};

TickRun runTicks(SimulatedMeter &meter, VirtualClock &clock, FrameRhythm *rhythm,
                 std::chrono::milliseconds until, std::chrono::milliseconds countFrom)
{
    TickRun run;
    WatchedPort port(meter);
    std::chrono::milliseconds pace{0};
    long long wakeUpsAtStart = -1;
    int acceptedAtStart = 0;
    while (clock.now() < until) {
        clock.waitUntil(pace);
        if (wakeUpsAtStart < 0 && clock.now() >= countFrom) {
            wakeUpsAtStart = clock.wakeUps();
            acceptedAtStart = run.accepted;
        }
        port.clears.clear();
        Bytes frame;
        const CollectResult got = collectFrame(port, clock, frame, {}, rhythm);
        port.clears.push_back(meter.now());
        for (std::size_t i = 0; i + 1 < port.clears.size(); ++i)
            run.attempts.push_back({port.clears[i], port.clears[i + 1]});
        if (got == CollectResult::Accepted && frame.size() == 105 && frame.front() == 0x02 &&
            frame.back() == 0x03)
            ++run.accepted;
        else
            ++run.notAccepted;
        // The next tick at the first of Timer1's points after this one has ended.
        while (pace <= clock.now())
            pace += 150ms;
    }
    run.wakeUps = clock.wakeUps() - std::max(wakeUpsAtStart, 0LL);
    run.acceptedCounted = run.accepted - acceptedAtStart;
    return run;
}

// When a meter that starts a frame every `period` (the first at 0) has handed on
// bytes, through an adapter that hands them on every `step` (0: at once).
struct Schedule {
    long long periodUs, stepUs;
    long long due(long long n) const // the stream's n-th byte (from 0) has come off the line
    {
        return n / 105 * periodUs + (n % 105 + 1) * 1'000'000 / 1920;
    }
    long long handedOn(long long n) const
    {
        const long long d = due(n);
        return stepUs > 0 ? (d + stepUs - 1) / stepUs * stepUs : d;
    }
    long long handedOnBy(long long t) const // how many bytes, in all
    {
        long long n = t / periodUs * 105; // whole frames before the one under way
        while (handedOn(n) <= t)
            ++n;
        while (n > 0 && handedOn(n - 1) > t)
            --n;
        return n;
    }
};

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    // Frame collection.
    void acceptsFramedFrame();
    void ignoresBytesBeyond105();
    void shortAttemptsEndInAwaitLink_data();
    void shortAttemptsEndInAwaitLink();
    void exactly104BytesIsAFailure();
    void misframedFramesRestartWithoutCounting();
    void unpluggedLineIsLostAtOnce();
    void collectionSleepsWhileTheFrameComes();
    void collectionSleepsOnTheMetersBeat_data();
    void collectionSleepsOnTheMetersBeat();
    void collectionFollowsAChangedBeat();
    // The tick.
    void keepAliveEveryFiftyTicks();
    void silenceShowsNoComAndRecovers();
    void ticksNeverOverlap();
    void loggingTickAddsRowAndTriggersMeasurement();
    void loggingSkipsRowOnMeterError();
    void loggingHandshakeFailureHandsOverToAwaitLink();
    void loggingStoppedAfterItsLastG_data();
    void loggingStoppedAfterItsLastG();
    void loggingAfterTheMeterFellSilent_data();
    void loggingAfterTheMeterFellSilent();
    void frameShownOnceUnlessTheTickWaits_data();
    void frameShownOnceUnlessTheTickWaits();
    // The picture.
    void setModeCoversAndEndsTick();
    void failBeatsWarnAndBlinks();
    void lchDeltaEWarnBlinksUpper();
    void readNoNumberSilencesJudgement();
    void toleranceView_data();
    void toleranceView();
    void backFromToleranceView();
    void errorAndNoDataEndTheTick_data();
    void errorAndNoDataEndTheTick();
    void memBlinkToggles();
};

void PanelTest::acceptsFramedFrame()
{
    // Bytes 2 to 104 may hold anything.
    QuietMeter q;
    Bytes frame(105, 0xFF);
    frame.front() = 0x02;
    frame.back() = 0x03;
    q.burst(100ms, frame);
    VirtualClock clock(q.meter);
    Bytes got;
    QCOMPARE(collectFrame(q.meter, clock, got), CollectResult::Accepted);
    QCOMPARE(got, frame);
}

void PanelTest::ignoresBytesBeyond105()
{
    QuietMeter q;
    Bytes collection(110, 0x11);
    collection[0] = 0x02;
    collection[104] = 0x03;
    q.burst(100ms, collection);
    VirtualClock clock(q.meter);
    Bytes got;
    QCOMPARE(collectFrame(q.meter, clock, got), CollectResult::Accepted);
    QCOMPARE(got.size(), std::size_t(105));
    QCOMPARE(got.back(), std::uint8_t(0x03));
}

void PanelTest::shortAttemptsEndInAwaitLink_data()
{
    QTest::addColumn<bool>("perfectFourth");
    QTest::newRow("nothing in the fourth") << false;
    QTest::newRow("a perfect frame in the fourth") << true;
}

void PanelTest::shortAttemptsEndInAwaitLink()
{
    QFETCH(bool, perfectFourth);
    QuietMeter q;
    // 60 bytes in each of three 2-second attempts.
    for (auto t : {1000ms, 3100ms, 5200ms})
        q.burst(t, Bytes(60, 0x02));
    if (perfectFourth)
        q.burst(7000ms, frameOf(sim::DisplayState{}));
    VirtualClock clock(q.meter);
    Bytes got;
    QCOMPARE(collectFrame(q.meter, clock, got), CollectResult::LinkLost);
    // Three full windows of 2 s, then the fourth ends as soon as it holds a
    // frame, or after its own 2 s.
    QVERIFY(clock.now() > (perfectFourth ? 7000ms : 8000ms));
    QVERIFY(clock.now() < 8300ms);
}

void PanelTest::exactly104BytesIsAFailure()
{
    QuietMeter q;
    Bytes shortFrame(104, 0x00);
    shortFrame[0] = 0x02;
    q.burst(100ms, shortFrame);
    VirtualClock clock(q.meter);
    Bytes got;
    QCOMPARE(collectFrame(q.meter, clock, got), CollectResult::LinkLost);
    QVERIFY(clock.now() < 2100ms); // the first attempt already fails
}

void PanelTest::misframedFramesRestartWithoutCounting()
{
    // Far more misframed frames than there are attempts: none of them counts.
    SimulatedMeter meter;
    meter.misframeNextFrames(40, SimulatedMeter::Misframe::Stx);
    VirtualClock clock(meter);
    Bytes got;
    QCOMPARE(collectFrame(meter, clock, got), CollectResult::Accepted);
    QCOMPARE(got.front(), std::uint8_t(0x02));
    QVERIFY(clock.now() > 4000ms);
}

void PanelTest::unpluggedLineIsLostAtOnce()
{
    SimulatedMeter meter;
    meter.unplug();
    VirtualClock clock(meter);
    Bytes got;
    QCOMPARE(collectFrame(meter, clock, got), CollectResult::LinkLost);
    QVERIFY(clock.now() < 100ms);
}

void PanelTest::collectionSleepsWhileTheFrameComes()
{
    // A frame that starts at 100 ms is through at 154.7 ms. The collection notices
    // it within 20 ms and waits 20 ms more, waking the program four times, where
    // reading every 20 ms wakes it nine times.
    QuietMeter q;
    q.burst(100ms, frameOf(sim::DisplayState{}));
    VirtualClock clock(q.meter);
    Bytes got;
    QCOMPARE(collectFrame(q.meter, clock, got), CollectResult::Accepted);
    QVERIFY(clock.now() >= 175ms && clock.now() <= 195ms);
    QVERIFY2(clock.wakeUps() <= 4, qPrintable(QString::number(clock.wakeUps())));
}

void PanelTest::collectionSleepsOnTheMetersBeat_data()
{
    QTest::addColumn<int>("period");  // ms, frame start to frame start
    QTest::addColumn<int>("handOn");  // ms between the pieces an adapter hands on; 0: each byte
    QTest::addColumn<bool>("sleeps"); // whether the beat can be learnt
    QTest::newRow("120 ms, each byte as it comes") << 120 << 0 << true;
    QTest::newRow("120 ms, 16 ms pieces") << 120 << 16 << true;
    QTest::newRow("100 ms, 16 ms pieces") << 100 << 16 << true;
    // A slow beat leaves long pauses that the looking steps over: whole frames
    // come between two reads, which tell too little of where a frame starts.
    QTest::newRow("200 ms, 16 ms pieces") << 200 << 16 << false;
    QTest::newRow("250 ms, 16 ms pieces") << 250 << 16 << false;
    // An adapter that holds bytes back longer than 20 ms: sleeping on the beat
    // would end attempts later than looking every 20 ms does.
    QTest::newRow("120 ms, 32 ms pieces") << 120 << 32 << false;
}

void PanelTest::collectionSleepsOnTheMetersBeat()
{
    // Once the meter's beat is known, an attempt sleeps until its 105th byte is in
    // and 20 ms more, in one wait, and wakes the program far less. Each attempt
    // still ends as reading every 20 ms and waiting 20 ms after the read that
    // finds the 105th byte would end it: 20 to 40 ms after that byte was handed
    // on (a little more for timer rounding). That moment decides which frame the
    // next attempt gets.
    QFETCH(int, period);
    QFETCH(int, handOn);
    QFETCH(bool, sleeps);
    const Schedule schedule{period * 1000LL, handOn * 1000LL};

    TickRun runs[2];
    for (int withRhythm = 0; withRhythm < 2; ++withRhythm) {
        SimulatedMeter meter;
        meter.setFramePeriod(std::chrono::milliseconds(period));
        meter.setHandOnStep(std::chrono::milliseconds(handOn));
        VirtualClock clock(meter);
        FrameRhythm rhythm;
        runs[withRhythm] = runTicks(meter, clock, withRhythm ? &rhythm : nullptr, 30s, 10s);
        const TickRun &run = runs[withRhythm];
        QCOMPARE(run.notAccepted, 0);
        QVERIFY(run.accepted > 30 * 1000 / std::max(period, 150) / 3);
        for (const auto &attempt : run.attempts) {
            const long long in = schedule.handedOn(schedule.handedOnBy(attempt.begun.count()) + 104);
            const double after = double(attempt.ended.count() - in) / 1000.0;
            QVERIFY2(after >= 20 && after <= 45,
                     qPrintable(QStringLiteral("an attempt begun at %1 ms ended %2 ms after its "
                                               "105th byte was in (%3)")
                                    .arg(attempt.begun.count() / 1000.0)
                                    .arg(after)
                                    .arg(withRhythm ? "on the beat" : "looking")));
        }
        if (withRhythm && sleeps)
            QVERIFY(rhythm.period() && std::abs(*rhythm.period() - period) < 1.0);
    }
    const double with = double(runs[1].wakeUps) / runs[1].acceptedCounted;
    const double without = double(runs[0].wakeUps) / runs[0].acceptedCounted;
    if (sleeps)
        QVERIFY2(with <= 3.0 && with < without / 1.5,
                 qPrintable(QStringLiteral("%1 wake-ups a frame on the beat, %2 looking")
                                .arg(with)
                                .arg(without)));
    else
        QVERIFY2(with <= without * 1.1,
                 qPrintable(QStringLiteral("%1 wake-ups a frame with a rhythm, %2 looking")
                                .arg(with)
                                .arg(without)));
}

void PanelTest::collectionFollowsAChangedBeat()
{
    // The meter pauses its frames and starts them again on another beat, sends a
    // few stray bytes between two frames (the count no longer lines up with the
    // frames), then changes its beat without a pause: the collection goes on
    // taking whole frames and learns the new beat.
    SimulatedMeter meter;
    meter.setHandOnStep(16ms);
    meter.at(8000ms, [](SimulatedMeter &m) { m.setStreaming(false); });
    meter.at(8437ms, [](SimulatedMeter &m) { m.setStreaming(true); });
    meter.at(12070ms, [](SimulatedMeter &m) { m.sendRaw(Bytes(7, 0x55)); });
    meter.at(16000ms, [](SimulatedMeter &m) { m.setFramePeriod(100ms); });
    VirtualClock clock(meter);
    FrameRhythm rhythm;
    const TickRun run = runTicks(meter, clock, &rhythm, 30s, 20s);
    QCOMPARE(run.notAccepted, 0);
    QVERIFY(rhythm.period() && std::abs(*rhythm.period() - 100.0) < 1.0);
    QVERIFY2(double(run.wakeUps) / run.acceptedCounted <= 3.0,
             qPrintable(QStringLiteral("%1 wake-ups for %2 frames").arg(run.wakeUps).arg(run.acceptedCounted)));
}

void PanelTest::keepAliveEveryFiftyTicks()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    MeterState state;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);

    for (int i = 0; i < 101; ++i)
        poll.tick();

    // 'M' on the ticks that start with 0: the 1st, 51st and 101st.
    QCOMPARE(countOf(meter.written(), 'M'), 3);
    QCOMPARE(observer.shownCounts.size(), std::size_t(101));
    for (int i = 0; i < 101; ++i)
        QCOMPARE(observer.shownCounts[i], i % 50);
    QCOMPARE(state.pollCount, 1);
    QCOMPARE(observer.lost, 0);
}

void PanelTest::silenceShowsNoComAndRecovers()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    MeterState state;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);
    for (int i = 0; i < 3; ++i)
        poll.tick();
    const int countBefore = state.pollCount;
    QCOMPARE(countBefore, 3);
    meter.setSilent(true);
    meter.at(20s, [](SimulatedMeter &m) { m.setSilent(false); });
    state.meterBusy = true;

    poll.tick(); // lasts until the meter is heard again
    QCOMPARE(observer.lost, 1);
    QCOMPARE(observer.heard, 1);
    QVERIFY(clock.now() >= 20s);
    QCOMPARE(state.pollCount, countBefore); // a tick that ends early does not count
    QVERIFY(!state.meterBusy);

    poll.tick();
    QCOMPARE(state.pollCount, countBefore + 1);
    QCOMPARE(observer.lost, 1);
}

void PanelTest::ticksNeverOverlap()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    MeterState state;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);
    // A second tick fired from inside the first tick's wait does nothing.
    clock.at(10ms, [&] { poll.tick(); });
    poll.tick();
    QCOMPARE(observer.shownCounts.size(), std::size_t(1));
    QCOMPARE(state.pollCount, 1);
}

void PanelTest::loggingTickAddsRowAndTriggersMeasurement()
{
    SimulatedMeter meter;
    meter.setMeasurement(
        sim::MeasurementBlockBuilder().value(1, 0, true).value(2, 41230).diffValid(true));
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    state.measurementDue = true; // the start's 'G' went out
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);

    poll.tick();
    poll.tick();

    QCOMPARE(observer.rows.size(), std::size_t(2));
    const QStringList fields = QString::fromStdString(observer.rows[0]).split('\t');
    QCOMPARE(fields.size(), 28);
    QCOMPARE(fields[0], QStringLiteral("10:11:12"));
    QCOMPARE(fields[1], QStringLiteral("-0.000"));
    QCOMPARE(fields[2], QStringLiteral("41.23"));
    QCOMPARE(fields[27], QStringLiteral("0.000"));
    QCOMPARE(countOf(meter.written(), 'M'), 0); // no keep-alive while logging
    QCOMPARE(meter.measurementsTaken(), 2);
    QCOMPARE(observer.shownCounts, std::vector<int>({0, 1}));
    QCOMPARE(state.pollCount, 1);
    QVERIFY(clock.now() >= 5000ms); // 2.5 s after each 'G'
}

void PanelTest::loggingSkipsRowOnMeterError()
{
    SimulatedMeter meter;
    sim::DisplayState tolerance = sim::DisplayState::tolerance(0);
    tolerance.signs = sim::bits::kError; // no row, yet the next measurement is triggered
    meter.setDisplay(tolerance);
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);
    poll.tick();
    QVERIFY(observer.rows.empty());
    QCOMPARE(meter.measurementsTaken(), 1);
}

void PanelTest::loggingHandshakeFailureHandsOverToAwaitLink()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    for (int i = 0; i < 40; ++i)
        meter.reply('A', Bytes{0x02, 0xFF, 0x00, 0xFF, 0x04});
    MeterState state;
    state.measuring = true;
    state.measurementDue = true;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);
    poll.tick();
    QCOMPARE(observer.rows.size(), std::size_t(1));
    QCOMPARE(observer.lost, 1);
    QCOMPARE(observer.heard, 1);
    QCOMPARE(meter.measurementsTaken(), 0);
    QCOMPARE(state.pollCount, 0);

    // No 'G' went out: the next frame shows no new reading and makes no row, but
    // logging goes on by itself, and the reading it triggers makes the next row.
    poll.tick();
    QCOMPARE(observer.rows.size(), std::size_t(1));
    QCOMPARE(meter.measurementsTaken(), 1);
    poll.tick();
    QCOMPARE(observer.rows.size(), std::size_t(2));
    QCOMPARE(meter.measurementsTaken(), 2);
}

void PanelTest::loggingStoppedAfterItsLastG_data()
{
    QTest::addColumn<bool>("whileTheMeterMeasures");
    QTest::newRow("stopped between ticks") << false;
    QTest::newRow("stopped while the tick waits for the reading") << true;
}

void PanelTest::loggingStoppedAfterItsLastG()
{
    // The operator stops logging after a 'G': the reading it took is listed all
    // the same (the display already shows it), and no further 'G' goes out.
    QFETCH(bool, whileTheMeterMeasures);
    struct StoppingPort : WatchedPort {
        using WatchedPort::WatchedPort;
        MeterState *state = nullptr;
        void write(const Bytes &bytes) override
        {
            WatchedPort::write(bytes);
            if (state && countOf(bytes, 'G') > 0)
                meter.at(meter.now() + 1s, [this](SimulatedMeter &) { state->measuring = false; });
        }
    };
    SimulatedMeter meter;
    meter.setMeasurement(sim::MeasurementBlockBuilder().value(2, 41230));
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(2, 55550));
    StoppingPort port(meter);
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    state.measurementDue = true; // the start's 'G' went out
    if (whileTheMeterMeasures)
        port.state = &state;
    Observer observer;
    DisplayPoll poll(port, clock, state, observer);
    poll.tick();
    QCOMPARE(meter.measurementsTaken(), 1);
    state.measuring = false;
    poll.tick();
    poll.tick();
    QCOMPARE(meter.measurementsTaken(), 1);
    QCOMPARE(int(observer.rows.size()), 2);
    QCOMPARE(QString::fromStdString(observer.rows[1]).split('\t').at(2), QStringLiteral("55.55"));
    QVERIFY(!state.measurementDue);
}

void PanelTest::loggingAfterTheMeterFellSilent_data()
{
    QTest::addColumn<bool>("hadTheG");
    QTest::newRow("silent before the 'G' came") << false;
    QTest::newRow("silent after it took the reading") << true;
}

void PanelTest::loggingAfterTheMeterFellSilent()
{
    // The meter falls silent for 6 s around a logging 'G' (cable pulled, meter
    // off). Heard again, it shows its last reading: a new one if it had the 'G',
    // which makes a row, or still the one from before, which makes none.
    QFETCH(bool, hadTheG);
    struct SilencingPort : WatchedPort {
        using WatchedPort::WatchedPort;
        bool armed = true, afterTheG = false;
        void write(const Bytes &bytes) override
        {
            const bool g = countOf(bytes, 'G') > 0;
            if (!(armed && g)) {
                WatchedPort::write(bytes);
                return;
            }
            armed = false;
            if (afterTheG)
                WatchedPort::write(bytes);
            meter.setSilent(true);
            meter.at(meter.now() + 6s, [](SimulatedMeter &m) { m.setSilent(false); });
        }
    };
    SimulatedMeter meter;
    meter.setMeasurement(sim::MeasurementBlockBuilder().value(2, 41230));
    meter.queueMeasurement(sim::MeasurementBlockBuilder().value(2, 55550));
    SilencingPort port(meter);
    port.afterTheG = hadTheG;
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    Observer observer;
    DisplayPoll poll(port, clock, state, observer);
    for (int tick = 0; tick < 4; ++tick)
        poll.tick();

    // Every 'G' the meter took makes a row on the next tick (the last one's is
    // still to come), and no row shows the reading from before the silence.
    QCOMPARE(meter.measurementsTaken(), hadTheG ? 4 : 3);
    QCOMPARE(int(observer.rows.size()), meter.measurementsTaken() - 1);
    for (const std::string &row : observer.rows)
        QCOMPARE(QString::fromStdString(row).split('\t').at(2), QStringLiteral("55.55"));
}

void PanelTest::frameShownOnceUnlessTheTickWaits_data()
{
    QTest::addColumn<bool>("logging");
    QTest::newRow("mirroring") << false;
    QTest::newRow("logging") << true;
}

void PanelTest::frameShownOnceUnlessTheTickWaits()
{
    // Each picture sent to the screen costs a repaint: a frame's indicators and
    // readouts go together, unless the logging step's handshake and settling
    // (seconds) come between them; then the indicators must not wait for it.
    QFETCH(bool, logging);
    SimulatedMeter meter;
    meter.setDisplay(sim::DisplayState{}.readout(sim::DisplayState::Upper, 12.34));
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = logging;
    Observer observer;
    struct Shown {
        std::string upper;
        int measurements;
    };
    std::vector<Shown> shown;
    observer.shown = [&](const PanelView &v) {
        shown.push_back({v.up.text, countOf(meter.written(), 'G')});
    };
    DisplayPoll poll(meter, clock, state, observer);
    poll.tick();

    QCOMPARE(shown.size(), std::size_t(logging ? 2 : 1));
    if (logging) {
        QCOMPARE(shown.front().upper, std::string());
        QCOMPARE(shown.front().measurements, 0);
    }
    QCOMPARE(shown.back().upper, std::string("12.34"));
    QCOMPARE(shown.back().measurements, logging ? 1 : 0);
}

void PanelTest::setModeCoversAndEndsTick()
{
    MeterState state;
    PanelView view;
    Bytes normal = frameOf(sim::DisplayState{}.readout(sim::DisplayState::Upper, 12.34));
    renderIndicators(view, state.flags, normal);
    renderReadouts(view, state, normal);
    const PanelView before = view;

    Bytes set = frameOf(sim::DisplayState::setMode());
    state.flags.setMode = true;
    QCOMPARE(renderIndicators(view, state.flags, set), TickFlow::EndTick);
    QVERIFY(view.picSet);
    QCOMPARE(view.up.text, before.up.text);
    QCOMPARE(view.lab, before.lab);

    state.flags.setMode = false;
    QCOMPARE(renderIndicators(view, state.flags, normal), TickFlow::Continue);
    QVERIFY(!view.picSet);
}

static StatusFlags flagsOf(const Bytes &frame)
{
    StatusFlags f;
    f.viewLab = frame[5] & 0x01;
    return f;
}

void PanelTest::failBeatsWarnAndBlinks()
{
    // ViewLab, TolJudge and UpFail with MdWarn: FAIL only; the upper readout blinks.
    sim::DisplayState s;
    s.view = sim::bits::kViewLab | sim::bits::kTolJudge;
    s.judgement = sim::bits::kUpFail | sim::bits::kMdWarn;
    const Bytes frame = frameOf(s);
    StatusFlags f = flagsOf(frame);
    f.tolJudge = true;
    f.upFail = f.mdWarn = true;
    PanelView view;
    renderIndicators(view, f, frame);
    QVERIFY(view.fail);
    QVERIFY(!view.warn);
    QVERIFY(!view.up.visible);
    QVERIFY(view.md.visible);
    renderIndicators(view, f, frame);
    QVERIFY(view.up.visible);
    QVERIFY(view.md.visible);
}

void PanelTest::lchDeltaEWarnBlinksUpper()
{
    const Bytes frame = frameOf(sim::DisplayState{});
    StatusFlags f;
    f.viewLCh = f.tolJudge = f.deltaEWarn = true;
    PanelView view;
    renderIndicators(view, f, frame);
    QVERIFY(view.warn);
    QVERIFY(!view.fail);
    QVERIFY(!view.up.visible);
    QVERIFY(view.lch[0] && !view.ech[0]);
    renderIndicators(view, f, frame);
    QVERIFY(view.up.visible);
}

void PanelTest::readNoNumberSilencesJudgement()
{
    const Bytes frame = frameOf(sim::DisplayState{});
    StatusFlags f;
    f.viewLab = f.tolJudge = f.readNoNumber = true;
    f.upFail = f.mdFail = f.dnFail = f.deltaEFail = true;
    PanelView view;
    for (int i = 0; i < 2; ++i) {
        renderIndicators(view, f, frame);
        QVERIFY(!view.fail && !view.warn);
        QVERIFY(view.up.visible && view.md.visible && view.dn.visible);
        QVERIFY(view.read);
        QVERIFY(view.mrValue.visible);
        QCOMPARE(view.mrValue.text, std::string(""));
    }
}

void PanelTest::toleranceView_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("star");
    QTest::addColumn<QString>("up");
    QTest::addColumn<QString>("md");
    QTest::addColumn<QString>("dn");
    // Counts 1234, 567, 89 with codes 4 (two places), 8 (one), and the item's low bits.
    QTest::newRow("L*") << 0 << "L*" << true << "+12.34" << "-056.7" << "";
    QTest::newRow("b*") << 2 << "b*" << true << "+12.34" << "-056.7" << "";
    QTest::newRow("Eab") << 3 << "Eab" << false << "12.34" << "" << "";
    QTest::newRow("warning level") << 4 << "" << false << "" << "" << "";
    // 7 is no decimal code: the lower readout keeps the middle one's places.
    QTest::newRow("unknown item") << 7 << "" << false << "+12.34" << "-056.7" << "008.9";
}

void PanelTest::toleranceView()
{
    QFETCH(int, item);
    QFETCH(QString, name);
    QFETCH(bool, star);
    QFETCH(QString, up);
    QFETCH(QString, md);
    QFETCH(QString, dn);
    sim::DisplayState s = sim::DisplayState::tolerance(item);
    s.decimalCodes = 0x84; // upper two places, middle one
    s.counts = {1234, 567, 89};
    s.tNumber = 3;
    s.mrNumber = 7;
    const Bytes frame = frameOf(s);
    MeterState state;
    state.flags.tolView = true;
    state.flags.meterError = true; // changes nothing in this view
    PanelView view;
    view.lab = {true, true, true};
    QCOMPARE(renderIndicators(view, state.flags, frame), TickFlow::Continue);
    renderReadouts(view, state, frame);
    QCOMPARE(QString::fromStdString(view.tolEab.text), name);
    QCOMPARE(view.star, star);
    QVERIFY(view.tol);
    QCOMPARE(view.lab, PanelView::Row{});
    QCOMPARE(view.triangle[0], item != 4);
    QCOMPARE(view.warn, item == 4);
    QCOMPARE(view.t, item == 4);
    QCOMPARE(view.percent, item == 4);
    QCOMPARE(view.mrValue.text, std::string("07"));
    QCOMPARE(view.tValue.text, std::string("3"));
    QCOMPARE(QString::fromStdString(view.up.text), up);
    QCOMPARE(QString::fromStdString(view.md.text), md);
    QCOMPARE(QString::fromStdString(view.dn.text), dn);
}

void PanelTest::backFromToleranceView()
{
    MeterState state;
    PanelView view;
    state.flags.tolView = true;
    renderIndicators(view, state.flags, frameOf(sim::DisplayState::tolerance(1)));
    QVERIFY(view.star);
    renderIndicators(view, state.flags, frameOf(sim::DisplayState::tolerance(4)));
    QVERIFY(view.percent);
    state.flags.tolView = false;
    state.flags.viewLab = true;
    renderIndicators(view, state.flags, frameOf(sim::DisplayState{}));
    QVERIFY(!view.star);
    QVERIFY(!view.percent);
    QCOMPARE(view.tolEab.text, std::string(""));
    QVERIFY(view.lab[0]);
}

void PanelTest::errorAndNoDataEndTheTick_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("error") << true << "Err";
    QTest::newRow("no data") << false << "----";
}

void PanelTest::errorAndNoDataEndTheTick()
{
    QFETCH(bool, error);
    QFETCH(QString, text);
    SimulatedMeter meter;
    meter.setDisplay(error ? sim::DisplayState::error() : sim::DisplayState::noData());
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    Observer observer;
    DisplayPoll poll(meter, clock, state, observer);
    poll.tick();
    QCOMPARE(QString::fromStdString(poll.view().up.text), text);
    QCOMPARE(QString::fromStdString(poll.view().dn.text), text);
    // Neither a row nor a measurement, and the count stays.
    QVERIFY(observer.rows.empty());
    QCOMPARE(meter.measurementsTaken(), 0);
    QCOMPARE(state.pollCount, 0);
}

void PanelTest::memBlinkToggles()
{
    const Bytes frame = frameOf(sim::DisplayState{});
    StatusFlags f;
    f.memBlink = true;
    PanelView view;
    renderIndicators(view, f, frame);
    QVERIFY(view.mem && view.mrValue.visible);
    renderIndicators(view, f, frame);
    QVERIFY(!view.mem && !view.mrValue.visible);
    f.memBlink = false;
    f.targetOn = true;
    renderIndicators(view, f, frame);
    QVERIFY(!view.mem);
    QVERIFY(view.t && view.tValue.visible);
}

QTEST_GUILESS_MAIN(PanelTest)
#include "tst_panel.moc"
