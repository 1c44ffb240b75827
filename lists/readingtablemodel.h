#pragma once

#include "rownumbers.h"
#include "readingtable.h"

#include <QAbstractTableModel>
#include <QFont>

#include <string_view>

struct Reading;

// The reading grid as a Qt model over a ReadingTable.
//
// The grid's fixed row and fixed column are the view's headers, so that they stay
// in view while the cells scroll: the horizontal header shows row 0 (columns 1 to
// 27) and the vertical header shows column 0 of each data row. Model row m and
// column n are therefore grid row m + 1 and grid column n + 1; the top-left grid
// cell, the column 0 header, belongs to the view's corner.
//
// On demand the model adds two computed columns after the grid's 27 (model
// columns 27 and 28): ΔE00 and ΔE CMC(2:1) of each row against the target behind
// its differences. They live in the model only: the table, and so saving and
// printing, never see them.
class ReadingTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReadingTableModel(ListKind kind, QObject *parent = nullptr);

    const ReadingTable &table() const { return m_table; }
    const RowReadings &readings() const { return m_readings; }
    ListKind kind() const { return m_kind; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds a row (see ReadingTable::appendRowText) and shows it at once.
    void appendRowText(std::string_view text);
    // The same for a row made from a reading (its gridRowText), whose exact
    // values are kept for tooltips, statistics and exports.
    void appendReadingRow(std::string_view text, const Reading &reading);

    // For long loads: rows added here reach the view only with the next
    // publishRows(), so that a batch of thousands costs one insertion.
    void appendRowTextHeldBack(std::string_view text);
    void appendReadingRowHeldBack(std::string_view text, const Reading &reading);
    void publishRows();
    ReadingTable &tableForLoading() { return m_table; }

    // The computed columns ΔE00 and ΔE CMC(2:1), model columns 27 and 28.
    static constexpr int kFirstComputedColumn = kGridColumns - 1;
    bool computedColumnsShown() const { return m_computedShown; }
    void setComputedColumnsShown(bool shown);
    // The grid's font: the computed columns' headers show in its italic.
    void setGridFont(const QFont &font);
    // The grid column (0 to 27) or export column (28, 29) of a model column.
    static int exportColumnOf(int modelColumn) { return modelColumn + 1; }

    // Cell bytes as text: one character per byte, as the data file holds them.
    static QString text(std::string_view cell)
    {
        return QString::fromLatin1(cell.data(), qsizetype(cell.size()));
    }

private:
    QVariant computedData(int row, int column, int role) const;

    ListKind m_kind;
    ReadingTable m_table;
    RowReadings m_readings;
    int m_shownRows = 0; // data rows the view knows of
    bool m_computedShown = false;
    QFont m_computedHeaderFont;
};
