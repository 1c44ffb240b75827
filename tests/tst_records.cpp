// The records on this PC: real SQLite files, written through the same API the
// program uses (Records, its writer thread and its acknowledgements), and the
// local store underneath for what the API does not show (upgrades, damaged
// files, the outbox).
#include "displaypoll.h"
#include "filesystemcheck.h"
#include "localstore.h"
#include "memorydownload.h"
#include "meterstate.h"
#include "readingtable.h"
#include "records.h"
#include "recordschema.h"
#include "recordsfixture.h"
#include "recordsql.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace recordsfixture;
using namespace std::chrono_literals;

namespace {

// The answers of a Records object, by ticket.
struct Answers {
    // Built before records.start() in each test that uses it, so that the report of the opening is
    // not missed. The lambdas hold this, so the object has to stay where it was made while the
    // signals can come.
    explicit Answers(Records &records)
    {
        // Appended, not replaced: one ticket can be answered more than once, first Waiting and
        // later Written, and some tests look at the whole sequence.
        QObject::connect(&records, &Records::written,
                         [this](const WriteResult &r) { results[r.ticket].push_back(r); });
        QObject::connect(&records, &Records::opened,
                         [this](const LocalStore::OpenReport &r) { opened.push_back(r); });
        QObject::connect(&records, &Records::found,
                         [this](const HistoryResult &r) { found[r.ticket] = r; });
    }
    // The last answer for a ticket, once there is one of the wanted status.
    const WriteResult *last(quint64 ticket) const
    {
        // Looks with find() so that asking about a ticket makes no entry for it. The status is not
        // checked here; done() does that. The pointer leads into a vector and is good only until
        // the next answer for the same ticket arrives.
        const auto it = results.find(ticket);
        return it == results.end() || it->second.empty() ? nullptr : &it->second.back();
    }
    // True only while the wanted status is the latest one: after Waiting and then Written, asking
    // for Waiting gives false again.
    bool done(quint64 ticket, WriteResult::Status status) const
    {
        const WriteResult *r = last(ticket);
        return r && r->status == status;
    }
    // Answers in order of arrival under each ticket. A ticket that has had no answer has no entry.
    std::map<quint64, std::vector<WriteResult>> results;
    std::map<quint64, HistoryResult> found;
    std::vector<LocalStore::OpenReport> opened;
};

// The settings for the tests that go through Records. The live session test expects exactly this
// station and operator in the records it reads back, so a change here has to be made there as
// well.
Records::Config configFor(const QString &path)
{
    Records::Config config;
    config.localPath = path;
    config.settings.stationName = QStringLiteral("Bench 1");
    config.settings.operatorName = QStringLiteral("Ada");
    config.local.durability = LocalStore::Durability::ProgramCrash; // no power cut here
    // Kept short so that the full-disk test sees its waiting batches go in soon after it makes
    // room.
    config.firstWriteRetry = 100ms;
    return config;
}

// Every record of a database file, oldest first, read through a store of its own.
std::vector<Record> allRecords(const QString &path)
{
    // Opens the file a second time, beside the Records or LocalStore object that may still have it
    // open; write-ahead logging lets a reader work next to the writer.
    LocalStore store;
    // A true value from attach() means it failed. The empty list then shows up as a wrong count,
    // because the callers compare the size before they look at a record.
    if (store.attach(path, {}))
        return {};
    HistoryFilter all;
    // Set far above what these tests write, so that the limit cuts nothing off.
    all.limit = 1000000;
    // search() gives the newest first; the reverse puts the record with sequence 1 at index 0,
    // which is what the callers' loops count on.
    std::vector<Record> records = store.search(all).records;
    std::reverse(records.begin(), records.end());
    return records;
}

// Covers the database file alone, not the write-ahead log beside it. A test that compares hashes
// of a database therefore moves the log into the file first. Gives an empty array when the file
// cannot be opened.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A small tmpfs, to fill up: a disk that is full for real. Needs root.
class SmallDisk {
public:
    // Makes the folder and mounts a tmpfs of the given size over it. A failed mount is no error
    // here: the test asks mounted() and skips itself, with why() as the reason.
    SmallDisk(const QString &path, int kib) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        m_mounted = ::mount("tintrix-records-disk", m_path.constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0;
        // errno is read straight after the mount, before another call can change it.
        if (!m_mounted)
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Detaches the mount even if a file on it is still open. In the test the disk is declared
    // after the temporary folder and before the Records object, so it goes after the writer has
    // ended and before the folder is removed.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    // Kept as encoded bytes because the destructor needs the same path again for the unmount.
    QByteArray m_path;
    bool m_mounted = false;
    QString m_why;
};

// Fills a disk with a file until the system says it is full.
bool fillUp(const QString &filler)
{
    // Truncates an existing filler, so that the blocks written below are all new ones.
    const int fd =
        ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    // A short write still counts as progress; the next one then fails and ends the loop.
    while (::write(fd, block.constData(), std::size_t(block.size())) > 0) {
    }
    // Saved before close(), which may set errno itself. Any other cause than a full disk gives
    // false, so the test does not go on with a disk that still has room.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace

// Qt Test runs each private slot as a test; a slot with the ending _data fills a table first, and
// its partner then runs once per row. The tests share no members, and those that write files do so
// in a temporary folder of their own, so their order does not matter.
class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackExactly_data();
    void valuesComeBackExactly();
    void liveSessionRecordedOnce();
    void downloadRecordedOnce();
    void dataFileImportedOnce();
    void upgradeFromVersion1();
    void newerDatabaseRefused();
    void damagedFileSetAside_data();
    void damagedFileSetAside();
    void damagedWhileOpenStartsAfresh();
    void networkFileSystemRefused_data();
    void networkFileSystemRefused();
    void fullDiskKeepsBatchUntilThereIsRoom();
    void filesOnlyForTheUser();
    void logCheckpointedWhileOpen();
    void callerNeverWaitsForTheDatabase();
    void historySearch_data();
    void historySearch();
    void textSearchReachesTheOldest();
    void statusText_data();
    void statusText();
};

// Twelve rows: six kinds of block, each as a live reading and as a memory record. The names stand
// in the order in which the fixture's sentBlocks() gives those blocks, so the two lists must be
// changed together.
void RecordsTest::valuesComeBackExactly_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("origin");
    const char *names[] = {"negative zero everywhere",
                           "largest magnitudes, alternate signs",
                           "no RGB",
                           "no differences",
                           "no RGB differences",
                           "plausible reading"};
    // The index both names the row and picks the block: row 2, "no RGB", tests sentBlocks(6)[2].
    for (int i = 0; i < 6; ++i) {
        QTest::addRow("%s, live", names[i]) << i << int(RecordOrigin::Live);
        QTest::addRow("%s, memory", names[i]) << i << int(RecordOrigin::Memory);
    }
}

// Takes one block the whole way: decoded, made into a record, written, searched for and then
// compared with the values that were sent, not just with the decoded ones. A mistake in the
// decoding would otherwise agree with itself.
void RecordsTest::valuesComeBackExactly()
{
    QFETCH(int, which);
    QFETCH(int, origin);
    const Sent sent = sentBlocks(6)[std::size_t(which)];
    QTemporaryDir dir;
    LocalStore store;
    QVERIFY(store.open(dir.filePath("records.sqlite"), {}).ok());
    Record record = recordOf(decodeMeasurementBlock(sent.block()), RecordOrigin(origin), 7,
                             QStringLiteral("Job"));
    record.stationName = QStringLiteral("Bench 1");
    record.operatorName = QStringLiteral("Ada");
    // Points at a record that is not in this new database; the key just has to come back as it was
    // given.
    record.replaces = RecordKey{QStringLiteral("9b3c0e52-1d2a-4c55-8f0e-2a6f1c0d4e77"), 3};
    std::vector<Record> batch{record};
    QCOMPARE(store.write(batch, false).newCount, 1);

    // An empty filter finds everything, here the one record.
    const std::vector<Record> back = store.search({}).records;
    QCOMPARE(back.size(), 1u);
    QString why;
    QVERIFY2(holds(back[0], sent, &why), qPrintable(why));
    // Compared with the batch as it stands after write(), not with the record it was copied from.
    QCOMPARE(back[0], batch[0]); // every other field too
    // This one is compared with the record from before the write, so a change to the text inside
    // write() could not hide.
    QCOMPARE(back[0].rowText, record.rowText);
}

// Checks the chain from the meter's display to the database: each logged reading is one record, in
// the order of logging, with its own acknowledgement.
void RecordsTest::liveSessionRecordedOnce()
{
    // Live logging through the display poll against the simulated meter in
    // virtual time; each logged reading handed to the records as it comes.
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Records records(configFor(path));
    Answers answers(records);
    records.start();

    const std::vector<Sent> sent = sentBlocks(40);
    Logger logger;
    logLive(logger, records, sent);

    // Waits for the last acknowledgement before the file is read; earlier, part of the rows could
    // still be with the writer. all_of is also true for no tickets at all, and the count below
    // catches that.
    QVERIFY(waitUntil([&] {
        return std::all_of(logger.tickets.begin(), logger.tickets.end(), [&](quint64 t) {
            return answers.done(t, WriteResult::Status::Written);
        });
    }));
    const std::vector<Record> stored = allRecords(path);
    QCOMPARE(stored.size(), sent.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Numbers run from 1 without a gap: row 0 has sequence 1, row 39 has sequence 40.
        QCOMPARE(stored[i].key.sequence, qint64(i + 1));
        // Each reading was handed over by itself, so its ticket carries one key, and that key must
        // be the one in the file.
        QCOMPARE(answers.last(logger.tickets[i])->keys.at(0), stored[i].key);
        // The block the meter showed when the row was logged is the one the
        // test queued in that place, and the record holds exactly its values.
        QCOMPARE(logger.blocks[i], sent[i].block());
        QString why;
        QVERIFY2(holds(stored[i], sent[i], &why),
                 qPrintable(QStringLiteral("row %1: %2").arg(i).arg(why)));
        QCOMPARE(stored[i].source.origin, RecordOrigin::Live);
        QCOMPARE(stored[i].stationName, QStringLiteral("Bench 1"));
        QCOMPARE(stored[i].operatorName, QStringLiteral("Ada"));
        // The row's text begins with the time the logger put on it, then a tab.
        QVERIFY(stored[i].rowText.startsWith(QStringLiteral("10:11:12\t")));
    }
}

// Downloads the same meter three times. What counts as already recorded is decided row by row, so
// a single changed row is added without its 254 neighbours.
void RecordsTest::downloadRecordedOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Records records(configFor(path));
    Answers answers(records);
    records.start();

    const std::vector<Sent> sent = sentBlocks(255);
    SimulatedMeter meter;
    std::vector<Bytes> blocks;
    for (const Sent &s : sent)
        blocks.push_back(s.block());
    meter.setRecords(blocks);
    VirtualClock clock(meter);
    // Each call does a full download and hands over all rows as one batch under one ticket. The
    // time passed in differs by 15 minutes (900000 ms) from call to call, so a later download time
    // must not make an old row look new.
    const auto downloadAndRecord = [&](qint64 at) {
        return records.record(downloadedRecords(meter, clock, at));
    };

    const quint64 first = downloadAndRecord(1766000000000);
    QVERIFY(waitUntil([&] { return answers.done(first, WriteResult::Status::Written); }));
    QCOMPARE(answers.last(first)->newCount, 255);
    QCOMPARE(answers.last(first)->summary(), QStringLiteral("255 new"));

    // The meter keeps its records until it is cleared: the same download again
    // records nothing new, and each row knows the record it already is.
    const quint64 second = downloadAndRecord(1766000900000);
    QVERIFY(waitUntil([&] { return answers.done(second, WriteResult::Status::Written); }));
    QCOMPARE(answers.last(second)->newCount, 0);
    QCOMPARE(answers.last(second)->alreadyRecorded(), 255);
    QCOMPARE(answers.last(second)->summary(), QStringLiteral("0 new, 255 already recorded"));
    // Rows that add nothing still get a key, and it is the key of the record stored by the first
    // download.
    QCOMPARE(answers.last(second)->keys, answers.last(first)->keys);

    // One record changed in the meter (cleared and measured again): only it is new.
    blocks[100] = sentBlocks(300)[299].block();
    // Index 100 is memory record 101, as the meter counts from 1. The new block is number 300 of
    // the fixture's series, beyond the 255 already sent.
    meter.setRecords(blocks);
    const quint64 third = downloadAndRecord(1766001800000);
    QVERIFY(waitUntil([&] { return answers.done(third, WriteResult::Status::Written); }));
    QCOMPARE(answers.last(third)->summary(), QStringLiteral("1 new, 254 already recorded"));
    // isNew runs parallel to the rows handed over, so the changed row is found at its own index.
    QCOMPARE(answers.last(third)->isNew.at(100), true);

    // 255 from the first download, none from the second, 1 from the third: 256. The changed row
    // does not overwrite the record it follows.
    const std::vector<Record> stored = allRecords(path);
    QCOMPARE(stored.size(), 256u);
    for (int i = 0; i < 255; ++i) {
        QCOMPARE(stored[std::size_t(i)].source.memoryRecord, i + 1);
        QString why;
        QVERIFY2(holds(stored[std::size_t(i)], sent[std::size_t(i)], &why), qPrintable(why));
    }
    // The newest record comes last and has memory place 101, the same as stored[100]; one place in
    // the meter can thus have several records.
    QCOMPARE(stored[255].source.memoryRecord, 101);
}

// A data file is recognised by its contents, not by its name, and refused as a whole the second
// time, unlike a download, which is compared row by row.
void RecordsTest::dataFileImportedOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Records records(configFor(path));
    Answers answers(records);
    records.start();

    // A data file as the program saves one: a header line and rows, CR LF.
    const QString file = dir.filePath("shift 1.tnd");
    QByteArray text = "Time\tX\tY\r\n";
    // Twenty rows, from 10:00:10 to 10:00:29, each ending in a tab before the line end.
    for (int i = 0; i < 20; ++i)
        text += "10:00:" + QByteArray::number(10 + i) + "\t41.23\t-0.000\t\r\n";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closed here so that the bytes are on disk before the copy is made and the import reads them.
    f.close();
    const QString copy = dir.filePath("renamed copy.tnd");
    QVERIFY(QFile::copy(file, copy));

    // What the file cannot tell about its rows; the job given here goes with the import.
    Record common;
    common.job = QStringLiteral("Imported");
    const quint64 first = records.importDataFile(file, common);
    QVERIFY(waitUntil([&] { return answers.done(first, WriteResult::Status::Written); }));
    QCOMPARE(answers.last(first)->newCount, 20);

    // First the same file again, then the same bytes under another name. Both answers must name
    // the file of the first import, so the user learns where the rows came from.
    for (const QString &again : {file, copy}) {
        const quint64 t = records.importDataFile(again, common);
        QVERIFY(waitUntil([&] { return answers.done(t, WriteResult::Status::AlreadyRecorded); }));
        QCOMPARE(answers.last(t)->earlierName, QStringLiteral("shift 1.tnd"));
        QVERIFY(answers.last(t)->summary().contains(QStringLiteral("nothing added")));
    }

    const QString binary = dir.filePath("picture.tnd");
    QFile b(binary);
    QVERIFY(b.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    b.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    b.close();
    const quint64 bad = records.importDataFile(binary, common);
    QVERIFY(waitUntil([&] { return answers.done(bad, WriteResult::Status::NotADataFile); }));
    QVERIFY(answers.last(bad)->problem.contains(QStringLiteral("not a data file")));

    const std::vector<Record> stored = allRecords(path);
    // Still the 20 rows of the first import: neither the two repeats nor the picture left anything
    // behind.
    QCOMPARE(stored.size(), 20u);
    QCOMPARE(stored[0].source.origin, RecordOrigin::File);
    QCOMPARE(stored[0].source.fileName, QStringLiteral("shift 1.tnd"));
    // The hash is over the raw bytes with their CR LF, written as hex digits.
    QCOMPARE(stored[0].source.fileSha256,
             QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    QVERIFY(!stored[0].reading); // a file row is known by its text only
    // Index 3 is the row of 10:00:13, header not counted. The sign of -0.000 stays because the
    // text is kept and not turned into a number.
    QCOMPARE(stored[3].rowText.section(QLatin1Char('\t'), 0, 2),
             QStringLiteral("10:00:13\t41.23\t-0.000"));
    // The file's row had three tabs; the stored one has 27, so a short row is filled up to the
    // full 28 columns.
    QCOMPARE(stored[3].rowText.count(QLatin1Char('\t')), 27);
}

// Makes an old database, closes it, and opens it again the ordinary way, which must upgrade it
// without losing a record, its number or the station id.
void RecordsTest::upgradeFromVersion1()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    const std::vector<Sent> sent = sentBlocks(5);
    QString station;
    {
        // A version-1 database with records in it, made with version 1's SQL.
        LocalStore v1;
        // The last argument asks for a database of schema version 1 instead of the present one.
        const LocalStore::OpenReport made = v1.open(path, {}, 1);
        QVERIFY(made.ok());
        station = v1.stationId();
        QSqlDatabase db = v1.database();
        QCOMPARE(recordschema::readVersion(db), 1);
        // Makes sure the start really is the old layout; with the column already there the upgrade
        // would have nothing to prove.
        QVERIFY(!db.record(QStringLiteral("records")).contains(QStringLiteral("sample_name")));
        QSqlQuery insert(db);
        // Inserted by hand with the old list of columns, since the table does not have the columns
        // added later.
        QVERIFY(insert.prepare(
            recordsql::insertStatement(recordschema::recordColumnsOfVersion1(), 1, false)));
        for (int i = 0; i < 5; ++i) {
            Record r = recordOf(decodeMeasurementBlock(sent[std::size_t(i)].block()),
                                RecordOrigin::Live, i + 1, QStringLiteral("Old job"));
            // The numbers 1 to 5 are given by hand too. The record written after the upgrade has
            // to go on from them.
            r.key = {station, i + 1};
            // Binds as many values as the old table has columns, to match the statement prepared
            // above.
            recordsql::bindRecord(insert, r, int(recordschema::recordColumnsOfVersion1().size()));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }
    LocalStore store;
    const LocalStore::OpenReport opened = store.open(path, {});
    // An upgrade counts as an ordinary opening; versionFound tells which version the file had
    // before.
    QCOMPARE(opened.outcome, LocalStore::OpenReport::Outcome::Opened);
    QCOMPARE(opened.versionFound, 1);
    QSqlDatabase db = store.database();
    QCOMPARE(recordschema::readVersion(db), recordschema::kVersion);
    QCOMPARE(store.stationId(), station);
    QVERIFY(db.tables().contains(QStringLiteral("standards")));

    // The old records are whole; the new columns are empty for them.
    std::vector<Record> old = store.search({}).records;
    QCOMPARE(old.size(), 5u);
    // Turned round to oldest first so that index i matches sent[i].
    std::reverse(old.begin(), old.end());
    for (int i = 0; i < 5; ++i) {
        QString why;
        QVERIFY2(holds(old[std::size_t(i)], sent[std::size_t(i)], &why), qPrintable(why));
        QVERIFY(old[std::size_t(i)].sampleName.isEmpty());
        QVERIFY(!old[std::size_t(i)].judgement);
    }
    // A new record numbers on and keeps what version 2 adds.
    Record r = recordOf(decodeMeasurementBlock(sent[0].block()), RecordOrigin::Live, 6,
                        QStringLiteral("New job"));
    r.sampleName = QStringLiteral("Sample 6");
    r.judgement = RecordJudgement{QStringLiteral("std-1"), 3, QStringLiteral("warn"),
                                  QStringLiteral("dE00 1.7 >= 80 % of 2.0")};
    std::vector<Record> batch{r};
    // Sequence 6 follows the five old records, and under the same station id: the upgrade starts
    // no new count.
    QCOMPARE(store.write(batch, false).keys.at(0), (RecordKey{station, 6}));
    // Newest first, so index 0 is the record just written.
    const Record back = store.search({}).records.at(0);
    QCOMPARE(back.sampleName, r.sampleName);
    QCOMPARE(back.judgement, r.judgement);
}

// A database from a later version is left alone: not opened, not upgraded and not set aside, and
// each record handed over is refused with the reason.
void RecordsTest::newerDatabaseRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    {
        LocalStore store;
        QVERIFY(store.open(path, {}).ok());
        std::vector<Record> batch{recordOf(Reading{}, RecordOrigin::Live, 1, QStringLiteral("J"))};
        QCOMPARE(store.write(batch, false).newCount, 1);
        // One above the highest version this program knows, which is 2.
        QSqlQuery(store.database()).exec(QStringLiteral("UPDATE schema_version SET version = 3"));
        // Moves the changed version from the log into the database file, so that the hash taken
        // next covers the state that has to be preserved.
        QSqlQuery(store.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    const QByteArray before = fileHash(path);

    Records records(configFor(path));
    Answers answers(records);
    records.start();
    // The opening happens on the writer's thread, so its report has to be waited for.
    QVERIFY(waitUntil([&] { return !answers.opened.empty(); }));
    const LocalStore::OpenReport &report = answers.opened.front();
    QCOMPARE(report.outcome, LocalStore::OpenReport::Outcome::Refused);
    QVERIFY2(report.problem.contains(QStringLiteral("has version 3")), qPrintable(report.problem));
    QVERIFY(report.problem.contains(QStringLiteral("version 2 at most")));
    QCOMPARE(records.statusText(), QStringLiteral("Records: off"));

    // Even with the records off, record() gives a ticket, and the ticket is answered. The caller
    // is never left without a word about a reading.
    const quint64 t = records.record({recordOf(Reading{}, RecordOrigin::Live, 2, "J")});
    QVERIFY(waitUntil([&] { return answers.done(t, WriteResult::Status::Refused); }));
    QVERIFY(answers.last(t)->problem.contains(QStringLiteral("has version 3")));
    // Taken last, so it covers both the attempt to open the file and the attempt to write to it.
    QCOMPARE(fileHash(path), before);
}

void RecordsTest::damagedFileSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes"); // written over the file
    QTest::addColumn<int>("at");           // from this offset (-1: the whole file is these bytes)
    QTest::addColumn<QString>("said");
    QTest::newRow("a text file") << QByteArray("Time\tX\tY\r\n10:00:01\t1.00\t2.00\r\n") << -1
                                 << QStringLiteral("not a database");
    // An SQLite header is 100 bytes long. With all of it gone the file is no longer recognised as
    // a database.
    QTest::newRow("header overwritten")
        << QByteArray(100, '\x5a') << 0 << QStringLiteral("not a database");
    // Starts just behind the 100 bytes of the header, so SQLite still takes the file for a
    // database and meets the damage when it reads the tables. Hence the other message.
    QTest::newRow("first page's tables damaged")
        << QByteArray(3000, '\xff') << 100 << QStringLiteral("malformed");
}

void RecordsTest::damagedFileSetAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, at);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // The damaged cases start from a real database with a record in it; the text file is written
    // from nothing.
    if (at >= 0) {
        LocalStore store;
        QVERIFY(store.open(path, {}).ok());
        std::vector<Record> batch{recordOf(Reading{}, RecordOrigin::Live, 1, QStringLiteral("J"))};
        QCOMPARE(store.write(batch, false).newCount, 1);
        // Empties the log into the file first. Pages still in the log could otherwise stand in for
        // the ones damaged below.
        QSqlQuery(store.database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile f(path);
    // WriteOnly cuts the file to nothing, so it holds just the given bytes; ReadWrite keeps what
    // lies outside the overwritten stretch.
    QVERIFY(f.open(at < 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    f.seek(qMax(at, 0));
    f.write(bytes);
    f.close();
    // Taken after the damage, as this is the state the kept file must still have.
    const QByteArray damaged = fileHash(path);

    Records records(configFor(path));
    Answers answers(records);
    records.start();
    // Handed over without waiting for the opening. The record must outlast the change of files and
    // land in the new one.
    const quint64 t = records.record({recordOf(Reading{}, RecordOrigin::Live, 1, "J")});
    QVERIFY(waitUntil([&] { return answers.done(t, WriteResult::Status::Written); }));

    // Kept beside, untouched, under a name with the time; the user is told
    // where; a new database took the record.
    QCOMPARE(answers.opened.size(), 1u);
    const LocalStore::OpenReport &report = answers.opened.front();
    QCOMPARE(report.outcome, LocalStore::OpenReport::Outcome::StartedAfresh);
    QVERIFY2(report.problem.contains(said), qPrintable(report.problem));
    QVERIFY(QFileInfo(report.keptAs).fileName().startsWith(QStringLiteral("records-damaged-")));
    QVERIFY(report.keptAs.endsWith(QStringLiteral(".sqlite")));
    QCOMPARE(fileHash(report.keptAs), damaged);
    QCOMPARE(allRecords(path).size(), 1u);
}

void RecordsTest::damagedWhileOpenStartsAfresh()
{
    // A write that meets a damaged page in the middle of a run: the writer
    // keeps the file aside the same way and goes on in a new one.
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    LocalStore store;
    QVERIFY(store.open(path, {}).ok());
    std::vector<Record> batch{recordOf(Reading{}, RecordOrigin::Live, 1, QStringLiteral("J"))};
    // Written with true, which also puts the record in the outbox; the count at the end of the
    // test depends on it.
    QCOMPARE(store.write(batch, true).newCount, 1);
    const QString station = store.stationId();

    // The page is not really damaged here: startAfresh() is called directly with a reason, and the
    // report must pass that reason on unchanged.
    const LocalStore::OpenReport report = store.startAfresh(QStringLiteral("page 7 is damaged"));
    QCOMPARE(report.outcome, LocalStore::OpenReport::Outcome::StartedAfresh);
    QCOMPARE(report.problem, QStringLiteral("page 7 is damaged"));
    QVERIFY(QFileInfo::exists(report.keptAs));
    // The old file stays a readable database with its record.
    QCOMPARE(allRecords(report.keptAs).size(), 1u);
    // A new station id: the new file's numbers start at 1 again, and must not
    // meet the old file's records on a lab server.
    QVERIFY(store.stationId() != station);
    // The same batch again. The new file does not know it, so it is recorded and gets number 1.
    QCOMPARE(store.write(batch, true).keys.at(0).sequence, 1);
    // One, though two writes asked for the outbox: the first entry stayed behind in the old file.
    QCOMPARE(store.outboxCount(), 1);
}

// The types are the numbers Linux's statfs() reports. 9p and tmpfs differ in the last digit alone
// (0x01021997 and 0x01021994), so the whole number has to be compared.
void RecordsTest::networkFileSystemRefused_data()
{
    QTest::addColumn<qlonglong>("type");
    QTest::addColumn<QString>("name"); // empty: a local file system, opened
    QTest::newRow("NFS") << qlonglong(0x6969) << QStringLiteral("NFS");
    QTest::newRow("CIFS") << qlonglong(0xFF534D42) << QStringLiteral("CIFS/SMB");
    // The same type as a signed 32-bit value, -11317950. Where the number was widened with its
    // sign it must still be recognised.
    QTest::newRow("CIFS, as a negative long")
        << qlonglong(int(0xFF534D42)) << QStringLiteral("CIFS/SMB");
    QTest::newRow("SMB2") << qlonglong(0xFE534D42) << QStringLiteral("SMB2");
    QTest::newRow("sshfs (FUSE)") << qlonglong(0x65735546) << QStringLiteral("FUSE");
    QTest::newRow("9p") << qlonglong(0x01021997) << QStringLiteral("9P");
    QTest::newRow("ext4") << qlonglong(0xEF53) << QString();
    QTest::newRow("tmpfs") << qlonglong(0x01021994) << QString();
    // This number has its top bit set like the one of CIFS but belongs to a local file system, so
    // a large or negative value alone must not lead to a refusal.
    QTest::newRow("btrfs") << qlonglong(0x9123683E) << QString();
}

void RecordsTest::networkFileSystemRefused()
{
    QFETCH(qlonglong, type);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    LocalStore::Options options;
    QString asked;
    // Takes the place of the real question to the system, so no network mount is needed. It also
    // notes which folder was asked about.
    options.fileSystemType = [&](const QString &folder) -> std::optional<long> {
        asked = folder;
        return long(type);
    };
    LocalStore store;
    const LocalStore::OpenReport report = store.open(path, options);
    // The folder is asked about, not the file, which does not exist yet at this point.
    QCOMPARE(asked, dir.path());
    if (name.isEmpty()) {
        QVERIFY(report.ok());
        return;
    }
    QCOMPARE(report.outcome, LocalStore::OpenReport::Outcome::Refused);
    QVERIFY2(report.problem.contains(name), qPrintable(report.problem));
    QVERIFY(report.problem.contains(
        QStringLiteral("SQLite's write-ahead log does not work on a network file system")));
    QVERIFY(report.problem.contains(QStringLiteral("lab server")));
    QVERIFY(!QFileInfo::exists(path)); // nothing made there
}

void RecordsTest::fullDiskKeepsBatchUntilThereIsRoom()
{
    if (::geteuid() != 0)
        QSKIP("Mounting a small disk to fill needs root.");
    QTemporaryDir dir;
    // 1024 KiB: room for the database and its first batch, and quickly filled.
    SmallDisk disk(dir.filePath("disk"), 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("No small tmpfs here: %1").arg(disk.why())));
    const QString path = dir.filePath("disk/records.sqlite");
    Records records(configFor(path));
    Answers answers(records);
    records.start();
    const std::vector<Sent> sent = sentBlocks(60);
    // Records from + 1 to from + n, so batchOf(10, 10) holds 11 to 20. The record at index i
    // always comes from sent[i], which the last loop relies on.
    const auto batchOf = [&](int from, int n) {
        std::vector<Record> batch;
        for (int i = from; i < from + n; ++i)
            batch.push_back(recordOf(decodeMeasurementBlock(sent[std::size_t(i)].block()),
                                     RecordOrigin::Live, i + 1, QStringLiteral("Full")));
        return batch;
    };
    // Written while there is room, so the database and its log exist before the disk fills up.
    const quint64 before = records.record(batchOf(0, 10));
    QVERIFY(waitUntil([&] { return answers.done(before, WriteResult::Status::Written); }));

    const QString filler = dir.filePath("disk/filler");
    QVERIFY(fillUp(filler));
    // Each batch large enough to need new pages of the log.
    std::vector<quint64> tickets;
    // Five batches of ten, records 11 to 60, handed over without waiting for one another.
    for (int i = 0; i < 5; ++i)
        tickets.push_back(records.record(batchOf(10 + 10 * i, 10)));
    // Waits for an answer of whatever kind; the next lines then say which one it has to be.
    QVERIFY(waitUntil([&] { return answers.last(tickets[0]) != nullptr; }));
    // Used just up to the next wait, in which a further answer could move the vector it points
    // into.
    const WriteResult *first = answers.last(tickets[0]);
    QCOMPARE(first->status, WriteResult::Status::Waiting);
    // The system's own words reach the user, together with the path of the file, so that it is
    // clear which disk is full.
    QVERIFY2(first->problem.contains(QStringLiteral("No space left on device")),
             qPrintable(first->problem));
    QVERIFY(first->problem.contains(path));
    QVERIFY(first->summary().startsWith(QStringLiteral("Not recorded yet")));
    // The batches behind it are told they wait too.
    QVERIFY(waitUntil([&] {
        return std::all_of(tickets.begin(), tickets.end(), [&](quint64 t) {
            return answers.done(t, WriteResult::Status::Waiting);
        });
    }));

    // Room again: everything waiting goes in, in order, each batch acknowledged.
    QVERIFY(QFile::remove(filler));
    // The test does nothing but make room: the writer tries again by itself, and the tickets given
    // out earlier turn from Waiting to Written.
    QVERIFY(waitUntil([&] {
        return std::all_of(tickets.begin(), tickets.end(), [&](quint64 t) {
            return answers.done(t, WriteResult::Status::Written);
        });
    }));
    const std::vector<Record> stored = allRecords(path);
    QCOMPARE(stored.size(), 60u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Unbroken numbers from 1 to 60: the failed attempts used none up, wrote nothing twice and
        // did not change the order.
        QCOMPARE(stored[i].key.sequence, qint64(i + 1));
        QString why;
        QVERIFY2(holds(stored[i], sent[i], &why), qPrintable(why));
    }
}

void RecordsTest::filesOnlyForTheUser()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // Gives the permission bits, or -1 when the file is missing, which can never equal 0600. A
    // missing log file thus fails the test too.
    const auto modeOf = [](const QString &file) {
        struct stat s {};
        return ::stat(QFile::encodeName(file).constData(), &s) == 0 ? int(s.st_mode & 0777) : -1;
    };
    {
        // An older file that others could read is put right too.
        const ::mode_t old = ::umask(0);
        // Left empty, which SQLite accepts as a database with nothing in it. The umask is 0
        // meanwhile, so it takes no bits away, and it is put back afterwards because it holds for
        // the whole process.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
        ::umask(old);
    }
    LocalStore store;
    QVERIFY(store.open(path, {}).ok());
    std::vector<Record> batch{recordOf(Reading{}, RecordOrigin::Live, 1, QStringLiteral("J"))};
    // A write makes sure the log and its index file are there. They are checked with the store
    // open, since SQLite removes them when the last connection closes.
    QCOMPARE(store.write(batch, false).newCount, 1);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(path + "-wal"), 0600);
    QCOMPARE(modeOf(path + "-shm"), 0600);

    QTemporaryDir fresh;
    LocalStore made;
    // The folder "new" does not exist yet; open() has to make it as well.
    QVERIFY(made.open(fresh.filePath("new/records.sqlite"), {}).ok());
    QCOMPARE(modeOf(fresh.filePath("new/records.sqlite")), 0600);
    QCOMPARE(modeOf(fresh.filePath("new/records.sqlite-shm")), 0600);
    QSqlQuery journal(made.database());
    // The mode is what brings the -wal and -shm files into being, so the checks above depend on
    // it.
    QVERIFY(journal.exec(QStringLiteral("PRAGMA journal_mode")) && journal.next());
    QCOMPARE(journal.value(0).toString(), QStringLiteral("wal"));
}

void RecordsTest::logCheckpointedWhileOpen()
{
    // A long run with the database open all along: the write-ahead log must
    // reach the database file (and start over) rather than grow for ever.
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    LocalStore store;
    QVERIFY(store
                .open(path, {LocalStore::Durability::ProgramCrash, filesystemcheck::statfsType,
                             std::chrono::milliseconds(10000)})
                .ok());
    const std::vector<Sent> sent = sentBlocks(1000);
    for (int round = 0; round < 20; ++round) {
        std::vector<Record> batch;
        // The number is worked out before the record is added: round 0 gives 1 to 1000, round 19
        // gives 19001 to 20000. The blocks repeat in each round, so the differing numbers keep the
        // rows from counting as already recorded.
        for (const Sent &s : sent)
            batch.push_back(recordOf(decodeMeasurementBlock(s.block()), RecordOrigin::Memory,
                                     int(batch.size()) + 1 + round * 1000, QStringLiteral("Long")));
        for (Record &r : batch)
            r.stationName = r.operatorName = QStringLiteral("x");
        QCOMPARE(store.write(batch, true).newCount, 1000);
    }
    // Checked with the store still open, so the size can come only from checkpoints during the run
    // and not from the one at closing.
    QVERIFY2(QFileInfo(path).size() > 4 * 1024 * 1024,
             qPrintable(QString::number(QFileInfo(path).size())));
    // A checkpoint does not shorten the log; the next writes start again at its beginning. So the
    // size levels off, and a bound well above that is enough.
    QVERIFY2(QFileInfo(path + "-wal").size() < 16 * 1024 * 1024,
             qPrintable(QString::number(QFileInfo(path + "-wal").size())));
}

void RecordsTest::callerNeverWaitsForTheDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Records records(configFor(path));
    Answers answers(records);
    records.start();
    // The lock below must not be taken while the writer is still opening the database, or the
    // opening would be tested instead of the write.
    QVERIFY(waitUntil([&] { return !answers.opened.empty(); }));

    // Another program holds the database's write lock: handing over a reading
    // returns at once, and its acknowledgement comes once the lock is let go.
    QSqlDatabase other =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(path);
    QVERIFY(other.open());
    // In write-ahead mode this keeps other writers out until the COMMIT.
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    const quint64 t = records.record({recordOf(Reading{}, RecordOrigin::Live, 1, "J")});
    // Runs the event loop meanwhile, so an answer given too early would arrive and be seen.
    QTest::qWait(300);
    QVERIFY(!answers.last(t));
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
    QVERIFY(waitUntil([&] { return answers.last(t) != nullptr; }));
    // The writer waited for the lock on its own thread: written, never "waiting".
    QCOMPARE(answers.results[t].size(), 1u);
    QCOMPARE(answers.last(t)->status, WriteResult::Status::Written);
    other.close();
    // Qt wants no handle left on a connection before its name is removed, so the variable is
    // emptied first.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

void RecordsTest::historySearch_data()
{
    QTest::addColumn<HistoryFilter>("filter");
    QTest::addColumn<QList<int>>("found"); // the records' numbers, newest first
    QTest::addColumn<bool>("more");
    // Records 1 to 12, an hour apart, as made in historySearch().
    const qint64 t0 = 1766000000000;
    // The same sum as in historySearch(): hour(3) is 1766010800000, exactly the time of record 3.
    // The bounds thus fall on records and show which end is included.
    const auto hour = [&](int n) { return t0 + qint64(n) * 3600000; };
    HistoryFilter f;
    QTest::newRow("all, newest first")
        << f << QList<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1} << false;
    f = {};
    f.limit = 3;
    // Twelve match and three are wanted, so the result also says that there are more.
    QTest::newRow("a limit, and more") << f << QList<int>{12, 11, 10} << true;
    f = {};
    f.fromMs = hour(3);
    f.untilMs = hour(6);
    QTest::newRow("date range, the end left out") << f << QList<int>{5, 4, 3} << false;
    f = {};
    f.job = QStringLiteral("Red 7");
    QTest::newRow("job") << f << QList<int>{10, 7, 4, 1} << false;
    // The job from the row before is kept on purpose; the start at record 2 then drops record 1
    // alone.
    f.fromMs = hour(2);
    QTest::newRow("job and date range") << f << QList<int>{10, 7, 4} << false;
    f = {};
    f.stationName = QStringLiteral("Bench 2");
    QTest::newRow("station") << f << QList<int>{12, 10, 8, 6, 4, 2} << false;
    f = {};
    f.operatorName = QStringLiteral("Zoë");
    QTest::newRow("operator") << f << QList<int>{12, 9, 6, 3} << false;
    f = {};
    f.origin = RecordOrigin::Memory;
    QTest::newRow("source") << f << QList<int>{11, 8, 5, 2} << false;
    f = {};
    f.text = QStringLiteral("red 7");
    QTest::newRow("text, any case, in the job") << f << QList<int>{10, 7, 4, 1} << false;
    // Record 5 has the magnitude 41250, which its row shows as 41.25; the others have 50000.
    f.text = QStringLiteral("41.25");
    QTest::newRow("text in the row") << f << QList<int>{5} << false;
    // SQLite's own LIKE ignores case for ASCII letters only, so this row fails if the matching is
    // left to it.
    f.text = QStringLiteral("ZOË");
    QTest::newRow("text, a letter beyond ASCII in another case")
        << f << QList<int>{12, 9, 6, 3} << false;
    // As a wildcard, the sign would also find record 2, whose job contains 1000.
    f.text = QStringLiteral("100%");
    QTest::newRow("% is a character, not a wildcard") << f << QList<int>{12} << false;
    // As a wildcard, the underscore would also find the aXb in record 2.
    f.text = QStringLiteral("a_b");
    QTest::newRow("_ is a character, not a wildcard") << f << QList<int>{11} << false;
    // Must find nothing and do nothing; the count at the end of historySearch() shows the table is
    // still whole.
    f.text = QStringLiteral("x'); DROP TABLE records; --");
    QTest::newRow("quotes are text") << f << QList<int>{} << false;
    f = {};
    f.text = QStringLiteral("sample 8");
    QTest::newRow("text in the sample name") << f << QList<int>{8} << false;
}

// Builds the same twelve records for each row of the table. The numbers in the table follow from
// the remainders below, so a change to one means working out the other again.
void RecordsTest::historySearch()
{
    QFETCH(HistoryFilter, filter);
    QFETCH(QList<int>, found);
    QFETCH(bool, more);
    QTemporaryDir dir;
    LocalStore store;
    QVERIFY(store.open(dir.filePath("records.sqlite"), {}).ok());
    const QStringList jobs = {"Red 7", "Blue", "Green"};
    const QStringList operators = {"Ada", "Bob", "Zoë"};
    std::vector<Record> batch;
    for (int n = 1; n <= 12; ++n) {
        Sent s;
        s.magnitude.fill(n == 5 ? 41250 : 50000);
        // Jobs and operators repeat every three records: n = 4 gives index 0, "Red 7" and "Ada".
        // Records 2, 5, 8 and 11 come from the memory.
        Record r =
            recordOf(decodeMeasurementBlock(s.block()),
                     n % 3 == 2 ? RecordOrigin::Memory : RecordOrigin::Live, n, jobs[(n - 1) % 3]);
        r.recordedAtMs = 1766000000000 + qint64(n) * 3600000;
        r.stationName = n % 2 ? QStringLiteral("Bench 1") : QStringLiteral("Bench 2");
        r.operatorName = operators[(n - 1) % 3];
        // The jobs changed from here on belong to records 12, 11 and 2, none of them a "Red 7", so
        // the rows that look for that job are not disturbed.
        if (n == 12)
            r.job = QStringLiteral("Blue at 100%");
        if (n == 11)
            r.job = QStringLiteral("Green a_b");
        if (n == 2)
            r.job = QStringLiteral("Green aXb 1000"); // what the wildcards would match
        if (n == 8)
            r.sampleName = QStringLiteral("Sample 8");
        batch.push_back(r);
    }
    QCOMPARE(store.write(batch, false).newCount, 12);

    const HistoryResult result = store.search(filter);
    // A search that failed would also give no records, which is just what the row with the quotes
    // expects.
    QVERIFY2(result.problem.isEmpty(), qPrintable(result.problem));
    QList<int> got;
    for (const Record &r : result.records)
        got << int(r.key.sequence);
    // The sequence equals n because the batch went in order into an empty database.
    QCOMPARE(got, found);
    QCOMPARE(result.more, more);
    QCOMPARE(store.search({}).records.size(), 12u); // nothing dropped by any search
}

void RecordsTest::textSearchReachesTheOldest()
{
    // A text in the newest records and in the oldest, and one everywhere: the
    // search reads newest first and stops once it has the newest found.
    QTemporaryDir dir;
    LocalStore store;
    QVERIFY(store
                .open(dir.filePath("records.sqlite"),
                      {LocalStore::Durability::ProgramCrash, filesystemcheck::statfsType,
                       std::chrono::milliseconds(10000)})
                .ok());
    std::vector<Record> batch;
    for (int n = 1; n <= 25000; ++n) {
        Record r = recordOf(Reading{}, RecordOrigin::Live, n, QStringLiteral("Common job"));
        r.recordedAtMs = 1766000000000 + qint64(n) * 1000;
        r.stationName = r.operatorName = QStringLiteral("x");
        // Eight records in all: 1 to 5 and 24998 to 25000, with nearly 25000 others between them
        // that the search has to get past.
        if (n <= 5 || n > 24997)
            r.sampleName = QStringLiteral("Rare one");
        batch.push_back(r);
    }
    QCOMPARE(store.write(batch, false).newCount, 25000);
    // Gives the numbers found, newest first, and whether more would match.
    const auto found = [&](const QString &text, int limit) {
        HistoryFilter f;
        f.text = text;
        f.limit = limit;
        const HistoryResult r = store.search(f);
        QList<qint64> keys;
        for (const Record &record : r.records)
            keys << record.key.sequence;
        return std::pair(keys, r.more);
    };
    // Three from the new end, then 5 and 4 from the old one; 3, 2 and 1 are left over, so there
    // are more.
    QCOMPARE(found(QStringLiteral("rare ONE"), 5),
             std::pair(QList<qint64>{25000, 24999, 24998, 5, 4}, true));
    // The limit is above the eight matches, so the search has to reach the very first record and
    // then say that nothing is left.
    QCOMPARE(found(QStringLiteral("rare ONE"), 10),
             std::pair(QList<qint64>{25000, 24999, 24998, 5, 4, 3, 2, 1}, false));
    QCOMPARE(found(QStringLiteral("common"), 3),
             std::pair(QList<qint64>{25000, 24999, 24998}, true));
}

void RecordsTest::statusText_data()
{
    QTest::addColumn<RecordsState>("state");
    QTest::addColumn<QString>("text");
    // One state that grows from row to row. Each row stores a copy, so later changes do not reach
    // back.
    RecordsState s;
    QTest::newRow("not open") << s << QStringLiteral("Records: off");
    s.kept = true;
    QTest::newRow("this PC") << s << QStringLiteral("Records: this PC");
    s.place = RecordsSettings::Place::LabServer;
    QTest::newRow("lab server") << s << QStringLiteral("Records: lab server");
    // The lab server is still set: waiting records take precedence over the place in the text.
    s.waiting = 12;
    QTest::newRow("waiting") << s << QStringLiteral("Records: 12 waiting");
}

void RecordsTest::statusText()
{
    QFETCH(RecordsState, state);
    QFETCH(QString, text);
    QCOMPARE(recordsStatusText(state), text);
}

// Runs without a display, yet with the event loop that waitUntil() and qWait() need for the
// signals.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
