// The memory download ('N') against the simulated meter, in virtual time: the
// rows built from the records, the reply's length and pieces, a reply cut short,
// and the "Memory" command's refusals, messages and data list.
#include "listdialogs.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "memorydownload.h"
#include "meterbytes.h"
#include "meterrig.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Copies the bytes the meter was sent into a QByteArray, with the length passed explicitly so that
// a zero byte would not end the text early. The tests compare it with strings such as "AN", which
// checks both the requests sent and their order.
QByteArray written(const SimulatedMeter &meter)
{
    return QByteArray(reinterpret_cast<const char *>(meter.written().data()),
                      qsizetype(meter.written().size()));
}

// Value i holds i + i/1000 (value 5 negative), so every cell tells its column.
sim::MeasurementBlockBuilder record()
{
    // Value i is handed over in thousandths: i = 12 gives 12012, which the lists show as 12.01.
    // The builder is returned with its flags untouched, so a caller that wants values 14 to 27
    // listed has to add diffValid(true) itself.
    sim::MeasurementBlockBuilder b;
    for (int i = 1; i <= 27; ++i)
        b.value(i, i * 1000 + i, i == 5);
    return b;
}

// The texts of those values, as the lists show them.
const QStringList kValueTexts = {
    "1.001", "2.002", "3.003", "4.004", "-5.005", "6.006", "7.007", "8.008", "9.009",
    "10.01", "11.01", "12.01", "13.01", "14.01", "15.01", "16.01", "17.01", "18.01",
    "19.01", "20.02", "21.02", "22.02", "23.02", "24.02", "25.02", "26.02", "27.02"};

// Builds the text expected for one record: its number, then 27 cells, joined by tabs. An absent
// value leaves an empty cell but keeps its tab, so the values after it stay in their own columns
// and a shifted row does not compare equal.
QString rowOf(int number, const QList<int> &absent = {})
{
    QStringList cells{QString::number(number)};
    for (int i = 1; i <= 27; ++i)
        cells << (absent.contains(i) ? QString() : kValueTexts[i - 1]);
    return cells.join('\t');
}

// Both ends are included: range(11, 13) gives 11, 12, 13. A first above last gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> r;
    for (int i = first; i <= last; ++i)
        r << i;
    return r;
}

// Records what downloadMemory reports. A started of -1 means that downloadStarting was not called,
// which tells a download that ended before its reply from one that announced 0 records.
struct Observer : DownloadObserver {
    int started = -1;
    std::vector<std::size_t> progress;
    std::size_t expected = 0;
    void downloadStarting(int records) override { started = records; }
    void downloadProgress(std::size_t received, std::size_t total) override
    {
        // Every received count is kept, so a test can check the whole sequence, but only the
        // latest total, which is compared with the full reply length.
        progress.push_back(received);
        expected = total;
    }
};

// Once 'N' has gone, hands the meter's bytes on one at a time, however many
// have arrived.
class TricklePort : public BytePort {
public:
    // Keeps a reference to the meter, so the meter has to outlive the port.
    explicit TricklePort(SimulatedMeter &meter) : m_meter(meter) {}
    bool open(std::string *) override { return true; }
    void write(const Bytes &bytes) override
    {
        // The switch stays on once a write of exactly 'N' has been seen. The handshake before it
        // is passed on in whole pieces, so only the memory reply is split up.
        m_trickle = m_trickle || bytes == Bytes{'N'};
        m_meter.write(bytes);
    }
    Bytes readAvailable() override
    {
        // The meter is emptied into the backlog on each read, and the bytes leave from the
        // backlog's front, so their order is kept whether they go out together or singly. Before
        // 'N' the whole backlog is handed over and left empty.
        const Bytes more = m_meter.readAvailable();
        m_backlog.insert(m_backlog.end(), more.begin(), more.end());
        if (!m_trickle || m_backlog.empty())
            return std::exchange(m_backlog, {});
        Bytes one{m_backlog.front()};
        m_backlog.erase(m_backlog.begin());
        return one;
    }
    // Both places that can hold unread input are emptied. Clearing only the meter would let bytes
    // already moved to the backlog turn up after the clear.
    void clearInput() override { m_backlog.clear(), m_meter.clearInput(); }
    std::string name() const override { return "trickle"; }

private:
    SimulatedMeter &m_meter;
    Bytes m_backlog;
    bool m_trickle = false;
};

// Dialogs that answer at once: no file chosen (unless saveAs is set), discarding
// allowed (unless unsaved says otherwise).
struct QuietDialogs : ListDialogs {
    // Counts the times a file name was asked for, including those answered with no name, so a test
    // can tell a save refused before the dialog from one given up in it.
    int saveDialogs = 0;
    std::optional<QString> saveAs;
    UnsavedAnswer unsaved = UnsavedAnswer::Discard;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        ++saveDialogs;
        return saveAs;
    }
    UnsavedAnswer askAboutUnsaved(QWidget *, const QString &) override { return unsaved; }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override { return {}; }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &) override {}
    bool confirmDiscard(QWidget *, const QString &) override { return true; }
};

// One call of the command's message callback, kept as data so that tests can check icon and text
// without a box on the screen.
struct Message {
    QMessageBox::Icon icon;
    QString text, detail;
};

// The main window's part in the command: line, clock, state, Timer1 and the lists.
struct Rig : MeterRig {
    // The order of these members matters. They are built from top to bottom after the MeterRig
    // base: lists takes the addresses of panel and dialogs, and command takes lists and a callback
    // that writes to messages. Destruction runs the other way, so the command goes before
    // everything it refers to.
    QWidget panel;
    QuietDialogs dialogs;
    ListWindows lists{&panel, line, &dialogs};
    QList<Message> messages;
    MemoryCommand command{line, lists, &panel,
                          [this](QMessageBox::Icon icon, const QString &text,
                                 const QString &detail) {
                              messages.append({icon, text, detail});
                          }};
    // Each record carries DiffValid, so all 27 values are listed. The poll is started here because
    // the tests check that the command leaves it running again afterwards, whatever the outcome.
    Rig(int records = 3)
    {
        meter.setRecords(std::vector<Bytes>(std::size_t(records), record().diffValid(true)));
        line.startPolling();
    }
    // Gives null for a hidden window as well as for none, so a list that has been closed counts as
    // no list even if the object still exists.
    ReadingListWindow *dataList() const
    {
        ReadingListWindow *w = lists.dataList();
        return w && w->isVisible() ? w : nullptr;
    }
    // The grid's rows below the header, as texts.
    QStringList rows() const
    {
        // Needs a visible data list, since dataList() is used without a null check; tests that may
        // have no list check for that first. Row 0 is the header, and the 28 columns are the
        // record number and the 27 values, which matches the layout of rowOf.
        QStringList texts;
        for (int r = 1; r < dataList()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 28; ++c)
                cells << dataList()->cellText(r, c);
            texts << cells.join('\t');
        }
        return texts;
    }
};

// The rows of one complete download of n records, numbered from 1. Two such lists added together
// describe two downloads in the same window.
QStringList numberedRows(int n)
{
    QStringList rows;
    for (int i = 1; i <= n; ++i)
        rows << rowOf(i);
    return rows;
}

} // namespace

// The slots up to lineLostDuringReply call downloadMemory directly and look at its result; those
// from memoryRefused on go through MemoryCommand with the list window and messages. Qt Test pairs
// a slot with its table by name, so a slot and its _data function have to be renamed together.
class MemoryTest : public QObject {
    Q_OBJECT
private slots:
    void recordFlags_data();
    void recordFlags();
    void downloads_data();
    void downloads();
    void noRecords();
    void replyByteByByte();
    void replyCutShort_data();
    void replyCutShort();
    void replyBrokenOffThenDisplayFrames();
    void silentMeter();
    void lineLostDuringReply();

    void memoryRefused_data();
    void memoryRefused();
    void memoryWithNoRecords();
    void memoryFillsDataList();
    void secondDownloadAppendsNumberedFromOne();
    void memoryDuringDownloadDoesNothing();
    void dataListClosedDuringDownload();
    void dataListClosedDuringDownloadSavesItsOwnRows();
    void downloadEndingEarlySaysHowManyArrived_data();
    void downloadEndingEarlySaysHowManyArrived();
    void saveRefusedWhileFilling();
    void saveRefusalLeavesTheDownloadRunning();
};

// Each row gives the raw flag bytes of one record and the values that must then be missing. Bytes
// travel as QByteArray, a type the test table already knows, and recordFlags turns them back into
// Bytes.
void MemoryTest::recordFlags_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QList<int>>("absent");
    auto bytes = [](const Bytes &b) {
        return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
    };
    // Starts from a full record and sets single bytes by number, counted from 1. Only the flag
    // bytes differ between the rows, so any cell that goes missing is due to them.
    auto with = [](std::initializer_list<std::pair<int, int>> raw) {
        sim::MeasurementBlockBuilder b = record();
        for (auto [k, v] : raw)
            b.raw(k, std::uint8_t(v));
        return b.bytes();
    };
    const int diff = 0x20; // byte 1 bit 5: DiffValid
    QTest::newRow("all present") << bytes(with({{1, diff}})) << QList<int>{};
    QTest::newRow("RgbUnavailable") << bytes(with({{1, 0x80 | diff}})) << range(11, 13);
    QTest::newRow("DiffValid clear") << bytes(with({{1, 0}})) << range(14, 27);
    // With DiffValid clear, 14 to 27 are all missing, which already takes in 25 to 27. Byte 3 can
    // therefore add nothing here, whatever its bits.
    QTest::newRow("DiffValid clear, byte 3 bit 4") << bytes(with({{1, 0}, {3, 0x10}}))
                                                   << range(14, 27);
    // 0x5F sets bits 0 to 4 and 6 of byte 1, leaving out bits 5 and 7, the two that decide. The
    // result has to be the same as for a byte 1 of zero.
    QTest::newRow("DiffValid clear, byte 3 all set") << bytes(with({{1, 0x5F}, {3, 0xFF}}))
                                                     << range(14, 27);
    // Either of bits 4 and 5 in byte 3 is enough to drop values 25 to 27; this row and the next
    // try them one at a time.
    QTest::newRow("RgbDiffUnavailable by bit 4") << bytes(with({{1, diff}, {3, 0x10}}))
                                                 << range(25, 27);
    QTest::newRow("RgbDiffUnavailable by bit 5") << bytes(with({{1, diff}, {3, 0x20}}))
                                                 << range(25, 27);
    // 0xCF is every bit of byte 3 except 4 and 5, so nothing may go missing.
    QTest::newRow("byte 3, other bits") << bytes(with({{1, diff}, {3, 0xCF}})) << QList<int>{};
    QTest::newRow("RgbUnavailable and RgbDiffUnavailable")
        << bytes(with({{1, 0x80 | diff}, {3, 0x30}})) << (range(11, 13) + range(25, 27));
    QTest::newRow("bytes 2, 4, 5 and 45 never matter")
        << bytes(with({{1, diff}, {2, 0xFF}, {4, 0xFF}, {5, 0xFF}, {45, 0xFF}})) << QList<int>{};
    QTest::newRow("byte 1, bits other than 5 and 7") << bytes(with({{1, diff | 0x5F}}))
                                                     << QList<int>{};
}

// Sends a single record through a complete download rather than calling the row builder alone, so
// the flags are read at the place where the record really lies in the reply, behind the opening
// byte.
void MemoryTest::recordFlags()
{
    QFETCH(QByteArray, block);
    QFETCH(QList<int>, absent);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setRecords({Bytes(block.begin(), block.end())});
    MeterState state;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::Complete);
    QCOMPARE(d.rows.size(), 1u);
    QCOMPARE(QString::fromStdString(d.rows[0]), rowOf(1, absent));
}

// A reply is one opening byte, 87 bytes for each record and one closing byte: 1 record makes 89
// bytes and 255 make 87 * 255 + 2 = 22187.
void MemoryTest::downloads_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("surplus");
    QTest::newRow("n = 1, 89 bytes") << 1 << 0;
    QTest::newRow("n = 12") << 12 << 0;
    QTest::newRow("n = 255, 22 187 bytes") << 255 << 0;
    QTest::newRow("n = 3, a surplus longer than a record ignored") << 3 << 100;
}

void MemoryTest::downloads()
{
    QFETCH(int, n);
    QFETCH(int, surplus);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    std::vector<Bytes> records(std::size_t(n), record().diffValid(true).bytes());
    meter.setRecords(records);
    // With n = 3 the reply proper is 263 bytes and the surplus makes it 363. The extra 100 would
    // hold another 87-byte record, so the number of rows has to follow n and not the length of
    // what was read.
    if (surplus > 0) {
        Bytes reply = sim::memoryReply(records);
        reply.insert(reply.end(), std::size_t(surplus), 0x7F);
        meter.reply('N', reply);
        // Whatever part of the surplus is read with the reply, it lists nothing.
        QCOMPARE(int(memoryRows(reply, n).size()), n);
    }
    MeterState state;
    // An arbitrary value that must still be there at the end: a completed download leaves the poll
    // count alone, whereas an empty memory sets it to 0, as noRecords checks.
    state.pollCount = 17;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::Complete);
    QCOMPARE(written(meter), QByteArray("AN"));
    QCOMPARE(d.records, n);
    QCOMPARE(observer.started, n);
    const std::size_t expected = 87 * std::size_t(n) + 2;
    QCOMPARE(observer.expected, expected);
    // Progress is reported once with 0 before any byte is in and last with the full length. A
    // surplus is not counted, so 263 is the end for n = 3 in either case.
    QCOMPARE(observer.progress.front(), 0u);
    QCOMPARE(observer.progress.back(), expected);
    QCOMPARE(d.bytesReceived, expected);
    QCOMPARE(int(d.rows.size()), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE(QString::fromStdString(d.rows[std::size_t(i)]), rowOf(i + 1));
    QCOMPARE(state.pollCount, 17);
    // The reply takes its time on the line and is noticed within a read step.
    const auto lineTime = std::chrono::milliseconds((long(expected) * 1000 + 1919) / 1920);
    // lineTime is the reply's length at 1920 bytes a second, rounded up to whole milliseconds: 89
    // bytes give (89000 + 1919) / 1920 = 47 ms and 22187 bytes give 11556 ms. The 200 ms cover
    // what comes before the reply, and the 20 ms allow for the read step that notices its end.
    QVERIFY(clock.now() >= 200ms + lineTime);
    QVERIFY(clock.now() <= 200ms + lineTime + 20ms);
}

void MemoryTest::noRecords()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setRecords({});
    MeterState state;
    state.pollCount = 23;
    // A count left over from earlier. The outcome has to be NoData all the same, so the meter's
    // answer of 0 must win over this 5.
    state.memoryRecords = 5;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::NoData);
    // Only the handshake letter goes out. With nothing stored, 'N' is not sent and the observer is
    // not told of a start.
    QCOMPARE(written(meter), QByteArray("A"));
    QCOMPARE(state.pollCount, 0);
    QCOMPARE(observer.started, -1);
    QVERIFY(d.rows.empty());
}

// Splits the reply at every possible point, inside records as well as between them. The three
// records carry different flags, so a record assembled from the wrong bytes would show in which
// cells are empty.
void MemoryTest::replyByteByByte()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    std::vector<Bytes> records = {record().diffValid(true).bytes(),
                                  record().rgbUnavailable(true).bytes(),
                                  record().diffValid(true).rgbDiffUnavailable(true).bytes()};
    meter.setRecords(records);
    TricklePort port(meter);
    MeterState state;
    Observer observer;

    const MemoryDownload d = downloadMemory(port, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::Complete);
    QCOMPARE(d.rows.size(), 3u);
    QCOMPARE(QString::fromStdString(d.rows[0]), rowOf(1));
    // The second record was built without DiffValid, so it lacks 14 to 27 in addition to the RGB
    // values 11 to 13.
    QCOMPARE(QString::fromStdString(d.rows[1]), rowOf(2, range(11, 13) + range(14, 27)));
    QCOMPARE(QString::fromStdString(d.rows[2]), rowOf(3, range(25, 27)));
    // One byte a read: the progress passes through every count up to 263.
    QCOMPARE(observer.progress.size(), 264u);
    for (std::size_t i = 0; i < observer.progress.size(); ++i)
        QCOMPARE(observer.progress[i], i);
}

// A record is listed only when all its 87 bytes are in, after the opening byte: listed = (cutAfter
// - 1) / 87, rounded down, for any cut past 0. A cut after 87 bytes leaves 86 of the first record
// and lists none; 389 bytes list (389 - 1) / 87 = 4.
void MemoryTest::replyCutShort_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<int>("listed");
    QTest::newRow("nothing at all") << 10 << 0 << 0;
    QTest::newRow("opening byte only") << 10 << 1 << 0;
    QTest::newRow("one record less a byte") << 10 << 87 << 0;
    QTest::newRow("one whole record") << 10 << 88 << 1;
    QTest::newRow("four records and a part") << 10 << 87 * 4 + 1 + 40 << 4;
    // All ten records are there, 871 of 872 bytes, and all ten are listed, yet the outcome is
    // still StoppedShort because the closing byte belongs to the reply.
    QTest::newRow("closing byte missing") << 10 << 87 * 10 + 1 << 10;
    // 8787 bytes end one byte before record 101 is whole, so the count stays at 100.
    QTest::newRow("n = 255, 100 records and a part") << 255 << 87 * 100 + 1 + 86 << 100;
}

void MemoryTest::replyCutShort()
{
    QFETCH(int, n);
    QFETCH(int, cutAfter);
    QFETCH(int, listed);
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setRecords(std::vector<Bytes>(std::size_t(n), record().diffValid(true).bytes()));
    meter.setResumeGap(60s); // the line stays quiet after the reply
    meter.cutNextReply(std::size_t(cutAfter), 'N');
    MeterState state;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::StoppedShort);
    QCOMPARE(d.bytesReceived, std::size_t(cutAfter));
    QCOMPARE(d.recordsReceived(), listed);
    for (int i = 0; i < listed; ++i)
        QCOMPARE(QString::fromStdString(d.rows[std::size_t(i)]), rowOf(i + 1));
    // It ends 2 s after the last byte (or after the request, when none came),
    // within one read step.
    const auto lastByte = std::chrono::milliseconds((long(cutAfter) * 1000 + 1919) / 1920);
    // The wait runs from the last byte and not from the request. For a cut after 389 bytes
    // lastByte is 203 ms, so the download ends between 2403 and 2463 ms.
    QVERIFY(clock.now() >= 200ms + lastByte + 2000ms);
    QVERIFY(clock.now() <= 200ms + lastByte + 2000ms + 60ms);
}

void MemoryTest::replyBrokenOffThenDisplayFrames()
{
    // Bytes lost in the middle of the reply and the meter going on with its
    // display frames: the frames make up no records.
    SimulatedMeter meter;
    // No resume gap is set here, unlike in replyCutShort, so the meter takes up its display frames
    // while the download is still waiting for the rest.
    VirtualClock clock(meter);
    meter.setRecords(std::vector<Bytes>(12, record().diffValid(true).bytes()));
    meter.cutNextReply(500, 'N'); // inside record 6
    MeterState state;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::StoppedShort);
    QVERIFY(d.resumedAfterPause);
    // The count stops at the 500 bytes of the reply. Five records take 1 + 5 * 87 = 436 of them,
    // and the 64 left over belong to record 6. If the frames that follow were counted in, they
    // would fill it up with foreign bytes.
    QCOMPARE(d.bytesReceived, std::size_t(500));
    QCOMPARE(d.recordsReceived(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(QString::fromStdString(d.rows[std::size_t(i)]), rowOf(i + 1));
}

void MemoryTest::silentMeter()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setSilent(true);
    MeterState state;
    state.pollCount = 9;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::MeterSilent);
    QVERIFY(!written(meter).contains('N'));
    // The handshake gives up after 5 seconds, with 300 ms allowed for the last step. No 'N' may
    // follow, as nothing has shown that the meter is listening.
    QVERIFY(clock.now() >= 5s && clock.now() < 5300ms);
    QCOMPARE(observer.started, -1);
    // downloadMemory leaves the poll count as it was when the meter is silent. The reset to 0 that
    // downloadEndingEarlySaysHowManyArrived expects in the same case therefore has to come from
    // outside this function.
    QCOMPARE(state.pollCount, 9);
}

void MemoryTest::lineLostDuringReply()
{
    SimulatedMeter meter;
    VirtualClock clock(meter);
    meter.setRecords(std::vector<Bytes>(20, record().diffValid(true).bytes()));
    // The line goes half a second into the reply, after about 960 bytes, of which
    // those read before it went (all but the last read step's) are listed.
    clock.at(700ms, [&] { meter.unplug(); });
    MeterState state;
    Observer observer;

    const MemoryDownload d = downloadMemory(meter, clock, state, observer);

    QCOMPARE(d.outcome, MemoryDownload::Outcome::LineLost);
    // A lost line ends the download within 50 ms, without the 2 seconds of waiting that a reply
    // merely stopping short costs.
    QVERIFY(clock.now() < 750ms);
    // The 1 taken off is the opening byte. About 960 bytes would make (960 - 1) / 87 = 11 records;
    // the check below asks for only 8, since bytes that arrived but were not yet read are lost
    // with the line.
    QCOMPARE(d.recordsReceived(), int((d.bytesReceived - 1) / 87));
    QVERIFY(d.recordsReceived() >= 8);
}

// An empty message means that the command shows none of its own. The two read mode flags lead to
// the same text.
void MemoryTest::memoryRefused_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message");
    QTest::newRow("live logging runs") << "measuring" << QString();
    QTest::newRow("another exchange is under way") << "busy" << QString();
    QTest::newRow("read mode") << "readMode" << "Error! Read Mode!";
    QTest::newRow("read mode, no number") << "readNoNumber" << "Error! Read Mode!";
}

void MemoryTest::memoryRefused()
{
    QFETCH(QString, condition);
    QFETCH(QString, message);
    Rig rig;
    // Each condition string switches on exactly one obstacle; the comparisons leave the others
    // false. The lease is declared outside the if because it has to be held during run() and the
    // checks after it.
    rig.state.measuring = condition == "measuring";
    MeterLine::Lease other;
    if (condition == "busy")
        other = rig.otherExchange();
    rig.state.flags.readMode = condition == "readMode";
    rig.state.flags.readNoNumber = condition == "readNoNumber";

    rig.command.run();

    QVERIFY(rig.meter.written().empty());
    QVERIFY(!rig.dataList());
    // A refused command must leave the line as it found it: the poll goes on unless the other
    // exchange had already stopped it, and meterBusy still belongs to that exchange. Only the busy
    // case adds an entry to the rig's refusals.
    QCOMPARE(rig.line.pollRunning(), condition != "busy");
    QCOMPARE(rig.state.meterBusy, condition == "busy");
    QCOMPARE(rig.refusals.size(), std::size_t(condition == "busy" ? 1 : 0));
    if (message.isEmpty()) {
        QVERIFY(rig.messages.isEmpty());
        return;
    }
    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, message);
    QCOMPARE(rig.messages[0].icon, QMessageBox::NoIcon);
}

void MemoryTest::memoryWithNoRecords()
{
    Rig rig(0);
    rig.state.pollCount = 31;
    bool busyDuringMessage = false;
    rig.messages.clear();

    // A command of its own, because the rig's callback notes only the message. This one also notes
    // whether the meter was still marked busy when the message came.
    MemoryCommand command(rig.line, rig.lists, &rig.panel,
                          [&](QMessageBox::Icon icon, const QString &text, const QString &) {
                              busyDuringMessage = rig.state.meterBusy;
                              rig.messages.append({icon, text, {}});
                          });
    command.run();

    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, "No Data in Memory");
    QCOMPARE(rig.messages[0].icon, QMessageBox::Critical);
    // The message is shown while the exchange still holds the line, so the poll cannot start up
    // behind it. The last two checks show that the line is given back once the command returns.
    QVERIFY(busyDuringMessage);
    QCOMPARE(rig.state.pollCount, 0);
    QCOMPARE(written(rig.meter), QByteArray("A"));
    QVERIFY(!rig.dataList());
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
}

void MemoryTest::memoryFillsDataList()
{
    Rig rig(255);
    QStringList captions;
    int rowsWhileReceiving = -1;
    bool busyWhileReceiving = false;
    // The reply of 255 records runs from about 0.2 s to 11.8 s, so all three moments fall inside
    // it, at roughly 7, 33 and 67 percent. With far fewer records the later ones would come after
    // the end.
    for (auto t : {1000ms, 4000ms, 8000ms}) {
        rig.clock.at(t, [&] {
            captions << rig.dataList()->windowTitle();
            rowsWhileReceiving = rig.dataList()->rowCount();
            busyWhileReceiving = rig.state.meterBusy && !rig.line.pollRunning();
        });
    }

    rig.command.run();

    ReadingListWindow *list = rig.dataList();
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 256);
    QCOMPARE(rig.rows(), numberedRows(255));
    // The rows keep the records' exact values: value 10 shows as 10.01.
    const Reading *last = list->model()->readings().find(255);
    // The meter's memory rows have no time of their own, so takenAt stays empty.
    QVERIFY(last && !last->takenAt);
    QCOMPARE(QString::fromStdString(exactValueText(*last, 10)), QStringLiteral("10.010"));
    QCOMPARE(list->windowTitle(), "100.0% Completed");
    // Rows come only after the whole reply; the caption goes up meanwhile.
    QCOMPARE(rowsWhileReceiving, 1);
    QVERIFY(busyWhileReceiving);
    QCOMPARE(captions.size(), 3);
    // One or two digits before the point: a caption of 100.0% during the reply does not match.
    const QRegularExpression format("^\\d{1,2}\\.\\d% Completed$");
    for (const QString &c : captions)
        QVERIFY2(format.match(c).hasMatch(), qPrintable(c));
    auto percent = [](const QString &c) { return c.section('%', 0, 0).toDouble(); };
    QVERIFY(percent(captions[0]) > 0);
    QVERIFY(percent(captions[0]) < percent(captions[1]));
    QVERIFY(percent(captions[1]) < percent(captions[2]));
    QVERIFY(percent(captions[2]) < 100);
    // No scrolling to the new rows.
    QCOMPARE(list->firstVisibleRow(), 1);
    QVERIFY(rig.messages.isEmpty());
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    QVERIFY(!rig.command.downloadFilling());
}

void MemoryTest::secondDownloadAppendsNumberedFromOne()
{
    Rig rig(3);
    rig.command.run();
    ReadingListWindow *first = rig.dataList();
    rig.meter.setRecords(std::vector<Bytes>(2, record().diffValid(true)));

    rig.command.run();

    // The same window is used again, and the second download's numbers start over: 1, 2, 3, 1, 2.
    QCOMPARE(rig.dataList(), first);
    QCOMPARE(rig.rows(), numberedRows(3) + numberedRows(2));
}

void MemoryTest::memoryDuringDownloadDoesNothing()
{
    Rig rig(20);
    // The callback runs inside the outer command's waits, so the command is entered a second time
    // before the first call has returned. The reply of 20 records lasts until about 1.1 s, which
    // puts 500 ms well within it.
    rig.clock.at(500ms, [&] { rig.command.run(); });

    rig.command.run();

    QCOMPARE(written(rig.meter), QByteArray("AN"));
    QCOMPARE(rig.rows(), numberedRows(20));
}

void MemoryTest::dataListClosedDuringDownload()
{
    Rig rig(3);
    rig.command.run(); // a first download leaves rows in the window
    QPointer<ReadingListWindow> first = rig.dataList();
    rig.meter.setRecords(std::vector<Bytes>(40, record().diffValid(true)));
    // Times given to at() count from the clock's start, and the first download has already used
    // some, hence now() is added. The reply of 40 records takes about 1.8 s, so the window is
    // closed halfway through. The QPointer turns null if closing deletes the window.
    rig.clock.at(rig.clock.now() + 1000ms, [&] { first->close(); });

    rig.command.run();

    // The closed window's rows are gone with it; the download's are in a new one.
    QVERIFY(rig.dataList());
    QVERIFY(rig.dataList() != first.data());
    QCOMPARE(rig.rows(), numberedRows(40));
    QCOMPARE(rig.dataList()->windowTitle(), "100.0% Completed");
}

void MemoryTest::dataListClosedDuringDownloadSavesItsOwnRows()
{
    Rig rig(3);
    rig.command.run();
    QPointer<ReadingListWindow> first = rig.dataList();
    rig.meter.setRecords(std::vector<Bytes>(40, record().diffValid(true)));
    QTemporaryDir dir;
    // From here on the dialogs answer with Save and a file name. Both are set after the first
    // download, so they apply to the close that follows.
    rig.dialogs.saveAs = dir.filePath("before.tnd");
    rig.dialogs.unsaved = ListDialogs::UnsavedAnswer::Save;
    rig.clock.at(rig.clock.now() + 1000ms, [&] { first->close(); });

    rig.command.run();

    // Asked once the records were in: the rows that were there are saved, and
    // the download's go into a new window.
    QCOMPARE(rig.dialogs.saveDialogs, 1);
    QFile saved(dir.filePath("before.tnd"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // One heading line and the three rows of the first download. More lines would mean that
    // records of the running download had gone into the old list's file.
    QCOMPARE(saved.readAll().count('\n'), 1 + 3);
    QVERIFY(rig.dataList() && rig.dataList() != first.data());
    QCOMPARE(rig.rows(), numberedRows(40));
    // The close held back for the download was its last business: the poll
    // goes on.
    rig.clock.advance(200ms);
    QVERIFY(rig.line.pollRunning());
}

void MemoryTest::downloadEndingEarlySaysHowManyArrived_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("text");
    QTest::newRow("reply stops")
        << "cut" << 100 << "The memory download stopped short: 100 of the 255 records arrived.";
    QTest::newRow("line lost") << "unplug" << 55
                               << "The line to the meter was lost during the memory download: "
                                  "55 of the 255 records arrived.";
    // A listed of -1 stands for no data list at all, which is different from a list with 0 rows:
    // without an answer to the handshake the window must not appear.
    QTest::newRow("silent meter") << "silent" << -1 << "The meter does not answer.";
}

void MemoryTest::downloadEndingEarlySaysHowManyArrived()
{
    QFETCH(QString, fault);
    QFETCH(int, listed);
    QFETCH(QString, text);
    Rig rig(255);
    rig.state.pollCount = 7;
    // Keeps the meter quiet for longer than the download waits, so the cut reply ends by silence
    // and not by display frames setting in.
    rig.meter.setResumeGap(60s);
    if (fault == "cut")
        rig.meter.cutNextReply(87 * 100 + 1 + 50, 'N');
    // Record 55 is complete about 2693 ms into the run and record 56 about 2738 ms. 2715 lies
    // midway, which leaves some 22 ms on both sides for the read step without changing the count
    // in the message.
    if (fault == "unplug") // about 4820 bytes into the reply: 55 whole records
        rig.clock.at(2715ms, [&] { rig.meter.unplug(); });
    if (fault == "silent")
        rig.meter.setSilent(true);

    rig.command.run();

    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, text);
    if (listed < 0)
        QVERIFY(!rig.dataList());
    else
        QCOMPARE(rig.rows(), numberedRows(listed));
    QVERIFY(!rig.state.meterBusy);
    QVERIFY(rig.line.pollRunning());
    // The meter may still wait for a letter: the next tick starts with 'M'.
    QCOMPARE(rig.state.pollCount, 0);
}

void MemoryTest::saveRefusedWhileFilling()
{
    Rig rig(10);
    // Starts at -1 so that the later comparison with 0 also proves that the callback ran while the
    // list was filling.
    int dialogsWhileFilling = -1;
    rig.clock.at(300ms, [&] {
        rig.dataList()->toolbarKey(QStringLiteral("Save"))->trigger();
        dialogsWhileFilling = rig.dialogs.saveDialogs;
    });

    rig.command.run();

    // Refused before the file dialog.
    QCOMPARE(dialogsWhileFilling, 0);
    QCOMPARE(rig.messages.size(), 1);
    QCOMPARE(rig.messages[0].text, "Aready in recording mode, close it and try again !");
    QCOMPARE(rig.messages[0].icon, QMessageBox::Critical);
    // Once the rows are in, saving proceeds.
    rig.dataList()->toolbarKey(QStringLiteral("Save"))->trigger();
    // The dialog was reached this time but gave no name, so nothing is written, and no second
    // message may appear.
    QCOMPARE(rig.dialogs.saveDialogs, 1);
    QCOMPARE(rig.messages.size(), 1);
}

void MemoryTest::saveRefusalLeavesTheDownloadRunning()
{
    // With the program's own message boxes: the refusal stays open beside the
    // filling list. A modal box would hold up the download's waits for as long as
    // the user leaves it open, and the port drops what no longer fits its buffer.
    MeterRig rig;
    // 40 records keep the reply going until about 2 s, so the Save at 1 s meets a list that is
    // still filling.
    rig.meter.setRecords(std::vector<Bytes>(40, record().diffValid(true)));
    rig.line.startPolling();
    QWidget panel;
    QuietDialogs dialogs;
    ListWindows lists(&panel, rig.line, &dialogs);
    MemoryCommand command(rig.line, lists, &panel);
    // Closes a modal box, should one open, instead of waiting for a user.
    bool modal = false;
    // This timer runs in real time, unlike the rig's clock. A modal box would stop the virtual
    // clock while its own event loop keeps serving timers, so only a real timer can close it and
    // let the test fail instead of hang.
    QTimer closer;
    closer.setInterval(200ms);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            modal = true;
            box->close();
        }
    });
    QPointer<QMessageBox> box;
    rig.clock.at(1s, [&] {
        closer.start();
        lists.dataList()->toolbarKey(QStringLiteral("Save"))->trigger();
        // The box is looked up through its parent, the panel, right after the key was triggered.
        // It is still to be there and visible when the download is over.
        box = panel.findChild<QMessageBox *>();
    });

    command.run();
    closer.stop();

    QVERIFY(!modal);
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->text(), "Aready in recording mode, close it and try again !");
    QCOMPARE(box->icon(), QMessageBox::Critical);
    // The header and all 40 records: the open message has cost the download nothing.
    QCOMPARE(lists.dataList()->rowCount(), 1 + 40);
    box->close();
}

QTEST_MAIN(MemoryTest)
#include "tst_memory.moc"
