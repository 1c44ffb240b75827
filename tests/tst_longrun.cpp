// The long run's short version: 20 minutes of live logging in virtual time
// through the whole poll path (about 440 rows), after the warm-up. Memory grows by the rows and no
// more, and every 'G' the meter took after a valid handshake gave exactly one row,
// in order: each measurement is numbered in its X value.
#include "longrun.h"
#include "meterbytes.h"
#include "readingtable.h"
#include "valueformat.h"

#include <QTest>

namespace {

// The n-th measurement: X = n thousandths, the rest plausible and fixed.
Bytes measurement(int n)
{
    return sim::MeasurementBlockBuilder().value(1, n).value(2, 41230).value(3, 35120).diffValid(
        true);
}

} // namespace

class LongRunTest : public QObject {
    Q_OBJECT
private slots:
    void twentyMinutesOfLogging();
};

void LongRunTest::twentyMinutesOfLogging()
{
    longrun::LongRun run;
    int queued = 0;
    // Enough measurements ahead for the next minute (about 23 rows), no more:
    // the queue's own memory stays level.
    auto topUp = [&] {
        while (queued - run.meter.measurementsTaken() < 40)
            run.meter.queueMeasurement(measurement(++queued));
    };
    topUp();
    QVERIFY(run.start());

    run.run(longrun::kWarmUpMinutes, topUp);
    const int rowsAtStart = run.rows();
    const long long listAtStart = run.listBytes();
    const long long heapAtStart = longrun::heapBytes();
    const long long residentAtStart = longrun::residentBytes();
    run.run(20, topUp);
    const int added = run.rows() - rowsAtStart;
    const long long listGrowth = run.listBytes() - listAtStart;
    const long long heapGrowth = longrun::heapBytes() - heapAtStart;
    const long long residentGrowth = longrun::residentBytes() - residentAtStart;
    qInfo("%d rows in 20 minutes: heap %+lld bytes, of which the list's rows and readings "
          "%+lld; resident %+lld bytes",
          added, heapGrowth, listGrowth, residentGrowth);

    // About one row every 2.7 s: the 2.5-second pause, the handshake, a frame.
    QVERIFY2(added > 400 && added < 480, qPrintable(QString::number(added)));
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory aside and counts the heap its own way;
    // in that build LeakSanitizer watches for leaks instead.
    constexpr bool kMemoryMeasured = false;
#else
    constexpr bool kMemoryMeasured = true;
#endif
    // Beyond what the list holds for its rows, a row may cost its share of the
    // view's bookkeeping and some slack; a leak of anything per tick or per piece
    // of a frame read goes past it.
    if (kMemoryMeasured) {
        QVERIFY2(heapGrowth - listGrowth < added * 128 + 64 * 1024,
                 qPrintable(QString::number(heapGrowth - listGrowth)));
        QVERIFY2(residentGrowth < added * 4096 + 4 * 1024 * 1024,
                 qPrintable(QString::number(residentGrowth)));
    }

    run.stop();
    const int taken = run.meter.measurementsTaken();
    QCOMPARE(run.rows(), taken - 1);
    for (int r = 1; r <= run.rows(); ++r) {
        const Bytes block = measurement(r);
        const auto x = block.begin() + sim::MeasurementBlockBuilder::valueOffset(1) - 1;
        QCOMPARE(run.list()->cellText(r, 1),
                 QString::fromStdString(formatSigned24(x[0], x[1], x[2])));
    }
    QCOMPARE(run.session.state().pollCount, 1);
}

QTEST_MAIN(LongRunTest)
#include "tst_longrun.moc"
