// The live journal: its text survives a crash line by line; a row is on the disk
// before it shows; saving and discarding remove it; a run killed with SIGKILL
// leaves exactly its rows, offered once at the next start; a journal that cannot
// be read is kept aside and reported; two runs at once keep two journals.
// Everything happens in a scratch data folder, never the user's.
#include "journaltext.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "livejournal.h"
#include "meterbytes.h"
#include "panelwindow.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "session.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <deque>
#include <memory>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

class Dialogs : public ListDialogs {
public:
    std::deque<QString> saveNames;
    QStringList problems, notices;
    QStringList offers; // text and detail, joined by a line end
    bool putBack = true;
    bool discard = true;

    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        if (saveNames.empty())
            return std::nullopt;
        QString name = saveNames.front();
        saveNames.pop_front();
        return name;
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override { return {}; }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return discard; }
    void showNotice(QWidget *, const QString &text) override { notices << text; }
    bool offerLeftRows(QWidget *, const QString &text, const QString &detail) override
    {
        offers << text + QLatin1Char('\n') + detail;
        return putBack;
    }
};

// One start of the program against a lively simulated meter, with the journal on
// as the program switches it on.
struct Run {
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Dialogs dialogs;
    std::unique_ptr<Session> session;
    PanelWindow *panel = nullptr;

    Run()
    {
        meter.setLively(true);
        session = std::make_unique<Session>(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
        panel = &session->panel();
        session->lists().useJournal(journalFolder());
        std::string error;
        session->load(&error);
    }
    ListWindows &lists() { return session->lists(); }
    ReadingListWindow *list() { return lists().list(); }
    QString journalPath() { return lists().journal()->path(); }
    // Live logging until n more rows have shown.
    void log(int n)
    {
        if (!session->state().measuring)
            panel->pressKey(QStringLiteral("Measure"));
        const int target = list()->rowCount() + n;
        while (list()->rowCount() < target)
            session->line().pollOnce();
    }
};

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

journal::Contents parseFile(const QString &path)
{
    const QByteArray bytes = contentsOf(path);
    return journal::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QStringList filesIn(const QString &pattern)
{
    return QDir(journalFolder()).entryList({pattern}, QDir::Files, QDir::Name);
}

// Runs work with writes past `bytes` failing, as on a full disk (as root, file
// modes stop nothing); false where the limit cannot be set.
bool withFileSizeLimit(rlim_t bytes, const std::function<void()> &work)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
        return false;
    work();
    setrlimit(RLIMIT_FSIZE, &saved);
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ReadingTime at(int hour, int minute, int second)
{
    return {2024, 5, 1, std::uint8_t(hour), std::uint8_t(minute), std::uint8_t(second)};
}

Reading readingOf(std::initializer_list<std::pair<int, int>> values, std::optional<ReadingTime> t)
{
    Reading reading;
    for (auto [i, thousandths] : values) {
        reading.presentBits |= 1u << (i - 1);
        if (thousandths < 0)
            reading.negativeBits |= 1u << (i - 1);
        reading.magnitude[std::size_t(i - 1)] = std::uint32_t(std::abs(thousandths));
    }
    reading.takenAt = t;
    return reading;
}

journal::Row rowOf(const Reading &reading)
{
    const std::string time = reading.takenAt ? timeOfDayText(*reading.takenAt) : "12:00:00";
    return {gridRowText(time, reading), reading};
}

// Rows with the values' edges: negative values and a negative zero, the largest
// magnitude, absent values, a reading without a date, and a row known only by
// its text.
std::vector<journal::Row> edgeRows()
{
    Reading negativeZero = readingOf({{1, 41230}, {2, -1500}, {4, 0}}, at(9, 5, 7));
    negativeZero.negativeBits |= 1u << 3;
    return {
        rowOf(negativeZero),
        rowOf(readingOf({{1, 8388607}, {14, 1}, {27, -8388607}}, at(23, 59, 59))),
        rowOf(readingOf({{3, 7}}, std::nullopt)),
        {"10:00:00\t1.5\t\t\tx", std::nullopt},
    };
}

std::string journalText(const std::vector<journal::Row> &rows)
{
    std::string text = journal::headerLine(at(9, 0, 0));
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += journal::rowLine(int(i) + 1, rows[i]);
    return text;
}

// What a killed run printed of one row: its cells, date and time, exact values.
struct ShownRow {
    QString cells, taken, values;
};

ShownRow shownRow(const ReadingListWindow &list, int r)
{
    QStringList cells;
    for (int c = 0; c < list.columnCount(); ++c)
        cells << list.cellText(r, c);
    ShownRow row{cells.join(QLatin1Char('|')), {}, {}};
    if (const Reading *reading = list.model()->readings().find(r)) {
        if (reading->takenAt)
            row.taken = QString::fromStdString(isoDateTimeText(*reading->takenAt));
        QStringList exact;
        for (int i = 1; i <= value::kCount; ++i)
            exact << QString::fromStdString(exactValueText(*reading, i));
        row.values = exact.join(QLatin1Char(','));
    }
    return row;
}

// The journal test's run of the program in a process of its own (journalchild).
class Child {
public:
    Child(int rows, bool keepGoing, const QString &file = {})
    {
        QStringList args{QString::number(rows)};
        if (keepGoing)
            args << QStringLiteral("--keep-going");
        if (!file.isEmpty())
            args << QStringLiteral("--file") << file;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(JOURNAL_CHILD_PATH), args);
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    // Reads its output until it is ready, or has shown at least rows rows.
    bool waitFor(bool ready, int rows = 0)
    {
        while (ready ? !m_ready : int(m_rows.size()) < rows) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(30000))
                return false;
            readLines();
        }
        return true;
    }
    // SIGKILL: no handler, no destructor, no flush runs.
    bool kill()
    {
        m_process.kill();
        const bool gone = m_process.waitForFinished(30000);
        readLines();
        return gone && m_process.exitStatus() == QProcess::CrashExit;
    }
    const std::vector<ShownRow> &rows() const { return m_rows; }
    QString journal() const { return m_journal; }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromLatin1(m_process.readLine()).chopped(1);
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("ROW") && fields.size() == 4)
                m_rows.push_back({fields[1], fields[2], fields[3]});
            else if (fields.value(0) == QLatin1String("JOURNAL"))
                m_journal = fields.value(1);
            else if (line == QLatin1String("READY"))
                m_ready = true;
        }
    }

    QProcess m_process;
    std::vector<ShownRow> m_rows;
    QString m_journal;
    bool m_ready = false;
};

// How a killed run's journal is altered before the next start.
enum class Alteration { LastLineFlipped, EarlierLineFlipped, LastLineCutShort, NewerVersion };

} // namespace

Q_DECLARE_METATYPE(journal::Contents::Status)
Q_DECLARE_METATYPE(Alteration)

class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void rowsSurviveTheirText();
    void crashDamage_data();
    void crashDamage();
    void everyCutOfTheLastWriteKeepsTheRowsBefore();

    void rowIsOnTheDiskBeforeItShows();
    void journalEnds_data();
    void journalEnds();
    void failedWritesAreReportedOnceAndCaughtUp_data();
    void failedWritesAreReportedOnceAndCaughtUp();
    void killedRunIsOfferedOnce_data();
    void killedRunIsOfferedOnce();
    void damagedJournalIsKeptAsideAndReportedOnce_data();
    void damagedJournalIsKeptAsideAndReportedOnce();
    void killedRunsJournalAltered_data();
    void killedRunsJournalAltered();
    void twoRunsKeepTwoJournals();
    void putBackRowsKeptUntilJournaledAgain_data();
    void putBackRowsKeptUntilJournaledAgain();
    void journalWithAnUnclearableLockIsReported();

private:
    QTemporaryDir m_data;
};

void JournalTest::initTestCase()
{
    QVERIFY(m_data.isValid());
    // The journals of this test and of its children go to a scratch data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QCoreApplication::setApplicationName(QStringLiteral("Tintrix"));
    QVERIFY(journalFolder().startsWith(m_data.path()));
}

void JournalTest::init()
{
    QDir(journalFolder()).removeRecursively();
}

void JournalTest::rowsSurviveTheirText()
{
    const std::vector<journal::Row> rows = edgeRows();
    const journal::Contents read = journal::parse(journalText(rows));
    QCOMPARE(read.status, journal::Contents::Status::Ok);
    QVERIFY(!read.tornTail);
    QVERIFY(read.started == at(9, 0, 0));
    QVERIFY(read.rows == rows);
    // Exactly as sent: the negative zero keeps its sign, the largest magnitude its digits.
    QCOMPARE(exactValueText(*read.rows[0].reading, 4), std::string("-0.000"));
    QCOMPARE(exactValueText(*read.rows[1].reading, 27), std::string("-8388.607"));
    QVERIFY(!read.rows[3].reading);
}

using Status = journal::Contents::Status;

void JournalTest::crashDamage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QList<int>>("rows"); // which of edgeRows() are read, from 1
    QTest::addColumn<bool>("torn");
    QTest::addColumn<int>("damagedLines");

    const std::vector<journal::Row> rows = edgeRows();
    const QByteArray whole = QByteArray::fromStdString(journalText(rows));
    const QList<QByteArray> lines = whole.split('\n'); // the last is empty
    auto joined = [](QList<QByteArray> parts) { return parts.join('\n'); };
    auto flipped = [&](int line) {
        QList<QByteArray> parts = lines;
        parts[line][5] = parts[line][5] ^ 0x01;
        return joined(parts);
    };
    QByteArray version2 = "TintrixJournal\t2\t2030-01-01T00:00:00";
    version2 += QByteArray::number(journal::crc32(version2.toStdString()), 16)
                    .rightJustified(8, '0')
                    .prepend('\t') +
                '\n';

    const QList<int> all{1, 2, 3, 4};
    QTest::newRow("whole") << whole << Status::Ok << all << false << 0;
    QTest::newRow("nothing written") << QByteArray() << Status::Ok << QList<int>{} << false << 0;
    QTest::newRow("last line cut short")
        << whole.left(whole.size() - 20) << Status::Ok << QList<int>{1, 2, 3} << true << 0;
    // A whole line was synced once: a fault in it is damage, not a write cut short.
    QTest::newRow("last line garbled")
        << flipped(4) << Status::Ok << QList<int>{1, 2, 3} << false << 1;
    QTest::newRow("zeros after the last line")
        << whole + QByteArray(4096, '\0') << Status::Ok << all << true << 0;
    QTest::newRow("header cut short") << whole.left(9) << Status::Ok << QList<int>{} << true << 0;
    QTest::newRow("header garbled") << flipped(0) << Status::Ok << all << false << 1;
    QTest::newRow("a middle line garbled")
        << flipped(2) << Status::Ok << QList<int>{1, 3, 4} << false << 1;
    QTest::newRow("two lines garbled")
        << joined(
               QList<QByteArray>{lines[0], lines[1] + "x", lines[2], lines[3] + "x", lines[4], {}})
        << Status::Ok << QList<int>{2, 4} << false << 2;
    QTest::newRow("a row missing") << joined(lines.mid(0, 2) + lines.mid(3)) << Status::Ok
                                   << QList<int>{1, 3, 4} << false << 1;
    QTest::newRow("a row twice") << joined(lines.mid(0, 3) + lines.mid(2)) << Status::Ok << all
                                 << false << 1;
    QTest::newRow("a newer version") << version2 + lines[1] + '\n'
                                     << Status::Newer << QList<int>{} << false << 0;
    QTest::newRow("not a journal")
        << QByteArray("Time\tX\tY\r\n1\t2\t3\r\n") << Status::Damaged << QList<int>{} << false << 0;
    QTest::newRow("not a journal, one line")
        << QByteArray("Time\tX\tY") << Status::Damaged << QList<int>{} << false << 0;
}

void JournalTest::crashDamage()
{
    QFETCH(QByteArray, text);
    QFETCH(Status, status);
    QFETCH(QList<int>, rows);
    QFETCH(bool, torn);
    QFETCH(int, damagedLines);

    const journal::Contents read =
        journal::parse(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(read.status, status);
    if (status != Status::Ok) {
        QVERIFY(!read.problem.empty());
        if (status == Status::Newer) {
            QCOMPARE(read.version, 2);
            QVERIFY(read.problem.find("version 2") != std::string::npos);
        }
        return;
    }
    QCOMPARE(int(read.rows.size()), int(rows.size()));
    QCOMPARE(read.tornTail, torn);
    QCOMPARE(int(read.damage.size()), damagedLines);
    const std::vector<journal::Row> all = edgeRows();
    for (qsizetype i = 0; i < rows.size(); ++i)
        QVERIFY(read.rows[std::size_t(i)] == all[std::size_t(rows[i] - 1)]);
}

void JournalTest::everyCutOfTheLastWriteKeepsTheRowsBefore()
{
    // A crash may end the file anywhere in its last write: the rows before it
    // come back whole, and the journal never counts as damaged.
    const std::vector<journal::Row> rows = edgeRows();
    const std::string whole = journalText(rows);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::string_view cut(whole.data(), length);
        const journal::Contents read = journal::parse(cut);
        QCOMPARE(read.status, journal::Contents::Status::Ok);
        const auto lineEnds = std::count(cut.begin(), cut.end(), '\n');
        QCOMPARE(qsizetype(read.rows.size()), qsizetype(std::max<qsizetype>(0, lineEnds - 1)));
    }
}

void JournalTest::rowIsOnTheDiskBeforeItShows()
{
    Run run;
    run.panel->pressKey(QStringLiteral("Measure"));
    std::vector<int> onDisk;
    connect(run.list()->model(), &QAbstractItemModel::rowsAboutToBeInserted, this,
            [&] { onDisk.push_back(int(parseFile(run.journalPath()).rows.size())); });
    run.log(3);
    QCOMPARE(onDisk, (std::vector<int>{1, 2, 3}));
    // The journal holds the rows as they show: texts, exact values and times.
    const journal::Contents read = parseFile(run.journalPath());
    for (int r = 1; r <= 3; ++r) {
        const journal::Row &row = read.rows[std::size_t(r - 1)];
        QCOMPARE(QString::fromStdString(row.text).split(QLatin1Char('\t')).join(QLatin1Char('|')),
                 shownRow(*run.list(), r).cells);
        QVERIFY(row.reading && row.reading->takenAt);
        QVERIFY(row.reading->takenAt == run.list()->model()->readings().find(r)->takenAt);
    }
}

enum class End {
    Save,
    CloseDiscarding,
    CloseAfterSave,
    CloseKept,
    ProgramEndDiscarding,
    ProgramEndAfterSave,
    ProgramEndRefused,
    GoneWithoutAsking,
};

void JournalTest::journalEnds_data()
{
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("left");

    QTest::newRow("saved") << End::Save << false;
    QTest::newRow("List closed, rows discarded") << End::CloseDiscarding << false;
    QTest::newRow("List closed after a save") << End::CloseAfterSave << false;
    QTest::newRow("List kept open") << End::CloseKept << true;
    QTest::newRow("program ended, rows discarded") << End::ProgramEndDiscarding << false;
    QTest::newRow("program ended after a save") << End::ProgramEndAfterSave << false;
    QTest::newRow("program end refused") << End::ProgramEndRefused << true;
    QTest::newRow("program gone without asking") << End::GoneWithoutAsking << true;
}

void JournalTest::journalEnds()
{
    QFETCH(End, end);
    QFETCH(bool, left);

    QTemporaryDir files;
    auto save = [&](Run &run) {
        run.dialogs.saveNames.push_back(files.filePath(QStringLiteral("run.tnd")));
        run.list()->toolbarKey(QStringLiteral("Save"))->trigger();
        QVERIFY(run.dialogs.problems.isEmpty());
    };
    auto run = std::make_unique<Run>();
    run->log(3);
    const QString path = run->journalPath();
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(path + QLatin1String(".lock")));

    switch (end) {
    case End::Save:
        save(*run);
        QVERIFY(!QFile::exists(path));
        // Logging on: the journal holds only the rows since the save.
        run->log(2);
        QCOMPARE(parseFile(path).rows.size(), std::size_t(2));
        save(*run);
        break;
    case End::CloseDiscarding:
        QVERIFY(run->list()->close());
        break;
    case End::CloseAfterSave:
        save(*run);
        QVERIFY(run->list()->close());
        break;
    case End::CloseKept:
        run->dialogs.discard = false;
        QVERIFY(!run->list()->close());
        break;
    case End::ProgramEndDiscarding:
        QVERIFY(run->panel->close());
        break;
    case End::ProgramEndAfterSave:
        save(*run);
        QVERIFY(run->panel->close());
        break;
    case End::ProgramEndRefused:
        run->dialogs.discard = false;
        QVERIFY(!run->panel->close());
        break;
    case End::GoneWithoutAsking:
        break;
    }
    // The program's end removes it as the main window goes.
    if (end != End::ProgramEndDiscarding && end != End::ProgramEndAfterSave)
        QCOMPARE(QFile::exists(path), left);
    run.reset();
    QCOMPARE(QFile::exists(path), left);
    if (left)
        QCOMPARE(parseFile(path).rows.size(), std::size_t(3));
    // A lock never outlives its run.
    QCOMPARE(filesIn(QStringLiteral("*.lock")), QStringList());
}

enum class Fault { FolderCannotBeMade, DiskFull };

void JournalTest::failedWritesAreReportedOnceAndCaughtUp_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder cannot be made")
        << Fault::FolderCannotBeMade << QStringLiteral("cannot be made");
    QTest::newRow("disk full") << Fault::DiskFull << QStringLiteral("No space left on device");
}

void JournalTest::failedWritesAreReportedOnceAndCaughtUp()
{
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    Run run;
    const QString path = run.journalPath();
    const QString folder = journalFolder();
    if (fault == Fault::FolderCannotBeMade) {
        writeFile(folder, "in the way");
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    }
    run.log(3);
    // The readings show whatever the journal does, and the user is told once.
    QCOMPARE(run.list()->rowCount(), 4);
    QCOMPARE(run.dialogs.notices.size(), 1);
    QVERIFY2(run.dialogs.notices[0].contains(reason), qPrintable(run.dialogs.notices[0]));
    QVERIFY(run.dialogs.notices[0].contains(path));
    QCOMPARE(run.lists().journal()->waiting(), std::size_t(3));

    if (fault == Fault::FolderCannotBeMade) {
        // Once it can be written, the rows that waited go first.
        QVERIFY(QFile::remove(folder));
        run.log(1);
        const journal::Contents read = parseFile(path);
        QCOMPARE(read.rows.size(), std::size_t(4));
        for (int r = 1; r <= 4; ++r)
            QCOMPARE(QString::fromStdString(read.rows[std::size_t(r - 1)].text)
                         .split(QLatin1Char('\t'))
                         .join(QLatin1Char('|')),
                     shownRow(*run.list(), r).cells);
        QCOMPARE(run.lists().journal()->waiting(), std::size_t(0));
        QCOMPARE(run.dialogs.notices.size(), 1);
    }
}

void JournalTest::killedRunIsOfferedOnce_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("keepGoing");
    QTest::addColumn<bool>("putBack");

    QTest::newRow("1 row, put back") << 1 << false << true;
    QTest::newRow("30 rows, put back") << 30 << false << true;
    QTest::newRow("5 rows, discarded") << 5 << false << false;
    QTest::newRow("killed while logging, put back") << 40 << true << true;
}

void JournalTest::killedRunIsOfferedOnce()
{
    QFETCH(int, rows);
    QFETCH(bool, keepGoing);
    QFETCH(bool, putBack);

    QTemporaryDir files;
    const QString uninterrupted = files.filePath(QStringLiteral("uninterrupted.tnd"));
    Child child(rows, keepGoing, uninterrupted);
    QVERIFY(child.waitFor(!keepGoing, rows));
    QVERIFY(child.kill());
    QVERIFY(QFile::exists(child.journal()));
    const std::vector<ShownRow> &shown = child.rows();
    QVERIFY(int(shown.size()) >= rows);

    auto run = std::make_unique<Run>();
    run->dialogs.putBack = putBack;
    run->lists().offerLeftRows();
    QCOMPARE(run->dialogs.offers.size(), 1);
    QVERIFY(run->dialogs.problems.isEmpty());
    // Exactly the rows that showed; killed in the middle of logging, a row may
    // have reached the disk without showing yet.
    const int offered = int(shown.size()) + (keepGoing ? 1 : 0);
    const QString &offer = run->dialogs.offers[0];
    const bool rowsRight = offer.contains(QStringLiteral("holds %1 reading").arg(shown.size())) ||
                           offer.contains(QStringLiteral("holds %1 reading").arg(offered));
    QVERIFY2(rowsRight, qPrintable(offer));
    // From when: the first row's date and time.
    const QString firstTaken = shown.front().taken;
    QVERIFY2(offer.contains(firstTaken.left(10)) && offer.contains(firstTaken.mid(11)),
             qPrintable(offer));
    // Asked once: the killed run's journal and its lock are gone.
    QVERIFY(!QFile::exists(child.journal()));
    QVERIFY(!QFile::exists(child.journal() + QLatin1String(".lock")));

    if (!putBack) {
        QVERIFY(!run->list());
        QVERIFY(!QFile::exists(run->journalPath()));
    } else {
        ReadingListWindow *list = run->list();
        QVERIFY(list);
        QVERIFY(list->rowCount() - 1 >= int(shown.size()));
        QVERIFY(list->rowCount() - 1 <= offered);
        for (int r = 1; r <= int(shown.size()); ++r) {
            const ShownRow now = shownRow(*list, r);
            QCOMPARE(now.cells, shown[std::size_t(r - 1)].cells);
            QCOMPARE(now.taken, shown[std::size_t(r - 1)].taken);
            QCOMPARE(now.values, shown[std::size_t(r - 1)].values);
        }
        QVERIFY(list->hasUnsavedRows());
        // This run's journal keeps them now: a second crash loses nothing.
        QCOMPARE(int(parseFile(run->journalPath()).rows.size()), list->rowCount() - 1);

        if (!keepGoing) {
            // Saved, they make the file the uninterrupted run makes.
            const QString saved = files.filePath(QStringLiteral("recovered.tnd"));
            run->dialogs.saveNames.push_back(saved);
            list->toolbarKey(QStringLiteral("Save"))->trigger();
            QCOMPARE(contentsOf(saved), contentsOf(uninterrupted));
        } else {
            QVERIFY(list->close());
        }
        QVERIFY(!QFile::exists(run->journalPath()));
    }
    QVERIFY(run->panel->close());
    run.reset();

    // The next start asks nothing.
    Run next;
    next.lists().offerLeftRows();
    QVERIFY(next.dialogs.offers.isEmpty());
    QVERIFY(next.dialogs.problems.isEmpty());
    QCOMPARE(filesIn(QStringLiteral("*")), QStringList());
}

void JournalTest::damagedJournalIsKeptAsideAndReportedOnce_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("offered"); // its intact rows and the good journal's 4

    const std::string good = journalText(edgeRows());
    const QByteArray whole = QByteArray::fromStdString(good);
    QByteArray garbled = whole;
    garbled[whole.indexOf('\n') + 8] = 'Z';
    QTest::newRow("a row garbled") << garbled << 7;
    QTest::newRow("not a journal") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 4;
    QTest::newRow("header altered")
        << QByteArray(whole).replace("TintrixJournal\t1", "TintrixJournal\t9") << 8;
}

void JournalTest::damagedJournalIsKeptAsideAndReportedOnce()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offered);

    const QString folder = journalFolder();
    const QString damaged = folder + QLatin1String("/live-0000000000002-2.journal");
    writeFile(damaged, text);
    // A good journal beside it is offered as usual.
    const std::vector<journal::Row> rows = edgeRows();
    writeFile(folder + QLatin1String("/live-0000000000001-1.journal"),
              QByteArray::fromStdString(journalText(rows)));

    {
        Run run;
        run.dialogs.putBack = false;
        run.lists().offerLeftRows();
        QCOMPARE(run.dialogs.offers.size(), 1);
        QVERIFY2(run.dialogs.offers[0].contains(QStringLiteral("holds %1 reading").arg(offered)),
                 qPrintable(run.dialogs.offers[0]));
        QCOMPARE(run.dialogs.offers[0].contains(QStringLiteral("1 damaged line")), offered > 4);
        QCOMPARE(run.dialogs.problems.size(), 1);
        const QString keptAs = damaged + QLatin1String(".damaged");
        QVERIFY2(run.dialogs.problems[0].contains(keptAs), qPrintable(run.dialogs.problems[0]));
        QVERIFY(!QFile::exists(damaged));
        QCOMPARE(contentsOf(keptAs), text);
    }
    // Reported once: the next start finds nothing to ask or tell, and the kept
    // file is still there.
    Run next;
    next.lists().offerLeftRows();
    QVERIFY(next.dialogs.offers.isEmpty());
    QVERIFY(next.dialogs.problems.isEmpty());
    QCOMPARE(filesIn(QStringLiteral("*")),
             QStringList{QStringLiteral("live-0000000000002-2.journal.damaged")});
}

void JournalTest::killedRunsJournalAltered_data()
{
    QTest::addColumn<Alteration>("alteration");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<QList<int>>("offered"); // the killed run's rows, from 1
    QTest::addColumn<bool>("keptAside");

    using A = Alteration;
    for (bool putBack : {true, false}) {
        const char *answer = putBack ? "put back" : "discarded";
        QTest::addRow("a byte flipped in the last whole line, %s", answer)
            << A::LastLineFlipped << putBack << QList<int>{1, 2, 3, 4} << true;
        QTest::addRow("a byte flipped in an earlier line, %s", answer)
            << A::EarlierLineFlipped << putBack << QList<int>{1, 3, 4, 5} << true;
        QTest::addRow("the last line cut short, %s", answer)
            << A::LastLineCutShort << putBack << QList<int>{1, 2, 3, 4} << false;
    }
    QTest::newRow("written by a newer version") << A::NewerVersion << true << QList<int>{} << false;
}

void JournalTest::killedRunsJournalAltered()
{
    // The journal a run killed with SIGKILL left, then altered as a disk or a later
    // version may leave it. A line cut short at the end was a write the end cut
    // short: dropped without a word. A whole line that fails its check is damage:
    // the intact rows are offered all the same, the damage is told, and the
    // journal is kept under another name, never deleted. A newer version's journal
    // is left as it is, with a message naming its version.
    QFETCH(Alteration, alteration);
    QFETCH(bool, putBack);
    QFETCH(QList<int>, offered);
    QFETCH(bool, keptAside);

    Child child(5, false);
    QVERIFY(child.waitFor(true));
    QVERIFY(child.kill());
    const QString path = child.journal();
    QList<QByteArray> lines = contentsOf(path).split('\n');
    QCOMPARE(lines.size(), 7); // the header, five rows and nothing after the last LF
    switch (alteration) {
    case Alteration::LastLineFlipped:
        lines[5][20] = char(lines[5][20] ^ 0x04);
        break;
    case Alteration::EarlierLineFlipped:
        lines[2][20] = char(lines[2][20] ^ 0x04);
        break;
    case Alteration::LastLineCutShort:
        lines[5].chop(30);
        lines.removeLast();
        break;
    case Alteration::NewerVersion: {
        QByteArray header = "TintrixJournal\t2\t" + lines[0].split('\t').value(2);
        header +=
            '\t' +
            QByteArray::number(journal::crc32(header.toStdString()), 16).rightJustified(8, '0');
        lines[0] = header;
        break;
    }
    }
    const QByteArray altered = lines.join('\n');
    writeFile(path, altered);

    auto run = std::make_unique<Run>();
    run->dialogs.putBack = putBack;
    run->lists().offerLeftRows();

    const QString keptAs = path + QLatin1String(".damaged");
    if (alteration == Alteration::NewerVersion) {
        QVERIFY(run->dialogs.offers.isEmpty());
        QCOMPARE(run->dialogs.problems.size(), 1);
        const QString &told = run->dialogs.problems[0];
        QVERIFY2(told.contains(QStringLiteral("newer version")) &&
                     told.contains(QStringLiteral("version 2")) && told.contains(path),
                 qPrintable(told));
        QVERIFY(!run->list());
        // Untouched, and unlocked again.
        QCOMPARE(contentsOf(path), altered);
        QVERIFY(!QFile::exists(path + QLatin1String(".lock")));
        QVERIFY(!QFile::exists(keptAs));
        return;
    }

    QCOMPARE(run->dialogs.offers.size(), 1);
    const QString &offer = run->dialogs.offers[0];
    QVERIFY2(offer.contains(QStringLiteral("holds %1 reading").arg(offered.size())),
             qPrintable(offer));
    QCOMPARE(offer.contains(QStringLiteral("1 damaged line")), keptAside);
    if (putBack) {
        ReadingListWindow *list = run->list();
        QVERIFY(list);
        QCOMPARE(list->rowCount() - 1, int(offered.size()));
        for (qsizetype i = 0; i < offered.size(); ++i)
            QCOMPARE(shownRow(*list, int(i) + 1).cells,
                     child.rows()[std::size_t(offered[i] - 1)].cells);
    } else {
        QVERIFY(!run->list());
    }
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QLatin1String(".lock")));
    if (keptAside) {
        // Told which line, and where the journal is now, with every byte it had.
        QCOMPARE(run->dialogs.problems.size(), 1);
        const QString &told = run->dialogs.problems[0];
        const QString line = alteration == Alteration::LastLineFlipped ? QStringLiteral("line 6")
                                                                       : QStringLiteral("line 3");
        QVERIFY2(told.contains(keptAs) && told.contains(line), qPrintable(told));
        QCOMPARE(contentsOf(keptAs), altered);
    } else {
        QVERIFY(run->dialogs.problems.isEmpty());
        QVERIFY(!QFile::exists(keptAs));
    }
    QVERIFY(run->panel->close()); // the rows put back discarded: this run's journal goes
    run.reset();

    // Told once: the next start finds nothing to offer or tell.
    Run next;
    next.lists().offerLeftRows();
    QVERIFY(next.dialogs.offers.isEmpty());
    QVERIFY(next.dialogs.problems.isEmpty());
}

void JournalTest::twoRunsKeepTwoJournals()
{
    Child first(3, false);
    QVERIFY(first.waitFor(true));
    Child second(4, false);
    QVERIFY(second.waitFor(true));
    QVERIFY(first.journal() != second.journal());

    // While they run, a third start leaves their journals alone, and keeps its own.
    auto third = std::make_unique<Run>();
    third->lists().offerLeftRows();
    QVERIFY(third->dialogs.offers.isEmpty());
    third->log(2);
    QCOMPARE(filesIn(QStringLiteral("*.journal")).size(), 3);
    QCOMPARE(parseFile(first.journal()).rows.size(), std::size_t(3));
    QCOMPARE(parseFile(second.journal()).rows.size(), std::size_t(4));
    QCOMPARE(parseFile(third->journalPath()).rows.size(), std::size_t(2));

    // Both killed: the next start offers the rows of both, the older run's first,
    // and not those of the third, which still runs.
    QVERIFY(first.kill());
    QVERIFY(second.kill());
    Run next;
    next.lists().offerLeftRows();
    QCOMPARE(next.dialogs.offers.size(), 1);
    QVERIFY2(next.dialogs.offers[0].contains(QStringLiteral("holds 7 reading")),
             qPrintable(next.dialogs.offers[0]));
    QCOMPARE(next.list()->rowCount(), 8);
    std::vector<ShownRow> both = first.rows();
    both.insert(both.end(), second.rows().begin(), second.rows().end());
    for (int r = 1; r <= 7; ++r)
        QCOMPARE(shownRow(*next.list(), r).cells, both[std::size_t(r - 1)].cells);
    QVERIFY(QFile::exists(third->journalPath()));
}

void JournalTest::putBackRowsKeptUntilJournaledAgain_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("journal written again") << QStringLiteral("log");
    QTest::newRow("list saved") << QStringLiteral("save");
    QTest::newRow("run ended before either") << QStringLiteral("end");
}

void JournalTest::putBackRowsKeptUntilJournaledAgain()
{
    // A killed run's rows are put back while this run's journal cannot be written
    // (the disk is full): the killed run's journal keeps them until this one
    // does, or until they are saved; a crash meanwhile loses nothing.
    QFETCH(QString, then);
    Child killed(3, false);
    QVERIFY(killed.waitFor(true));
    QVERIFY(killed.kill());

    auto run = std::make_unique<Run>();
    run->dialogs.putBack = true;
    // Writes past 128 bytes fail: locks can be taken, rows cannot be written.
    QVERIFY(withFileSizeLimit(128, [&] { run->lists().offerLeftRows(); }));
    QCOMPARE(run->list()->rowCount(), 4);
    QCOMPARE(run->dialogs.notices.size(), 1);
    QVERIFY(QFile::exists(killed.journal()));

    QTemporaryDir files;
    if (then == "log") {
        run->log(1);
        QVERIFY(!QFile::exists(killed.journal()));
        QCOMPARE(parseFile(run->journalPath()).rows.size(), std::size_t(4));
    } else if (then == "save") {
        run->dialogs.saveNames.push_back(files.filePath(QStringLiteral("saved.tnd")));
        run->list()->toolbarKey(QStringLiteral("Save"))->trigger();
        QVERIFY(!QFile::exists(killed.journal()));
    } else {
        run.reset();
        QVERIFY(QFile::exists(killed.journal()));
        Run next;
        next.dialogs.putBack = true;
        next.lists().offerLeftRows();
        QCOMPARE(next.dialogs.offers.size(), 1);
        QVERIFY2(next.dialogs.offers[0].contains(QStringLiteral("holds 3 reading")),
                 qPrintable(next.dialogs.offers[0]));
        QCOMPARE(next.list()->rowCount(), 4);
        QVERIFY(!QFile::exists(killed.journal()));
    }
    QVERIFY(run ? run->dialogs.problems.isEmpty() : true);
}

void JournalTest::journalWithAnUnclearableLockIsReported()
{
    // A killed run's lock cannot be cleared while no file can be written (a full
    // disk): its journal is reported, kept untouched and offered at a later start.
    Child killed(3, false);
    QVERIFY(killed.waitFor(true));
    QVERIFY(killed.kill());
    {
        Run run;
        QVERIFY(withFileSizeLimit(0, [&] { run.lists().offerLeftRows(); }));
        QVERIFY(run.dialogs.offers.isEmpty());
        QCOMPARE(run.dialogs.problems.size(), 1);
        QVERIFY2(run.dialogs.problems[0].contains(QStringLiteral("disk full")) &&
                     run.dialogs.problems[0].contains(killed.journal()),
                 qPrintable(run.dialogs.problems[0]));
        QVERIFY(!run.list());
        QVERIFY(QFile::exists(killed.journal()));
    }
    Run next;
    next.dialogs.putBack = true;
    next.lists().offerLeftRows();
    QCOMPARE(next.dialogs.offers.size(), 1);
    QVERIFY(next.dialogs.problems.isEmpty());
    QCOMPARE(next.list()->rowCount(), 4);

    // A lock held by a run that goes on is no problem, and its journal stays.
    Run third;
    third.lists().offerLeftRows();
    QVERIFY(third.dialogs.offers.isEmpty());
    QVERIFY(third.dialogs.problems.isEmpty());
}

QTEST_MAIN(JournalTest)
#include "tst_journal.moc"
