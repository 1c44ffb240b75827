#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QSqlDatabase;

// The records database's tables, the same on this PC (SQLite) and on a lab
// server (PostgreSQL), with a version kept in the table schema_version. Tintrix
// makes and upgrades them itself: a new database is made as version 1 and then
// upgraded step by step, so that every upgrade runs each time a database is
// made. All SQL text here is constant; identifiers never come from outside.
//
// Version 1: the records (key, time, source, port, station, operator, job, the
// 27 values, the row's text, the record it replaces) and the indexes of the
// history's searches; on this PC also the station's id and the outbox.
// Version 2: a sample name and a verdict against a standard per record, and the
// library of standards (append-only revisions); on this PC the index of the
// text search.
enum class SqlDialect { SQLite, PostgreSQL };

namespace recordschema {

constexpr int kVersion = 2;

// The 27 value columns, value 1 ("X") first: signed thousandths, NULL when the
// meter marked the value absent.
extern const std::array<const char *, 27> kValueColumns;

// The records table's columns that a record fills, in a fixed order (the
// server's own `id` is not among them).
const QStringList &recordColumns();
// The columns of version 1 alone (what a version-1 database can take).
const QStringList &recordColumnsOfVersion1();

// The statements that take a database from version `from` to from + 1; from 0
// makes version 1. local: the database on this PC, with its station table and
// outbox. Empty past the last version.
QStringList upgradeStatements(int from, SqlDialect dialect, bool local);

// The history's text search over the fields a user reads (job, sample name, row
// text, file name, station, operator), one text per record, on the server; with
// pg_trgm a trigram index on it answers substring searches.
extern const char *const kServerSearchText;

struct SchemaCheck {
    enum class Outcome {
        Current, // at kVersion (made or upgraded if need be)
        Newer,   // made by a later Tintrix: refused, nothing written
        Failed,  // could not be read or upgraded: see problem
    };
    Outcome outcome = Outcome::Failed;
    int found = 0;            // the version found (0: no tables yet)
    int now = 0;              // the version after the check
    bool searchIndex = false; // PostgreSQL: the trigram index of the text search exists
    QString problem;
    QString nativeCode; // the driver's error code of a failure
};

// The version of an open database: 0 without Tintrix's tables, -1 when it
// cannot be read (problem says why).
int readVersion(QSqlDatabase &db, QString *problem = nullptr, QString *nativeCode = nullptr);

// Brings an open database to `target` (kVersion unless a test wants an older
// one) in one transaction, or refuses a newer one before writing anything. On
// PostgreSQL the stations that start at once take turns (an advisory lock), the
// trigram index is made where pg_trgm can be had, and a user without the right
// to make tables gets a message saying who can.
SchemaCheck prepareSchema(QSqlDatabase &db, SqlDialect dialect, bool local, int target = kVersion);

// "…has version 3; this Tintrix knows version 2 at most…": the message of a
// newer database.
QString newerVersionMessage(const QString &what, int found);

} // namespace recordschema
