/*
 * Makes the records database's tables, or brings older ones up to date, for SQLite and PostgreSQL
 * alike. prepareSchema() reads the stored version and returns early if there is nothing to do.
 * Otherwise it opens a transaction, reads the version again under a lock and runs
 * upgradeStatements() one version at a time until the target is reached. Each step's own SQL
 * records its new version, so tables and number are committed together or not at all. Errors
 * gather in one SchemaCheck, whose outcome stays Failed until a path sets another.
 */
#include "recordschema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace recordschema {

// The same array writes the CREATE TABLE text and the column list, in this order. Existing
// databases keep the names they were made with, so a name changed here would fit only new ones.
const std::array<const char *, 27> kValueColumns = {
    "v_x",  "v_y",    "v_z",    "v_l",    "v_a",   "v_b",   "v_cab", "v_hab", "v_cx",
    "v_cy", "v_rs",   "v_gs",   "v_bs",   "v_dx",  "v_dy",  "v_dz",  "v_dl",  "v_da",
    "v_db", "v_dcab", "v_deab", "v_dhab", "v_dcx", "v_dcy", "v_drs", "v_dgs", "v_dbs"};

// sample_name and file_name may be NULL, and in PostgreSQL joining NULL to a text gives NULL:
// without coalesce a record lacking either would have no text to find. The line breaks keep a
// search for one line of text from matching across two fields. PostgreSQL uses the index only for
// a query with this same expression, so both have to take it from here; changing it needs a new
// index.
const char *const kServerSearchText =
    "(job || E'\\n' || coalesce(sample_name, '') || E'\\n' || row_text || E'\\n' || "
    "coalesce(file_name, '') || E'\\n' || station_name || E'\\n' || operator)";

namespace {

// The advisory lock that lets one station at a time make or upgrade the tables.
constexpr qint64 kSchemaLock = 0x54696e7472697800; // "Tintrix"

// 15 columns, the 27 values and 3 more make 45. `id` is left out because the database assigns it.
QStringList columnsOfVersion1()
{
    QStringList columns = {"station_id",  "seq",           "recorded_at",   "utc_offset",
                           "source",      "memory_record", "downloaded_at", "file_name",
                           "file_sha256", "port",          "station_name",  "operator",
                           "job",         "present_bits",  "sign_bits"};
    for (const char *column : kValueColumns)
        columns << QString::fromLatin1(column);
    columns << "row_text"
            << "replaces_station"
            << "replaces_seq";
    return columns;
}

QStringList version1(SqlDialect dialect, bool local)
{
    const bool pg = dialect == SqlDialect::PostgreSQL;
    // Each line ends in a comma because row_text always follows the values in the table.
    QString values;
    for (const char *column : kValueColumns)
        values += QStringLiteral("    %1 INTEGER,\n").arg(QString::fromLatin1(column));
    // The UNIQUE pair is the record's key: the database itself refuses a second copy. The value,
    // memory and file columns allow NULL, since a record may have no reading and only some origins
    // fill the others.
    const QString records =
        QStringLiteral("CREATE TABLE records (\n"
                       "    id %1,\n"
                       "    station_id TEXT NOT NULL,\n"
                       "    seq BIGINT NOT NULL,\n"
                       "    recorded_at BIGINT NOT NULL,\n"
                       "    utc_offset INTEGER NOT NULL,\n"
                       "    source TEXT NOT NULL CHECK (source IN ('live', 'memory', 'file')),\n"
                       "    memory_record INTEGER,\n"
                       "    downloaded_at BIGINT,\n"
                       "    file_name TEXT,\n"
                       "    file_sha256 TEXT,\n"
                       "    port TEXT NOT NULL,\n"
                       "    station_name TEXT NOT NULL,\n"
                       "    operator TEXT NOT NULL,\n"
                       "    job TEXT NOT NULL,\n"
                       "    present_bits INTEGER,\n"
                       "    sign_bits INTEGER,\n"
                       "%2"
                       "    row_text TEXT NOT NULL,\n"
                       "    replaces_station TEXT,\n"
                       "    replaces_seq BIGINT,\n"
                       "    UNIQUE (station_id, seq)\n"
                       ")")
            .arg(pg ? QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                    : QStringLiteral("INTEGER PRIMARY KEY"),
                 values);
    // Newest first by (recorded_at, id): SQLite's indexes end in the row id by
    // themselves, PostgreSQL's name it.
    const QString order = pg ? QStringLiteral("recorded_at, id") : QStringLiteral("recorded_at");
    // The tables come before the indexes that name them. Each index with `order` starts with the
    // field searched by and goes on in time order, so one job's records can be read newest first
    // without sorting; on PostgreSQL that is (job, recorded_at, id). The WHERE clauses keep rows
    // that such a lookup can't match out of the last two indexes.
    QStringList statements = {
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
        records,
        QStringLiteral("CREATE INDEX records_time ON records (%1)").arg(order),
        QStringLiteral("CREATE INDEX records_job ON records (job, %1)").arg(order),
        QStringLiteral("CREATE INDEX records_station ON records (station_name, %1)").arg(order),
        QStringLiteral("CREATE INDEX records_operator ON records (operator, %1)").arg(order),
        // A downloaded record is looked for by its number and first values:
        // a station that downloads twice a day meets each number thousands of times.
        QStringLiteral("CREATE INDEX records_memory ON records "
                       "(station_id, memory_record, v_x, v_y, v_z) WHERE source = 'memory'"),
        QStringLiteral("CREATE INDEX records_file ON records (file_sha256) "
                       "WHERE file_sha256 IS NOT NULL"),
    };
    // Only a station's own database has an identity and records waiting to be sent. As primary
    // key, a sequence number can stand in the outbox only once.
    if (local)
        statements << QStringLiteral("CREATE TABLE station (id TEXT NOT NULL)")
                   << QStringLiteral("CREATE TABLE outbox (seq INTEGER PRIMARY KEY)");
    return statements;
}

QStringList version2(SqlDialect dialect)
{
    // The new columns allow NULL and have no default, so the rows of version 1 stay valid as they
    // are. The CHECK on verdict lets NULL pass, which is how a record without a judgement is kept.
    QStringList statements = {
        QStringLiteral("ALTER TABLE records ADD COLUMN sample_name TEXT"),
        QStringLiteral("ALTER TABLE records ADD COLUMN standard_id TEXT"),
        QStringLiteral("ALTER TABLE records ADD COLUMN standard_revision INTEGER"),
        QStringLiteral("ALTER TABLE records ADD COLUMN verdict TEXT "
                       "CHECK (verdict IN ('pass', 'warn', 'fail'))"),
        QStringLiteral("ALTER TABLE records ADD COLUMN verdict_rule TEXT"),
        QStringLiteral("CREATE TABLE standards (\n"
                       "    id TEXT NOT NULL,\n"
                       "    revision INTEGER NOT NULL,\n"
                       "    name TEXT NOT NULL,\n"
                       "    created_at BIGINT NOT NULL,\n"
                       "    created_by TEXT NOT NULL,\n"
                       "    definition TEXT NOT NULL,\n"
                       "    PRIMARY KEY (id, revision)\n"
                       ")"),
        QStringLiteral("CREATE INDEX standards_name ON standards (name)"),
        QStringLiteral("UPDATE schema_version SET version = 2"),
    };
    // records_time is made by version1() and dropped here even in a new database, because the
    // steps run in turn. The drop relies on records_texts beginning with the same recorded_at.
    if (dialect == SqlDialect::SQLite)
        // The text search on this PC: no index finds text inside a field, but
        // one that holds the searched fields in time order is read newest first
        // without fetching the records themselves (a third of their size), and
        // stops once the newest are found. It serves the time index's turn too.
        statements << QStringLiteral("CREATE INDEX records_texts ON records (recorded_at, id, job, "
                                     "sample_name, row_text, file_name, station_name, operator)")
                   << QStringLiteral("DROP INDEX records_time");
    return statements;
}

// Runs one statement and, if it fails, puts the driver's text and code into `check`. It leaves the
// outcome alone and rolls nothing back: that is up to the caller.
bool run(QSqlDatabase &db, const QString &sql, SchemaCheck &check)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    check.problem = query.lastError().text();
    check.nativeCode = query.lastError().nativeErrorCode();
    return false;
}

// PostgreSQL's "insufficient privilege" (42501).
bool lacksRights(const QString &nativeCode)
{
    return nativeCode == QLatin1String("42501");
}

// The trigram index of the text search, where pg_trgm is installed or may be
// (it needs the right to create an extension): tried inside a savepoint, so
// that failing to make it leaves the rest of the transaction alone.
bool makeSearchIndex(QSqlDatabase &db)
{
    // In PostgreSQL a failed statement makes the transaction refuse all that follow until it is
    // rolled back, at least to a savepoint. Without one, a missing pg_trgm would also cost the
    // tables just made.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SAVEPOINT search_index")))
        return false;
    // The && stops at the first failure: without the extension its operator class gin_trgm_ops
    // doesn't exist, and the index isn't tried.
    const bool made =
        query.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")) &&
        query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS records_text ON records "
                                  "USING gin (%1 gin_trgm_ops)")
                       .arg(QString::fromLatin1(kServerSearchText)));
    query.exec(made ? QStringLiteral("RELEASE SAVEPOINT search_index")
                    : QStringLiteral("ROLLBACK TO SAVEPOINT search_index"));
    return made;
}

bool searchIndexExists(QSqlDatabase &db)
{
    // to_regclass gives NULL for an unknown name instead of an error. A query that fails counts as
    // no index.
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT to_regclass('records_text') IS NOT NULL")) &&
           query.next() && query.value(0).toBool();
}

} // namespace

const QStringList &recordColumnsOfVersion1()
{
    // Built on the first call and then shared. C++ makes this initialization safe when several
    // threads call at once, and the reference stays valid while the program runs.
    static const QStringList columns = columnsOfVersion1();
    return columns;
}

const QStringList &recordColumns()
{
    // The new names go at the end, so the first 45 positions are the same in both lists; with
    // these five there are 50.
    static const QStringList columns =
        recordColumnsOfVersion1() +
        QStringList{"sample_name", "standard_id", "standard_revision", "verdict", "verdict_rule"};
    return columns;
}

QStringList upgradeStatements(int from, SqlDialect dialect, bool local)
{
    // Case N holds the step from N to N + 1, so a further version needs a new case as well as a
    // higher kVersion. Only the first step differs between this PC and a server by `local`; the
    // second differs by dialect alone.
    switch (from) {
    case 0:
        return version1(dialect, local);
    case 1:
        return version2(dialect);
    default:
        return {};
    }
}

int readVersion(QSqlDatabase &db, QString *problem, QString *nativeCode)
{
    QSqlQuery query(db);
    // The driver's name decides, as this function is given no dialect.
    const bool pg = db.driverName() == QLatin1String("QPSQL");
    // Whether the table exists, asked without touching it, then its one row.
    const QString exists = pg ? QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL")
                              : QStringLiteral("SELECT count(*) FROM sqlite_master "
                                               "WHERE type = 'table' AND name = 'schema_version'");
    if (query.exec(exists) && query.next()) {
        // Version 0 is an answer, not an error: the query worked and found no table. A failed
        // query goes on to the -1 below.
        if (!query.value(0).toBool())
            return 0;
        if (query.exec(QStringLiteral("SELECT max(version) FROM schema_version")) && query.next())
            return query.value(0).toInt();
    }
    // Both pointers may be null, and neither target is touched on success. The error is that of
    // the query that failed last.
    if (problem)
        *problem = query.lastError().text();
    if (nativeCode)
        *nativeCode = query.lastError().nativeErrorCode();
    return -1;
}

SchemaCheck prepareSchema(QSqlDatabase &db, SqlDialect dialect, bool local, int target)
{
    // Starts out as Failed, so the early returns below need only leave the problem text in place.
    SchemaCheck check;
    const bool pg = dialect == SqlDialect::PostgreSQL;
    check.found = readVersion(db, &check.problem, &check.nativeCode);
    if (check.found < 0)
        return check;
    check.now = check.found;
    // Measured against kVersion, not `target`: a version 2 database is no newer one even when the
    // caller asks for version 1.
    if (check.found > kVersion) {
        check.outcome = SchemaCheck::Outcome::Newer;
        check.problem = newerVersionMessage(QStringLiteral("The records database"), check.found);
        return check;
    }
    // The usual case at each start, with no transaction and nothing written. A database above the
    // target is left as it is: found 2 with target 1 is Current. The search index is only looked
    // for here, not made.
    if (check.found >= target) {
        check.outcome = SchemaCheck::Outcome::Current;
        check.searchIndex = pg && searchIndexExists(db);
        return check;
    }

    // Made or upgraded in one transaction: another Tintrix sees the old version
    // or the new one, never half of it. SQLite takes its write lock at once.
    if (!run(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), check))
        return check;
    // The way out for each failure after BEGIN. The rollback runs on a query of its own, so the
    // first error's text and code stay in `check`. The server's text is put in last, so a percent
    // sign with a digit in it isn't taken for a place marker.
    const auto fail = [&] {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        if (pg && lacksRights(check.nativeCode))
            check.problem = QStringLiteral("The lab server's database has no Tintrix tables of "
                                           "version %1, and this user may not make them: start "
                                           "Tintrix once as the role that owns them (see the "
                                           "README). The server said: %2")
                                .arg(target)
                                .arg(check.problem);
        return check;
    };
    // The lock belongs to the transaction: COMMIT or ROLLBACK releases it, and no path has to
    // unlock it. SQLite needs none, because BEGIN IMMEDIATE already keeps other writers out.
    if (pg && !run(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLock), check))
        return fail();
    // Read again under the lock: another station may have done it meanwhile.
    int version = readVersion(db, &check.problem, &check.nativeCode);
    if (version < 0)
        return fail();
    // Checked again because a later Tintrix may have upgraded the tables while this one waited for
    // the lock. Nothing has been written yet, so the rollback only ends the transaction and frees
    // the lock.
    if (version > kVersion) {
        check.found = version;
        check.outcome = SchemaCheck::Outcome::Newer;
        check.problem = newerVersionMessage(QStringLiteral("The records database"), version);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return check;
    }
    // From 0 to 2 this runs the statements of version 1, then those of version 2; any failure
    // undoes both. If another station finished first, `version` is already 2 and the loop does
    // nothing, while check.found still holds the 0 read before the lock.
    for (; version < target; ++version)
        for (const QString &sql : upgradeStatements(version, dialect, local))
            if (!run(db, sql, check))
                return fail();
    // Only at kVersion, because the search text reads sample_name, which version 1 lacks. A false
    // result is no failure: the tables are committed without the index, and searchIndex tells the
    // caller so.
    if (pg && target == kVersion)
        check.searchIndex = makeSearchIndex(db);
    if (!run(db, QStringLiteral("COMMIT"), check))
        return fail();
    // Set after the commit, so that a failed one leaves `now` at the version found.
    check.now = version;
    check.outcome = SchemaCheck::Outcome::Current;
    check.problem.clear();
    return check;
}

QString newerVersionMessage(const QString &what, int found)
{
    // Each arg() fills the lowest marker still left, so the order of the calls matters, and `what`
    // must hold no marker of its own.
    return QStringLiteral("%1 has version %2; this Tintrix knows version %3 at most. Nothing was "
                          "written to it: update Tintrix to use it.")
        .arg(what)
        .arg(found)
        .arg(kVersion);
}

} // namespace recordschema
