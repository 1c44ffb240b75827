/*
 * Presents a reading list to Qt views, with data() answering from the table's stored text and
 * computedData() working out the two extra columns afresh at each call. m_shownRows is the number
 * of data rows the views have been told of, and after construction it changes in rowsAppended()
 * alone. The list may therefore hold rows the model does not show yet. Row and column counts
 * change only between the matching begin and end calls, which views rely on to keep their indexes
 * right.
 */
#include "readingtablemodel.h"

#include "colour.h"
#include "reading.h"
#include "statistics.h"

#include <QBrush>

namespace {

// Computed cells are tinted so that they never pass for the meter's own values.
const QColor kComputedTint(255, 248, 200);

QString computedTitle(int exportColumn)
{
    return exportColumn == numericcolumn::kDe2000 ? QStringLiteral("DE00")
                                                  : QStringLiteral("DEcmc");
}

QString computedDescription(int exportColumn)
{
    const QString what = exportColumn == numericcolumn::kDe2000
                             ? QStringLiteral("\u0394E00 (CIEDE2000)")
                             : QStringLiteral("\u0394E CMC(2:1)");
    return what + QStringLiteral(", computed from L*, a*, b* and the meter's \u0394L*, \u0394a*, "
                                 "\u0394b*; not sent by the meter, not saved in data files");
}

} // namespace

// The list starts without a parent, since the model is not yet constructed when the argument is
// made. Once the other constructor has finished, the model adopts the list, which is then deleted
// with it.
ReadingTableModel::ReadingTableModel(ListKind kind, QObject *parent)
    : ReadingTableModel(*new ReadingList(kind), parent)
{
    m_list->setParent(this);
}

// The published count includes grid row 0, so 11 published rows give 10 shown ones. Rows published
// later arrive through the signal.
ReadingTableModel::ReadingTableModel(ReadingList &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(&list), m_shownRows(list.publishedRows() - 1)
{
    m_computedHeaderFont.setItalic(true);
    connect(m_list, &ReadingList::rowsAppended, this, &ReadingTableModel::rowsAppended);
}

void ReadingTableModel::setGridFont(const QFont &font)
{
    m_computedHeaderFont = font;
    // The assignment has replaced the whole font, the constructor's italic included.
    m_computedHeaderFont.setItalic(true);
}

int ReadingTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_shownRows;
}

int ReadingTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return kGridColumns - 1 + (m_computedShown ? 2 : 0);
}

QVariant ReadingTableModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond m_shownRows are refused even if the list already has them.
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const int row = index.row() + 1;
    const int column = exportColumnOf(index.column());
    // The table has no cells for the computed columns, so they must branch off before cell() is
    // called.
    if (column >= numericcolumn::kDe2000)
        return computedData(row, column, role);
    if (role == Qt::DisplayRole)
        return text(m_list->table().cell(row, column));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        // The exact value where the grid's four digits cut it.
        const Reading *reading = m_list->readings().find(row);
        if (!reading || !reading->present(column))
            return {};
        const std::string exact = exactValueText(*reading, column);
        // No tooltip appears when it would only repeat the cell.
        if (exact == m_list->table().cell(row, column))
            return {};
        return QString::fromStdString(exact);
    }
    return {};
}

QVariant ReadingTableModel::computedData(int row, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const auto pair = colourPairOfRow(m_list->table(), m_list->readings(), row);
        // A row without a colour pair stays blank in both columns but keeps its tint.
        if (!pair)
            return {};
        const ComputedDifferences d = computedDifferences(*pair);
        const double x = column == numericcolumn::kDe2000 ? d.de2000 : d.cmc21;
        if (role == Qt::DisplayRole)
            return QString::number(x, 'f', 2);
        // The tooltip carries two more decimals: 1.2345 shows as 1.23 in the cell and in full
        // here.
        return QString::number(x, 'f', 4);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return QBrush(kComputedTint);
    default:
        return {};
    }
}

QVariant ReadingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Computed headers are answered first, as grid row 0 holds no titles for them.
    const bool computed = orientation == Qt::Horizontal && section >= kFirstComputedColumn;
    if (computed) {
        const int column = exportColumnOf(section);
        switch (role) {
        case Qt::DisplayRole:
            return computedTitle(column);
        case Qt::ToolTipRole:
            return computedDescription(column);
        case Qt::FontRole:
            return m_computedHeaderFont;
        default:
            return QAbstractTableModel::headerData(section, orientation, role);
        }
    }
    if (orientation == Qt::Vertical && role == Qt::ToolTipRole) {
        // A live row's full date and time, where the grid shows only the time.
        const Reading *reading = m_list->readings().find(section + 1);
        if (reading && reading->takenAt)
            return QString::fromStdString(isoDateTimeText(*reading->takenAt));
        return {};
    }
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return text(m_list->table().cell(0, section + 1));
    return text(m_list->table().cell(section + 1, 0));
}

void ReadingTableModel::rowsAppended(int, int last)
{
    // Grid row r is model row r - 1.
    if (last <= m_shownRows)
        return;
    // With 10 rows shown and last = 13, model rows 10 to 12 are inserted and the count becomes 13.
    beginInsertRows({}, m_shownRows, last - 1);
    m_shownRows = last;
    endInsertRows();
}

void ReadingTableModel::setComputedColumnsShown(bool shown)
{
    // Announcing the same change twice would leave views with a wrong column count.
    if (shown == m_computedShown)
        return;
    if (shown) {
        beginInsertColumns({}, kFirstComputedColumn, kFirstComputedColumn + 1);
        m_computedShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, kFirstComputedColumn, kFirstComputedColumn + 1);
        m_computedShown = false;
        endRemoveColumns();
    }
}
