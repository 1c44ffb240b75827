#pragma once

#include "historyfilter.h"
#include "record.h"
#include "recordschema.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QSqlQuery;

// The SQL of records shared by this PC's database and the lab server's: the
// insert, reading a record back from a row, and the history's search. The
// statements are made only from the constant column names; every value is bound.
namespace recordsql {

// INSERT INTO records (columns) VALUES (?, ...), ... for `rows` records;
// skipExisting adds ON CONFLICT (station_id, seq) DO NOTHING, so that a record
// sent again leaves the one there alone.
QString insertStatement(const QStringList &columns, int rows, bool skipExisting);

// Adds the record's values to the query's positional bindings, in the order of
// the first `columnCount` of recordschema::recordColumns().
void bindRecord(QSqlQuery &query, const Record &record, int columnCount);

// Adds the 27 value columns' bindings of a reading (signed thousandths, NULL
// when absent), as bindRecord binds them.
void bindValues(QSqlQuery &query, const Reading &reading);

// recordColumns() joined, for a SELECT whose first columns are a record's.
QString selectList(const QString &tablePrefix = {});

// The record in the current row of a query made with selectList(), from column
// `first`. A live record's reading gets its local date and time back from the
// record's time.
Record recordFromRow(const QSqlQuery &query, int first = 0);

// The LIKE pattern that finds `text` anywhere: %, _ and \ in it are escaped
// with \ (the statements say ESCAPE '\').
QString containsPattern(const QString &text);

// Text searches on SQLite: LIKE folds only ASCII letters, so a search text
// with other letters goes through a function of this name that folds them all
// (registered on each connection by the local store).
constexpr const char *kFoldedContains = "tintrix_contains";
bool needsFoldedSearch(const QString &text);

// A statement and the values of its placeholders, in order.
struct Statement {
    QString sql;
    QVariantList values;
};
bool prepareStatement(QSqlQuery &query, const Statement &statement);

// The history search for a filter: newest first, limit + 1 rows (the last one
// only tells that there are more).
Statement searchStatement(const HistoryFilter &filter, SqlDialect dialect);

} // namespace recordsql
