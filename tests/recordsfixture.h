#pragma once

// What the records tests share: measurement blocks made from known thousandths
// (the oracle a test compares the records with), records made from readings,
// and waiting for the records' answers.
#include "displaypoll.h"
#include "memorydownload.h"
#include "meterbytes.h"
#include "meterstate.h"
#include "reading.h"
#include "record.h"
#include "records.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace recordsfixture {

// What a block carries, as the test made it: signed thousandths (the sign bit
// separately, for a negative zero) and which values the flags leave present.
struct Sent {
    std::array<int, 27> magnitude{};
    std::uint32_t negative = 0;
    bool rgb = true, differences = true, rgbDifferences = true;

    bool present(int i) const
    {
        if (i >= 11 && i <= 13 && !rgb)
            return false;
        if (i >= 14 && !differences)
            return false;
        if (i >= 25 && !rgbDifferences)
            return false;
        return true;
    }
    Bytes block() const
    {
        sim::MeasurementBlockBuilder b;
        for (int i = 1; i <= 27; ++i)
            b.value(i, magnitude[std::size_t(i - 1)], (negative >> (i - 1)) & 1u);
        b.rgbUnavailable(!rgb).diffValid(differences).rgbDiffUnavailable(!rgbDifferences);
        return b.bytes();
    }
    // The exact text of value i, as "95.678", "-0.000"; empty when absent.
    QString text(int i) const
    {
        if (!present(i))
            return {};
        const int m = magnitude[std::size_t(i - 1)];
        return QStringLiteral("%1%2.%3")
            .arg((negative >> (i - 1)) & 1u ? QStringLiteral("-") : QString())
            .arg(m / 1000)
            .arg(m % 1000, 3, 10, QLatin1Char('0'));
    }
};

// The blocks' edges first (a negative zero, the largest magnitude, values left
// out by each flag), then plausible readings from a fixed seed.
inline std::vector<Sent> sentBlocks(int n, unsigned seed = 7)
{
    std::vector<Sent> out;
    Sent zero;
    zero.negative = 0x7FFFFFFu; // every value "-0.000"
    out.push_back(zero);
    Sent largest;
    largest.magnitude.fill(8388607);
    largest.negative = 0x5555555u;
    out.push_back(largest);
    Sent noRgb;
    noRgb.magnitude.fill(1234);
    noRgb.rgb = false;
    out.push_back(noRgb);
    Sent noDifferences;
    noDifferences.magnitude.fill(50001);
    noDifferences.differences = false;
    out.push_back(noDifferences);
    Sent noRgbDifferences;
    noRgbDifferences.magnitude.fill(999);
    noRgbDifferences.negative = 0x1FFFFFFu;
    noRgbDifferences.rgbDifferences = false;
    out.push_back(noRgbDifferences);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> magnitude(0, 120000);
    while (int(out.size()) < n) {
        Sent s;
        for (int &m : s.magnitude)
            m = magnitude(random);
        s.negative = random() & 0x7FFFFFFu;
        out.push_back(s);
    }
    out.resize(std::size_t(n));
    return out;
}

inline Record recordOf(const Reading &reading, RecordOrigin origin, int n, const QString &job)
{
    Record r;
    r.source.origin = origin;
    if (origin == RecordOrigin::Memory) {
        r.source.memoryRecord = n;
        r.source.downloadedAtMs = 1766000000000;
    }
    r.port = QStringLiteral("Simulator");
    r.job = job;
    r.reading = reading;
    r.rowText = QString::fromStdString(gridRowText(std::to_string(n), reading));
    r.stampNow();
    return r;
}

// Whether a record holds exactly what was sent.
inline bool holds(const Record &record, const Sent &sent, QString *why = nullptr)
{
    if (!record.reading) {
        if (why)
            *why = QStringLiteral("no reading");
        return false;
    }
    for (int i = 1; i <= 27; ++i) {
        const QString got = QString::fromStdString(exactValueText(*record.reading, i));
        if (got != sent.text(i)) {
            if (why)
                *why =
                    QStringLiteral("value %1 is \"%2\", sent \"%3\"").arg(i).arg(got, sent.text(i));
            return false;
        }
    }
    return true;
}

// Lets events run (queued answers from the records' threads) until the
// condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The live list's observer: each logged reading is handed to the records as
// the program will, with the block the meter showed when it was logged.
struct Logger : PollObserver {
    Records *records = nullptr;
    SimulatedMeter *meter = nullptr;
    std::vector<quint64> tickets;
    std::vector<Bytes> blocks;
    void pollCountShown(int) override {}
    void panelChanged(const PanelView &) override {}
    void rowLogged(const std::string &) override {}
    std::string clockTime() const override { return "10:11:12"; }
    void linkLost() override {}
    void linkHeard() override {}
    void readingLogged(const Reading &reading, const std::string &rowText) override
    {
        Record r;
        r.source.origin = RecordOrigin::Live;
        r.port = QStringLiteral("Simulator");
        r.job = QStringLiteral("Live 2026-12-18 10:11");
        r.reading = reading;
        r.rowText = QString::fromStdString(rowText);
        blocks.push_back(meter->measurement());
        tickets.push_back(records->record({r}));
    }
};

// Live logging of these blocks, in this order, through the display poll
// against the simulated meter in virtual time, each reading handed to the
// records as it is logged.
inline void logLive(Logger &logger, Records &records, const std::vector<Sent> &sent)
{
    SimulatedMeter meter;
    for (const Sent &s : sent)
        meter.queueMeasurement(s.block());
    VirtualClock clock(meter);
    MeterState state;
    state.measuring = true;
    logger.records = &records;
    logger.meter = &meter;
    DisplayPoll poll(meter, clock, state, logger);
    while (logger.tickets.size() < sent.size())
        poll.tick();
}

// The meter's memory downloaded as the "Memory" key does, and each record
// whole made into a record of the records.
inline std::vector<Record> downloadedRecords(SimulatedMeter &meter, VirtualClock &clock,
                                             qint64 downloadedAtMs)
{
    struct : DownloadObserver {
        void downloadStarting(int) override {}
        void downloadProgress(std::size_t, std::size_t) override {}
    } observer;
    MeterState state;
    const MemoryDownload d = downloadMemory(meter, clock, state, observer);
    std::vector<Record> batch;
    for (int i = 0; i < d.recordsReceived(); ++i) {
        Record r = recordOf(d.readings[std::size_t(i)], RecordOrigin::Memory, i + 1,
                            QStringLiteral("Memory"));
        r.source.downloadedAtMs = downloadedAtMs;
        r.rowText = QString::fromStdString(d.rows[std::size_t(i)]);
        batch.push_back(r);
    }
    return batch;
}

} // namespace recordsfixture
