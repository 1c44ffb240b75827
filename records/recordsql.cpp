/*
 * Turns records into SQL and rows back into records, for SQLite and PostgreSQL alike. An insert
 * pairs insertStatement, which writes one group of placeholders per row, with bindRecord called
 * for each record; a read pairs selectList with recordFromRow. Both directions work by position,
 * so a column added to recordschema::recordColumns() needs its value at the same place in
 * bindRecord and in recordFromRow. A search goes from a filter through searchStatement to
 * prepareStatement. No state is kept between calls.
 */
#include "recordsql.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace recordsql {

namespace {

// A QVariant built from a meta type alone is null but still carries its type, so a NULL is bound
// with the column's type.
template <typename T> QVariant nullOf()
{
    return QVariant(QMetaType::fromType<T>());
}

QVariant textOrNull(const QString &text)
{
    return text.isNull() ? nullOf<QString>() : QVariant(text);
}

// A text column that is never NULL: a null QString binds as NULL otherwise.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Needed because toLongLong() gives 0 for NULL, and a missing reading would then look like one
// whose bits are all clear.
std::optional<qint64> optionalInt(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

ReadingTime localTime(qint64 ms, int offsetSeconds)
{
    // The offset comes with the record, not from this PC's zone: ms 0 with offset 3600 gives
    // 1970-01-01 01:00:00. Fractions of a second are dropped.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSeconds);
    const QDate d = at.date();
    const QTime t = at.time();
    return {static_cast<std::int16_t>(d.year()),   static_cast<std::uint8_t>(d.month()),
            static_cast<std::uint8_t>(d.day()),    static_cast<std::uint8_t>(t.hour()),
            static_cast<std::uint8_t>(t.minute()), static_cast<std::uint8_t>(t.second())};
}

// A value's column holds signed thousandths; its sign bit travels in sign_bits,
// so that a negative zero comes back as one.
QVariant valueOf(const Reading &reading, int i)
{
    // i counts from 1, the magnitude array from 0. A magnitude of 1500 with its sign bit set gives
    // -1500; a magnitude of 0 gives 0 either way.
    if (!reading.present(i))
        return nullOf<int>();
    return static_cast<int>(reading.magnitude[static_cast<std::size_t>(i - 1)]) *
           (reading.negative(i) ? -1 : 1);
}

} // namespace

// With 3 columns and 2 rows the values read (?, ?, ?), (?, ?, ?), so 6 bindings must follow, row
// by row. Both counts must be at least 1: without rows, nothing would stand after VALUES.
QString insertStatement(const QStringList &columns, int rows, bool skipExisting)
{
    QString one = QStringLiteral("(?");
    for (int i = 1; i < columns.size(); ++i)
        one += QStringLiteral(", ?");
    one += QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO records (%1) VALUES ").arg(columns.join(u", "));
    // Each row needs its group and a two-character separator; the 48 leaves room for the 41
    // characters of the conflict clause.
    sql.reserve(sql.size() + rows * (one.size() + 2) + 48);
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += QStringLiteral(", ");
        sql += one;
    }
    if (skipExisting)
        sql += QStringLiteral(" ON CONFLICT (station_id, seq) DO NOTHING");
    return sql;
}

void bindRecord(QSqlQuery &query, const Record &record, int columnCount)
{
    // Columns belonging to another origin are bound as NULL, whatever the record's source fields
    // hold; a live record leaves all four NULL.
    const bool memory = record.source.origin == RecordOrigin::Memory;
    const bool file = record.source.origin == RecordOrigin::File;
    QVariantList values = {
        record.key.station,
        record.key.sequence,
        record.recordedAtMs,
        record.utcOffsetSeconds,
        originText(record.source.origin),
        memory ? QVariant(record.source.memoryRecord) : nullOf<int>(),
        memory ? QVariant(record.source.downloadedAtMs) : nullOf<qint64>(),
        file ? QVariant(record.source.fileName) : nullOf<QString>(),
        file ? QVariant(QString::fromLatin1(record.source.fileSha256)) : nullOf<QString>(),
        text(record.port),
        text(record.stationName),
        text(record.operatorName),
        text(record.job),
        record.reading ? QVariant(static_cast<qint64>(record.reading->presentBits))
                       : nullOf<qint64>(),
        record.reading ? QVariant(static_cast<qint64>(record.reading->negativeBits))
                       : nullOf<qint64>(),
    };
    // A record without a reading still adds one NULL per value, which keeps rowText and the
    // columns after it in place.
    for (int i = 1; i <= value::kCount; ++i)
        values << (record.reading ? valueOf(*record.reading, i) : nullOf<int>());
    values << text(record.rowText)
           << (record.replaces ? QVariant(record.replaces->station) : nullOf<QString>())
           << (record.replaces ? QVariant(record.replaces->sequence) : nullOf<qint64>());
    // Past version 1's columns: the sample and the judgement.
    values << textOrNull(record.sampleName);
    const RecordJudgement *judged = record.judgement ? &*record.judgement : nullptr;
    values << (judged ? QVariant(judged->standardId) : nullOf<QString>())
           << (judged ? QVariant(judged->standardRevision) : nullOf<int>())
           << (judged ? QVariant(judged->verdict) : nullOf<QString>())
           << (judged ? QVariant(judged->rule) : nullOf<QString>());
    // Lets a table with fewer columns take a leading part: 15 values, 27 of the reading and 3 more
    // make 45, so a columnCount of 45 leaves out the sample and the judgement. It must not exceed
    // the list's 50.
    for (int c = 0; c < columnCount; ++c)
        query.addBindValue(values.at(c));
}

void bindValues(QSqlQuery &query, const Reading &reading)
{
    for (int i = 1; i <= value::kCount; ++i)
        query.addBindValue(valueOf(reading, i));
}

QString selectList(const QString &tablePrefix)
{
    if (tablePrefix.isEmpty())
        return recordschema::recordColumns().join(u", ");
    QStringList columns;
    for (const QString &column : recordschema::recordColumns())
        columns << tablePrefix + QLatin1Char('.') + column;
    return columns.join(u", ");
}

// Each next() moves one column on, so the reads must keep the order of selectList() and none may
// be dropped. The query must already stand on a row.
Record recordFromRow(const QSqlQuery &query, int first)
{
    int c = first;
    const auto next = [&] { return query.value(c++); };
    Record record;
    record.key.station = next().toString();
    record.key.sequence = next().toLongLong();
    record.recordedAtMs = next().toLongLong();
    record.utcOffsetSeconds = next().toInt();
    record.source.origin = originFromText(next().toString()).value_or(RecordOrigin::Live);
    record.source.memoryRecord = next().toInt();
    record.source.downloadedAtMs = next().toLongLong();
    record.source.fileName = next().toString();
    record.source.fileSha256 = next().toString().toLatin1();
    record.port = next().toString();
    record.stationName = next().toString();
    record.operatorName = next().toString();
    record.job = next().toString();
    const std::optional<qint64> present = optionalInt(next());
    const std::optional<qint64> signs = optionalInt(next());
    // The presence bits decide whether there was a reading at all. Inside one, a NULL value reads
    // as magnitude 0, and its presence bit tells it from a measured zero.
    if (present) {
        Reading reading;
        reading.presentBits = static_cast<std::uint32_t>(*present);
        reading.negativeBits = static_cast<std::uint32_t>(signs.value_or(0));
        for (int i = 1; i <= value::kCount; ++i) {
            const qint64 v = next().toLongLong();
            // The minus sign is dropped because negativeBits already holds it: -1500 gives
            // magnitude 1500, and a negative zero, stored as 0, keeps its sign.
            reading.magnitude[static_cast<std::size_t>(i - 1)] =
                static_cast<std::uint32_t>(v < 0 ? -v : v);
        }
        if (record.source.origin == RecordOrigin::Live)
            reading.takenAt = localTime(record.recordedAtMs, record.utcOffsetSeconds);
        record.reading = reading;
    } else {
        // Steps over the value columns unread, so that rowText comes from its own column.
        c += value::kCount;
    }
    record.rowText = next().toString();
    const QVariant replacesStation = next();
    const QVariant replacesSeq = next();
    if (!replacesStation.isNull())
        record.replaces = RecordKey{replacesStation.toString(), replacesSeq.toLongLong()};
    record.sampleName = next().toString();
    const QVariant standard = next();
    const QVariant revision = next();
    const QVariant verdict = next();
    const QVariant rule = next();
    if (!standard.isNull())
        record.judgement = RecordJudgement{standard.toString(), revision.toInt(),
                                           verdict.toString(), rule.toString()};
    return record;
}

// The text 50%_a becomes %50\%\_a%. The backslash is escaped too, or one in the text would change
// the meaning of the character after it.
QString containsPattern(const QString &text)
{
    QString pattern = QStringLiteral("%");
    for (const QChar ch : text) {
        if (ch == u'\\' || ch == u'%' || ch == u'_')
            pattern += u'\\';
        pattern += ch;
    }
    return pattern + u'%';
}

bool needsFoldedSearch(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() > 0x7f)
            return true;
    return false;
}

namespace {

// The searched fields on SQLite, each matched on its own.
constexpr std::array kSearchedFields = {"job",       "sample_name",  "row_text",
                                        "file_name", "station_name", "operator"};

} // namespace

// Conditions and values grow side by side because placeholders are matched by position: the
// filter's fields first, then the text, then the limit. An empty or unset field adds no condition.
Statement searchStatement(const HistoryFilter &filter, SqlDialect dialect)
{
    // The conditions other than the text, and their values.
    QStringList where;
    QVariantList values;
    const auto condition = [&](const char *sql, const QVariant &value) {
        where << QString::fromLatin1(sql);
        values << value;
    };
    if (filter.fromMs)
        condition("recorded_at >= ?", *filter.fromMs);
    if (filter.untilMs)
        condition("recorded_at < ?", *filter.untilMs);
    if (!filter.job.isEmpty())
        condition("job = ?", filter.job);
    if (!filter.stationName.isEmpty())
        condition("station_name = ?", filter.stationName);
    if (!filter.operatorName.isEmpty())
        condition("operator = ?", filter.operatorName);
    if (filter.origin)
        condition("source = ?", originText(*filter.origin));
    const auto whereOf = [](const QStringList &all) {
        return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(u" AND ");
    };
    const QString newestFirst = QStringLiteral(" ORDER BY recorded_at DESC, id DESC");
    // A limit of 50 asks for 51 rows; zero or a negative limit asks for 1.
    const QVariant limit = qMax(filter.limit, 0) + 1;

    if (filter.text.isEmpty())
        return {QStringLiteral("SELECT %1 FROM records%2%3 LIMIT ?")
                    .arg(selectList(), whereOf(where), newestFirst),
                values << limit};
    if (dialect == SqlDialect::PostgreSQL)
        return {QStringLiteral("SELECT %1 FROM records%2%3 LIMIT ?")
                    .arg(selectList(),
                         whereOf(where
                                 << QStringLiteral("%1 ILIKE ? ESCAPE '\\'")
                                        .arg(QString::fromLatin1(recordschema::kServerSearchText))),
                         newestFirst),
                values << containsPattern(filter.text) << limit};

    // SQLite: any of the fields holds the text.
    const bool folded = needsFoldedSearch(filter.text);
    // The folded needle goes to a function instead of LIKE, so it gets no surrounding % and no
    // escapes.
    const QString needle = folded ? filter.text.toCaseFolded() : containsPattern(filter.text);
    QStringList any;
    QVariantList needles;
    for (const char *field : kSearchedFields) {
        any << (folded ? QStringLiteral("%1(%2, ?)")
                             .arg(QString::fromLatin1(kFoldedContains), QString::fromLatin1(field))
                       : QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(QString::fromLatin1(field)));
        needles << needle;
    }
    // Read newest first along the index of the searched fields, which stops
    // once the newest are found; then the rows of those alone.
    where << QLatin1Char('(') + any.join(u" OR ") + QLatin1Char(')');
    // IN keeps no order, so the outer query sorts again. With a job and the text ab, the values
    // are the job, six times %ab% and the limit: 8 in all.
    return {QStringLiteral("SELECT %1 FROM records WHERE id IN (SELECT id FROM records%2%3 LIMIT "
                           "?)%3")
                .arg(selectList(), whereOf(where), newestFirst),
            values + needles << limit};
}

// Binds only after prepare() has succeeded; the caller still has to run exec().
bool prepareStatement(QSqlQuery &query, const Statement &statement)
{
    if (!query.prepare(statement.sql))
        return false;
    for (const QVariant &value : statement.values)
        query.addBindValue(value);
    return true;
}

} // namespace recordsql
