#pragma once

#include "statistics.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QItemSelectionModel;
class QLabel;
class QTableWidget;
class ReadingList;

// The statistics of one reading list in a small window of its own: count, mean,
// standard deviation, minimum, maximum and range of every numeric column (the
// computed colour differences included; the hue as angles, with a note that says
// so), over all rows, or over the selected rows
// when several are selected; and how many rows pass, warn and fail where the
// meter's tolerances are known. It follows the list: rows that arrive are added
// as they come, a new selection is summed afresh. Long lists are summed in slices
// of a few milliseconds, so the windows stay responsive meanwhile.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // selection: the rows chosen in the list's grid. Belongs to the list's window
    // (owner) and closes with it; it follows the list's tolerances.
    StatisticsWindow(ReadingList &list, QItemSelectionModel &selection, QWidget &owner);

    void setTolerances(std::optional<Tolerances> tolerances);

    // Places it beside the list window: to its right where the screen has room,
    // otherwise below it, and never off the screen.
    void placeBeside(const QWidget &list);

    // What is shown: the statistics last summed in full, and whether a sum is
    // still under way.
    const ListStatistics &statistics() const { return m_shown; }
    bool summing() const { return m_summing.isActive() || m_restartPending; }
    QString scopeText() const;
    QString judgementText() const;
    QTableWidget *table() const { return m_table; }

    // The rows summed: ranges of grid rows, first to last.
    using RowRanges = std::vector<std::pair<int, int>>;
    const RowRanges &scope() const { return m_ranges; }
    bool selectionScope() const { return m_selectionScope; }

private:
    void restart();
    void rowsArrived();
    void sumSlice();
    void showFigures(const ListStatistics &stats);
    RowRanges selectedRows() const;

    QPointer<ReadingList> m_list;
    QPointer<QItemSelectionModel> m_selection;
    std::optional<Tolerances> m_tolerances;
    QLabel *m_scope = nullptr;
    QLabel *m_judgement = nullptr;
    QLabel *m_angleNote = nullptr; // how the hue's figures differ
    QTableWidget *m_table = nullptr;

    // The sum under way: its rows, how far it has come, and its figures so far.
    RowRanges m_ranges;
    bool m_selectionScope = false;
    std::size_t m_range = 0;
    int m_next = 0;
    ListStatistics m_summed;
    ListStatistics m_shown;
    QTimer m_summing;
    bool m_restartPending = false;
};
