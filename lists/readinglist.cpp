#include "readinglist.h"

#include "reading.h"

ReadingList::ReadingList(ListKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_table(kind)
{
}

void ReadingList::appendRowText(std::string_view text)
{
    publishRows();
    m_table.appendRowText(text);
    publishRows();
}

void ReadingList::appendReadingRow(std::string_view text, const Reading &reading)
{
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
    m_closed = true;
    emit closing();
}
