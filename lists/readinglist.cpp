/*
 * Holds one list's rows, readings and names, and signals changes to whatever shows them. Rows go
 * into m_table at once, but observers learn of them through publishRows(), which announces
 * everything past m_publishedRows as one range. A job or sample name is trimmed and signalled only
 * if it really changes.
 */
#include "readinglist.h"

#include "listtexts.h"
#include "reading.h"

namespace {

QString defaultJob(ListKind kind, const QDateTime &startedAt)
{
    const std::string_view caption = listtext::caption(kind);
    return QString::fromLatin1(caption.data(), qsizetype(caption.size())) + QLatin1Char(' ') +
           startedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

} // namespace

ReadingList::ReadingList(ListKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_table(kind), m_startedAt(QDateTime::currentDateTime()),
      m_job(defaultJob(kind, m_startedAt))
{
}

void ReadingList::setJob(const QString &job)
{
    const QString trimmed = job.trimmed();
    const QString now = trimmed.isEmpty() ? defaultJob(m_kind, m_startedAt) : trimmed;
    if (now == m_job)
        return;
    m_job = now;
    emit jobChanged();
}

QString ReadingList::sampleName(int row) const
{
    const auto named = m_sampleNames.constFind(row);
    return named != m_sampleNames.cend() ? *named : QString::number(row);
}

void ReadingList::setSampleName(int row, const QString &name)
{
    if (row < 1 || row >= rowCount())
        return;
    const QString trimmed = name.trimmed();
    // A blank name is a change only if a stored one was there to remove; value() is empty for an
    // unnamed row and so differs from any non-blank name.
    if (trimmed.isEmpty() ? m_sampleNames.remove(row) == 0
                          : m_sampleNames.value(row) == trimmed)
        return;
    if (!trimmed.isEmpty())
        m_sampleNames.insert(row, trimmed);
    emit sampleNameChanged(row);
}

void ReadingList::appendRowText(std::string_view text)
{
    publishRows();
    m_table.appendRowText(text);
    publishRows();
}

void ReadingList::appendReadingRow(std::string_view text, const Reading &reading)
{
    // Rows held back earlier are announced first, so that the new row gets its own notice.
    publishRows();
    m_table.appendRowText(text);
    m_readings.add(m_table.rowCount() - 1, reading);
    publishRows();
}

void ReadingList::appendRowTextHeldBack(std::string_view text)
{
    m_table.appendRowText(text);
}

void ReadingList::appendReadingRowHeldBack(std::string_view text, const Reading &reading)
{
    m_table.appendRowText(text);
    m_readings.add(m_table.rowCount() - 1, reading);
}

void ReadingList::publishRows()
{
    const int rows = m_table.rowCount();
    if (rows == m_publishedRows)
        return;
    const int first = m_publishedRows;
    // Moved on before the signal, so that a slot calling publishRows() announces nothing twice.
    // Going from 1 published row to 4 reports rows 1 to 3.
    m_publishedRows = rows;
    emit rowsAppended(first, rows - 1);
}

void ReadingList::setTolerances(std::optional<Tolerances> tolerances)
{
    m_tolerances = tolerances;
    emit tolerancesChanged();
}

void ReadingList::close()
{
    if (m_closed)
        return;
    // Set before the signal, so that a close() from a slot returns at once.
    m_closed = true;
    emit closing();
}
