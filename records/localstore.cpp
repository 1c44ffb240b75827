/*
 * Keeps this PC's records in an SQLite file through a named Qt connection. open() makes or
 * upgrades the file and, when it is damaged, renames it and starts a new one; attach() only joins
 * a file that is already set up. Either must succeed before records are written, because the
 * station's id they load is half of a record's key. write() and importDataFile() share one
 * transaction routine, which numbers the records and can queue them in the outbox table;
 * outboxChunk() reads that queue and removeFromOutbox() takes entries out. The kind problemOf()
 * gives an error decides whether a file is set aside.
 */
#include "localstore.h"

#include "datafile.h"
#include "readingtable.h"
#include "recordschema.h"
#include "recordsql.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString newConnectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("tintrix-records-local-%1").arg(++count);
}

// Gives SQLite's own handle, or null when the driver offers none of that type. The variant holds
// the pointer itself, so its data is a pointer to a pointer. The handle belongs to the driver and
// is good only while the connection is open.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// tintrix_contains(text, folded needle): whether the text, case-folded, holds
// the needle (a text search with letters beyond ASCII, which LIKE does not fold).
void foldedContains(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // The text is asked for before its length: sqlite3_value_text() may convert the value, and
    // sqlite3_value_bytes() then gives the size of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const auto *needle = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    if (!text || !needle) {
        sqlite3_result_int(context, 0);
        return;
    }
    const QString haystack = QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]));
    const QString wanted = QString::fromUtf8(needle, sqlite3_value_bytes(arguments[1]));
    // Only the text is folded here, so the needle has to come folded: the text GRÜN holds the
    // needle grün, but a needle GRÜN is found in nothing.
    sqlite3_result_int(context, haystack.toCaseFolded().contains(wanted) ? 1 : 0);
}

// The file and the write-ahead log's two files are the user's alone. SQLite
// makes the -wal and -shm files with the database file's permissions, so the
// file is made 0600 before SQLite first opens it; an older file is put right.
void restrictPermissions(const QString &path)
{
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        ::chmod(QFile::encodeName(file).constData(), S_IRUSR | S_IWUSR);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LocalStore::LocalStore() : m_connection(newConnectionName()) {}

LocalStore::~LocalStore()
{
    close();
}

QSqlDatabase LocalStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool LocalStore::isOpen() const
{
    return database().isOpen();
}

void LocalStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_station.clear();
}

StoreProblem LocalStore::problemOf(const QSqlError &error) const
{
    // The driver's code is SQLite's extended result code; its low byte is the
    // primary one. The system's errno of the failed call tells the real reason.
    const int code = error.nativeErrorCode().toInt();
    int systemErrno = 0;
    if (sqlite3 *handle = handleOf(database()))
        systemErrno = sqlite3_system_errno(handle);
    StoreProblem problem;
    // An extended code such as 517 (a busy snapshot) gives 517 & 0xff = 5, SQLITE_BUSY. An error
    // without a code reads as 0 and ends as Other.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        problem.kind = StoreProblem::Kind::Busy;
        break;
    case SQLITE_FULL:
        problem.kind = StoreProblem::Kind::DiskFull;
        if (systemErrno == 0)
            systemErrno = ENOSPC; // SQLite says "full" when a write came up short
        break;
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        problem.kind =
            systemErrno == ENOSPC ? StoreProblem::Kind::DiskFull : StoreProblem::Kind::Io;
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        problem.kind = StoreProblem::Kind::Damaged;
        // Damage is found in the file's content, so an errno left from some other call would give
        // a false reason; SQLite's text is used instead.
        systemErrno = 0;
        break;
    default:
        problem.kind = StoreProblem::Kind::Other;
        break;
    }
    const QString reason = systemErrno ? systemError(systemErrno) : error.databaseText();
    problem.message =
        QStringLiteral("The records database %1: %2")
            .arg(QDir::toNativeSeparators(m_path), reason.isEmpty() ? error.text() : reason);
    return problem;
}

// Runs one statement that needs no values. The problem is written only on failure and may be null,
// as for a ROLLBACK whose own failure must not hide the first error.
bool LocalStore::execute(const QString &sql, StoreProblem *problem)
{
    QSqlQuery query(database());
    if (query.exec(sql))
        return true;
    if (problem)
        *problem = problemOf(query.lastError());
    return false;
}

StoreProblem LocalStore::openConnection(const QString &path, const Options &options)
{
    close();
    m_path = path;
    m_options = options;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return {StoreProblem::Kind::Refused,
                QStringLiteral("Qt's SQLite driver is missing (Debian's package "
                               "libqt6sql6-sqlite): the records cannot be kept.")};
    db.setDatabaseName(path);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeout.count()));
    if (!db.open())
        return problemOf(db.lastError());
    // A page cache of 16 MB rather than SQLite's 2 MB: the indexes of a long
    // run's records are written all over, and each page missing is a read.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-16384"));
    // SQLite keeps added functions per connection, not in the file, so this is done at each
    // opening. The 2 is the number of arguments foldedContains() reads.
    if (sqlite3 *handle = handleOf(db))
        sqlite3_create_function_v2(handle, recordsql::kFoldedContains, 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldedContains,
                                   nullptr, nullptr, nullptr);
    return {};
}

LocalStore::OpenReport LocalStore::open(const QString &path, const Options &options, int version)
{
    return openOrSetAside(path, options, version < 0 ? recordschema::kVersion : version, true);
}

// Works in a fixed order: folder, file system check, file with its permissions, connection, then
// tables and station. maySetAside allows one fresh start after damage, and is false on the second
// pass so that this method and setAside() cannot call each other without end.
LocalStore::OpenReport LocalStore::openOrSetAside(const QString &path, const Options &options,
                                                  int version, bool maySetAside)
{
    OpenReport report;
    close();
    m_path = path;
    m_options = options;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        report.problem = QStringLiteral("The folder of the records database, %1, cannot be made.")
                             .arg(QDir::toNativeSeparators(folder));
        return report;
    }
    // The folder is checked because the file may not exist yet. SQLite's write-ahead log needs
    // memory shared between its users, which does not work over a network file system.
    report.problem = filesystemcheck::networkRefusal(folder, options.fileSystemType);
    if (!report.problem.isEmpty())
        return report;

    const QByteArray file = QFile::encodeName(path);
    bool created = false;
    if (!QFileInfo::exists(path)) {
        // O_EXCL makes the test and the making one step: if another process makes the file first,
        // EEXIST comes back, created stays false and the file is opened as an existing one. An
        // empty file is a valid empty database to SQLite.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            report.problem = QStringLiteral("The records database %1 cannot be made: %2")
                                 .arg(QDir::toNativeSeparators(path), systemError(errno));
            return report;
        }
        created = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    restrictPermissions(path);

    const auto refuse = [&](const StoreProblem &problem) {
        if (problem.kind == StoreProblem::Kind::Damaged && maySetAside)
            return setAside(problem.message, version);
        close();
        report.outcome = OpenReport::Outcome::Refused;
        report.problem = problem.message;
        return report;
    };
    int found = 0;
    StoreProblem problem = openConnection(path, options);
    // SQLite need not read the file when it is opened, so a file that is no database usually shows
    // only at the first query in prepareOpened().
    if (!problem)
        problem = prepareOpened(version, &found);
    if (problem)
        return refuse(problem);
    report.versionFound = found;
    // Repeated because preparing the file may have made the -wal and -shm files.
    restrictPermissions(path);
    // A file that was there but had no tables also counts as Created: an empty file gives created
    // = false and found = 0.
    report.outcome =
        created || found == 0 ? OpenReport::Outcome::Created : OpenReport::Outcome::Opened;
    report.problem.clear();
    return report;
}

StoreProblem LocalStore::prepareOpened(int version, int *found)
{
    // The version first, before anything is written: a newer database is left
    // exactly as it was.
    QSqlDatabase db = database();
    QString why, code;
    *found = recordschema::readVersion(db, &why, &code);
    // The error is put together again from its text and code so that problemOf() can sort it;
    // without the code, damage would come out as Other and the file would not be set aside.
    if (*found < 0)
        return problemOf(QSqlError(QString(), why, QSqlError::StatementError, code));
    // Compared with the newest version this program knows, not with the version asked for.
    if (*found > recordschema::kVersion)
        return {StoreProblem::Kind::Refused,
                recordschema::newerVersionMessage(
                    QStringLiteral("The records database %1").arg(QDir::toNativeSeparators(m_path)),
                    *found)};

    // Qt does not switch the write-ahead log on; it stays on in the file.
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next())
            return problemOf(query.lastError());
        if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return {StoreProblem::Kind::Refused,
                    QStringLiteral("The records database %1 cannot use a write-ahead log (its "
                                   "journal mode stays %2).")
                        .arg(QDir::toNativeSeparators(m_path), query.value(0).toString())};
    }
    StoreProblem problem;
    // The setting is not stored in the file. FULL syncs the log at each commit; NORMAL syncs it
    // mainly at checkpoints, so a power cut may lose the last commits but leaves the database
    // whole.
    if (!execute(m_options.durability == Durability::OnDisk
                     ? QStringLiteral("PRAGMA synchronous=FULL")
                     : QStringLiteral("PRAGMA synchronous=NORMAL"),
                 &problem))
        return problem;

    const recordschema::SchemaCheck check =
        recordschema::prepareSchema(db, SqlDialect::SQLite, true, version);
    if (check.outcome == recordschema::SchemaCheck::Outcome::Newer)
        return {StoreProblem::Kind::Refused, check.problem};
    if (check.outcome != recordschema::SchemaCheck::Outcome::Current)
        return problemOf(
            QSqlError(QString(), check.problem, QSqlError::StatementError, check.nativeCode));
    return ensureStation();
}

// Sets the current file aside without testing it. It works on m_path and m_options, so open() or
// attach() must have been called before; the reason given ends up in the report.
LocalStore::OpenReport LocalStore::startAfresh(const QString &why)
{
    return setAside(why, recordschema::kVersion);
}

LocalStore::OpenReport LocalStore::setAside(const QString &why, int version)
{
    const QString path = m_path;
    const Options options = m_options;
    close();
    // Never deleted: renamed beside, with the time, its write-ahead log with it
    // (SQLite finds "<name>-wal" beside "<name>", so the kept file opens whole).
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept;
    // For records.sqlite the name becomes records-damaged-STAMP.sqlite, STAMP being the time to
    // the second; if that is taken, n = 2 gives records-damaged-STAMP-2.sqlite, and so on until a
    // name is free.
    for (int n = 1;; ++n) {
        kept = info.dir().filePath(
            QStringLiteral("%1-damaged-%2%3.%4")
                .arg(info.completeBaseName(), stamp,
                     n > 1 ? QStringLiteral("-%1").arg(n) : QString(),
                     info.suffix().isEmpty() ? QStringLiteral("sqlite") : info.suffix()));
        if (!QFileInfo::exists(kept))
            break;
    }
    OpenReport report;
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0) {
        report.problem =
            QStringLiteral("%1 It could not be set aside (%2), so no records are kept.")
                .arg(why, systemError(errno));
        return report;
    }
    for (const QString &end : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + end))
            ::rename(QFile::encodeName(path + end).constData(),
                     QFile::encodeName(kept + end).constData());
    report = openOrSetAside(path, options, version, false);
    // A good second opening is reported with the reason for the fresh start; a failed one keeps
    // its own problem. keptAs is filled either way.
    if (report.ok()) {
        report.outcome = OpenReport::Outcome::StartedAfresh;
        report.problem = why;
    }
    report.keptAs = kept;
    return report;
}

// Loads the station's id, making a random one the first time. The first look takes no write lock;
// only when no id is found is the lock taken and the look repeated, because another process may
// have stored an id in between. That id is then used, and COMMIT ends a transaction that wrote
// nothing.
StoreProblem LocalStore::ensureStation()
{
    StoreProblem problem;
    const auto readStation = [&] {
        QSqlQuery query(database());
        if (!query.exec(QStringLiteral("SELECT id FROM station LIMIT 1"))) {
            problem = problemOf(query.lastError());
            return false;
        }
        if (query.next())
            m_station = query.value(0).toString();
        return true;
    };
    if (!readStation())
        return problem;
    if (!m_station.isEmpty())
        return {};
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), &problem))
        return problem;
    if (readStation() && m_station.isEmpty()) {
        QSqlQuery insert(database());
        insert.prepare(QStringLiteral("INSERT INTO station (id) VALUES (?)"));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        insert.addBindValue(id);
        if (insert.exec())
            m_station = id;
        else
            problem = problemOf(insert.lastError());
    }
    // An id that was not committed must not be used for keys, so m_station is emptied again.
    if (problem || !execute(QStringLiteral("COMMIT"), &problem)) {
        execute(QStringLiteral("ROLLBACK"), nullptr);
        m_station.clear();
        return problem;
    }
    return {};
}

// Joins a file that open() has set up, without touching its journal mode or tables. The station
// must be there already; none is made here.
StoreProblem LocalStore::attach(const QString &path, const Options &options)
{
    // SQLite would otherwise make an empty database at this path.
    if (!QFileInfo::exists(path))
        return {StoreProblem::Kind::Refused, QStringLiteral("The records database %1 is not there.")
                                                 .arg(QDir::toNativeSeparators(path))};
    if (StoreProblem problem = openConnection(path, options))
        return problem;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT id FROM station LIMIT 1")) || !query.next()) {
        StoreProblem problem = problemOf(query.lastError());
        if (!problem)
            problem = {StoreProblem::Kind::Refused,
                       QStringLiteral("The records database %1 has no station.")
                           .arg(QDir::toNativeSeparators(path))};
        close();
        return problem;
    }
    m_station = query.value(0).toString();
    return {};
}

LocalStore::Written LocalStore::write(std::vector<Record> &records, bool outbox)
{
    return writeBatch(records, outbox, {});
}

// With a newFileHash, stops without writing when a record of that file is already stored.
// Otherwise returns one key per record, in the order given, with isNew telling new rows from known
// ones.
LocalStore::Written LocalStore::writeBatch(std::vector<Record> &records, bool outbox,
                                           const QByteArray &newFileHash)
{
    Written written;
    if (!isOpen() || m_station.isEmpty()) {
        written.problem = {StoreProblem::Kind::Refused,
                           QStringLiteral("The records database is not open.")};
        return written;
    }
    // One transaction, with SQLite's write lock from its start: the numbers
    // cannot be taken twice by two writers, and a batch is stored whole or not at all.
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), &written.problem))
        return written;
    // problemOf() comes before the ROLLBACK, since it asks the connection for the errno of its
    // last failed call. The keys are wiped from the records too, as their numbers were not stored
    // and can be given out again.
    const auto fail = [&](const QSqlQuery &query) {
        written.problem = problemOf(query.lastError());
        execute(QStringLiteral("ROLLBACK"), nullptr);
        written.keys.clear();
        written.isNew.clear();
        written.newCount = 0;
        for (Record &record : records)
            record.key = {};
        return written;
    };
    QSqlDatabase db = database();
    // Asked inside the transaction: of two imports of one file at the same time, the second waits
    // for the lock and then finds the first one's rows. The ROLLBACK merely ends a transaction
    // that wrote nothing.
    if (!newFileHash.isEmpty()) {
        QSqlQuery earlier(db);
        earlier.prepare(QStringLiteral("SELECT file_name, recorded_at FROM records "
                                       "WHERE file_sha256 = ? LIMIT 1"));
        earlier.addBindValue(QString::fromLatin1(newFileHash));
        if (!earlier.exec())
            return fail(earlier);
        if (earlier.next()) {
            written.earlierName = earlier.value(0).toString();
            written.earlierAtMs = earlier.value(1).toLongLong();
            earlier.finish();
            execute(QStringLiteral("ROLLBACK"), nullptr);
            return written;
        }
        earlier.finish();
    }
    QSqlQuery last(db);
    last.prepare(QStringLiteral("SELECT coalesce(max(seq), 0) FROM records WHERE station_id = ?"));
    last.addBindValue(m_station);
    if (!last.exec() || !last.next())
        return fail(last);
    qint64 sequence = last.value(0).toLongLong();
    // Every statement read from is finished at once: one left open keeps a read
    // of the log going past COMMIT, and the log is then never checkpointed.
    last.finish();

    QSqlQuery insert(db), queue(db), known(db);
    insert.prepare(recordsql::insertStatement(recordschema::recordColumns(), 1, false));
    queue.prepare(QStringLiteral("INSERT INTO outbox (seq) VALUES (?)"));
    // IS treats two NULLs as equal, where = would not match them, so readings with missing values
    // can be recognised too. The question marks must keep the order in which the loop below binds.
    QString knownSql = QStringLiteral("SELECT seq FROM records WHERE station_id = ? AND "
                                      "source = 'memory' AND memory_record = ? AND "
                                      "present_bits IS ? AND sign_bits IS ?");
    for (const char *column : recordschema::kValueColumns)
        knownSql += QStringLiteral(" AND %1 IS ?").arg(QString::fromLatin1(column));
    known.prepare(knownSql + QStringLiteral(" LIMIT 1"));

    written.keys.reserve(records.size());
    written.isNew.reserve(records.size());
    for (Record &record : records) {
        // Only memory readings are looked up; any other record becomes a new row. The search also
        // sees rows inserted earlier in this transaction, so a reading that occurs twice in one
        // batch under the same memory record is stored once.
        if (record.source.origin == RecordOrigin::Memory && record.reading) {
            known.addBindValue(m_station);
            known.addBindValue(record.source.memoryRecord);
            known.addBindValue(static_cast<qint64>(record.reading->presentBits));
            known.addBindValue(static_cast<qint64>(record.reading->negativeBits));
            recordsql::bindValues(known, *record.reading);
            if (!known.exec())
                return fail(known);
            const bool already = known.next();
            const qint64 sequenceKnown = already ? known.value(0).toLongLong() : 0;
            known.finish();
            if (already) {
                record.key = {m_station, sequenceKnown};
                written.keys.push_back(record.key);
                written.isNew.push_back(false);
                continue;
            }
        }
        // Numbers are spent on new rows only. With a highest number of 41 and three records of
        // which the second is known as 17, the keys get 42, 17 and 43, isNew holds true, false,
        // true, and newCount is 2.
        record.key = {m_station, ++sequence};
        recordsql::bindRecord(insert, record, int(recordschema::recordColumns().size()));
        if (!insert.exec())
            return fail(insert);
        // In the same transaction as the record, so a record meant for the outbox cannot be stored
        // without its place in the queue.
        if (outbox) {
            queue.addBindValue(sequence);
            if (!queue.exec())
                return fail(queue);
        }
        written.keys.push_back(record.key);
        written.isNew.push_back(true);
        ++written.newCount;
    }
    QSqlQuery commit(db);
    if (!commit.exec(QStringLiteral("COMMIT")))
        return fail(commit);
    return written;
}

// Stores each row of a data file as a record of its own, with common supplying the fields that the
// file does not. The file is read and checked before the database is touched, so a refused file
// leaves nothing behind.
LocalStore::Import LocalStore::importDataFile(const QString &filePath, const Record &common,
                                              bool outbox)
{
    Import import;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        import.problem = {StoreProblem::Kind::Refused,
                          QStringLiteral("%1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(filePath), file.errorString())};
        return import;
    }
    // Read as the file list reads it, hashing the same bytes on the way.
    ReadingTable table(ListKind::FileList);
    DataFileLoad load(table);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    DataFileLoad::Status status = DataFileLoad::Status::Reading;
    while (status == DataFileLoad::Status::Reading && !file.atEnd()) {
        const QByteArray piece = file.read(1 << 16);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError) {
            import.problem = {StoreProblem::Kind::Refused,
                              QStringLiteral("%1 cannot be read: %2")
                                  .arg(QDir::toNativeSeparators(filePath), file.errorString())};
            return import;
        }
        hash.addData(piece);
        status = load.add(std::string_view(piece.constData(), std::size_t(piece.size())));
    }
    if (status == DataFileLoad::Status::Reading)
        status = load.finish();
    if (status != DataFileLoad::Status::Done) {
        import.outcome = Import::Outcome::NotADataFile;
        const QString why = status == DataFileLoad::Status::NotText
                                ? QStringLiteral("it holds bytes that are not text")
                            : status == DataFileLoad::Status::TooLarge
                                ? QStringLiteral("it is larger than a list can hold")
                                : QStringLiteral("it has a line far longer than a data file's");
        import.problem = {StoreProblem::Kind::Refused,
                          QStringLiteral("%1 is not a data file: %2.")
                              .arg(QDir::toNativeSeparators(filePath), why)};
        return import;
    }

    // 64 hex digits; the same text goes into every record, where a later import of the file looks
    // for it.
    const QByteArray sha256 = hash.result().toHex();
    std::vector<Record> records;
    records.reserve(std::size_t(table.rowCount()));
    // Row 0 is left out: a table of 3 rows gives 2 records. With row 0 alone nothing is stored,
    // not even the hash, so the same file can be added again.
    for (int row = 1; row < table.rowCount(); ++row) {
        Record record = common;
        record.source = {RecordOrigin::File, 0, 0, QFileInfo(filePath).fileName(), sha256};
        // A reading in common must not pass into the rows, which carry their text instead.
        record.reading.reset();
        const std::string_view text = table.rowText(row);
        record.rowText = QString::fromLatin1(text.data(), qsizetype(text.size()));
        records.push_back(std::move(record));
    }
    Written written = writeBatch(records, outbox, sha256);
    if (written.problem) {
        import.problem = written.problem;
        return import;
    }
    if (!written.earlierName.isNull()) {
        import.outcome = Import::Outcome::AlreadyRecorded;
        import.earlierName = written.earlierName;
        import.earlierAtMs = written.earlierAtMs;
        return import;
    }
    import.outcome = Import::Outcome::Added;
    import.rows = written.newCount;
    import.keys = std::move(written.keys);
    return import;
}

// Reads the lowest queued numbers first and leaves them queued: with 5, 6, 7 and 8 waiting and a
// limit of 3, each call gives 5, 6 and 7 until removeFromOutbox() takes them out.
std::vector<Record> LocalStore::outboxChunk(int limit, StoreProblem *problem)
{
    std::vector<Record> records;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT %1 FROM outbox JOIN records ON records.station_id = ? "
                                 "AND records.seq = outbox.seq ORDER BY outbox.seq LIMIT ?")
                      .arg(recordsql::selectList(QStringLiteral("records"))));
    query.addBindValue(m_station);
    query.addBindValue(limit);
    if (!query.exec()) {
        if (problem)
            *problem = problemOf(query.lastError());
        return records;
    }
    while (query.next())
        records.push_back(recordsql::recordFromRow(query));
    // next() returns false at the end and on an error alike. Records read before an error are
    // still returned, so callers must look at the problem too.
    if (problem && query.lastError().isValid())
        *problem = problemOf(query.lastError());
    return records;
}

// Removes all the given numbers or none. A number that is not queued deletes nothing and is no
// error. If this fails after the server took the records, they stay queued and can be sent again,
// which LabServer::send() allows by leaving known keys as they are.
StoreProblem LocalStore::removeFromOutbox(const std::vector<qint64> &sequences)
{
    StoreProblem problem;
    if (!execute(QStringLiteral("BEGIN IMMEDIATE"), &problem))
        return problem;
    QSqlQuery remove(database());
    remove.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
    for (const qint64 sequence : sequences) {
        remove.addBindValue(sequence);
        if (!remove.exec()) {
            problem = problemOf(remove.lastError());
            execute(QStringLiteral("ROLLBACK"), nullptr);
            return problem;
        }
    }
    if (!execute(QStringLiteral("COMMIT"), &problem))
        execute(QStringLiteral("ROLLBACK"), nullptr);
    return problem;
}

// Gives -1 on failure, so that 0 means an empty queue.
int LocalStore::outboxCount(StoreProblem *problem)
{
    QSqlQuery query(database());
    if (query.exec(QStringLiteral("SELECT count(*) FROM outbox")) && query.next())
        return query.value(0).toInt();
    if (problem)
        *problem = problemOf(query.lastError());
    return -1;
}

// Stops one row past the limit, as the server's search does, but a failure leaves the connection
// open, and rows read before an error stay in the result beside the problem.
HistoryResult LocalStore::search(const HistoryFilter &filter)
{
    HistoryResult result;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!recordsql::prepareStatement(query,
                                     recordsql::searchStatement(filter, SqlDialect::SQLite)) ||
        !query.exec()) {
        result.problem = problemOf(query.lastError()).message;
        return result;
    }
    while (query.next()) {
        if (int(result.records.size()) == filter.limit) {
            result.more = true;
            break;
        }
        result.records.push_back(recordsql::recordFromRow(query));
    }
    if (query.lastError().isValid())
        result.problem = problemOf(query.lastError()).message;
    return result;
}
