#include "readingtablemodel.h"

ReadingTableModel::ReadingTableModel(ListKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind), m_table(kind)
{
}

int ReadingTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int ReadingTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kGridColumns - 1;
}

QVariant ReadingTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    if (role == Qt::DisplayRole)
        return text(m_table.cell(index.row() + 1, index.column() + 1));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ReadingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return text(m_table.cell(0, section + 1));
    return text(m_table.cell(section + 1, 0));
}

void ReadingTableModel::appendRowText(std::string_view text)
{
    publishRows();
    beginInsertRows({}, m_shownRows, m_shownRows);
    m_table.appendRowText(text);
    ++m_shownRows;
    endInsertRows();
}

void ReadingTableModel::appendRowTextHeldBack(std::string_view text)
{
    m_table.appendRowText(text);
}

void ReadingTableModel::publishRows()
{
    const int rows = m_table.rowCount() - 1;
    if (rows == m_shownRows)
        return;
    beginInsertRows({}, m_shownRows, rows - 1);
    m_shownRows = rows;
    endInsertRows();
}
