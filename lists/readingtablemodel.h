#pragma once

#include "readinglist.h"
#include "readingtable.h"
#include "rownumbers.h"

#include <QAbstractTableModel>
#include <QFont>

#include <string_view>

struct Reading;

// The reading grid as a Qt model over a reading list's table; it follows the rows
// the list makes known.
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
    // Over a list of its own.
    explicit ReadingTableModel(ListKind kind, QObject *parent = nullptr);
    // Over a list that outlives the model.
    explicit ReadingTableModel(ReadingList &list, QObject *parent = nullptr);

    ReadingList &list() const { return *m_list; }
    const ReadingTable &table() const { return m_list->table(); }
    const RowReadings &readings() const { return m_list->readings(); }
    ListKind kind() const { return m_list->kind(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list's appends (see ReadingList), shown as the list makes them known.
    void appendRowText(std::string_view text) { m_list->appendRowText(text); }
    void appendReadingRow(std::string_view text, const Reading &reading)
    {
        m_list->appendReadingRow(text, reading);
    }
    void appendRowTextHeldBack(std::string_view text) { m_list->appendRowTextHeldBack(text); }
    void appendReadingRowHeldBack(std::string_view text, const Reading &reading)
    {
        m_list->appendReadingRowHeldBack(text, reading);
    }
    void publishRows() { m_list->publishRows(); }
    ReadingTable &tableForLoading() { return m_list->tableForLoading(); }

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
    void rowsAppended(int first, int last);

    ReadingList *m_list;
    int m_shownRows = 0; // data rows the view knows of
    bool m_computedShown = false;
    QFont m_computedHeaderFont;
};
