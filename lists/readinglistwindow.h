#pragma once

#include "readinglist.h"
#include "readingtable.h"
#include "statistics.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class ListDialogs;
class QAction;
class QTableView;
class QToolBar;
class ReadingGridView;
class ReadingTableModel;
class StatisticsWindow;
struct Reading;

// One window for the three reading lists List, FileList and DataList: a toolbar
// (Toolbar1) over the 28-column reading grid (Grid). It shows a list's data (its
// ReadingList, which lives as long as the window).
//
// Grid coordinates: row 0 is the header row and column 0 the
// first field (time, record number), both fixed in view; data rows are 1 and up.
class ReadingListWindow : public QWidget {
    Q_OBJECT
public:
    // dialogs answers the question about unsaved rows when the window closes.
    explicit ReadingListWindow(ListKind kind, ListDialogs *dialogs = nullptr);
    ~ReadingListWindow() override;

    ListKind kind() const { return m_kind; }
    // The list's data.
    ReadingList &readingList() const { return *m_data; }
    // The window's own caption: "List", "File List" or "Data List".
    static QString caption(ListKind kind);

    // Form_Load's placement: left edge flush with the panel's right edge, top
    // edges level (frame geometry, so the panel's border counts).
    void placeBeside(const QWidget &panel);

    // The grid operations.
    int rowCount() const;
    int columnCount() const;
    void appendRowText(std::string_view text);
    // A row made from a reading: text is its gridRowText; the reading's exact
    // values stay with the row.
    void appendReadingRow(std::string_view text, const Reading &reading);
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    void setCurrentRow(int row);
    void setCurrentColumn(int column);
    QString cellText(int row, int column) const;
    int firstVisibleRow() const;
    void setFirstVisibleRow(int row);

    // The logging step's part in the grid: append, make the last row current and,
    // once the current row is past 24, scroll one row so the newest stays in view.
    void appendLoggedRow(std::string_view text);
    void appendLoggedReading(std::string_view text, const Reading &reading);

    // The computed columns ΔE00 and ΔE CMC(2:1), shown and hidden by the "Unit" key.
    void setComputedColumnsShown(bool shown);
    bool computedColumnsShown() const;

    // The statistics window, opened by the "Statistics" key (nullptr while closed).
    StatisticsWindow *showStatistics();
    StatisticsWindow *statisticsWindow() const;
    // The meter's tolerances as last read with "Cal", for pass, warn and fail.
    void setTolerances(std::optional<Tolerances> tolerances);
    const std::optional<Tolerances> &tolerances() const { return m_data->tolerances(); }

    // Ctrl+C and the context menu's "Copy": the selected cells, with column 0
    // and the header line, as TAB-separated text on the clipboard.
    void copySelection();
    QString selectionText() const;
    QAction *copyAction() const { return m_copy; }

    // Rows added since the window opened or was last saved (never in FileList,
    // whose rows come from a file).
    bool hasUnsavedRows() const { return m_data->hasUnsavedRows(); }
    void markSaved(int rowCount) { m_data->markSaved(rowCount); }
    // Whether the window may close: asks first while it holds unsaved rows, with
    // Save, Discard and Cancel (a discard is remembered until
    // setDiscardConfirmed(false)). Save runs the save request and closes only
    // once the rows are saved; a save cancelled or failed keeps the window open.
    bool confirmClose();
    // The list's own save (see ListWindows): true once the rows are saved.
    // Without one the question offers no Save.
    void setSaveRequest(std::function<bool()> save) { m_saveRequest = std::move(save); }
    void setDiscardConfirmed(bool confirmed) { m_discardConfirmed = confirmed; }
    // Whether confirmClose() would ask.
    bool closeAsks() const;
    // The question is a modal window, with an event loop of its own: closing
    // in the middle of an exchange with the meter, the owner may take the close
    // over and close the window again later (true), or let it ask now (false).
    void setCloseDeferral(std::function<bool()> deferral) { m_closeDeferral = std::move(deferral); }

    // The file the rows were opened from or last saved to; empty before either.
    QString fileName() const { return m_data->fileName(); }
    void setFileName(const QString &fileName) { m_data->setFileName(fileName); }

    // The caption as file work's progress (see ShowProgress in filetransfer.h):
    // each caption given is shown, and an empty one puts back the caption the
    // window had before the first.
    std::function<void(const QString &caption)> captionProgress();

    const ReadingTable &table() const;
    ReadingTableModel *model() const { return m_model; }
    QTableView *grid() const;
    QAction *toolbarKey(const QString &key) const { return m_keys.value(key); }

    // Column widths in pixels: column 0 (the fixed column) and any other.
    int columnWidth(int column) const;

signals:
    // Toolbar1_ButtonClick: a key was pressed, by key string.
    void keyPressed(const QString &key);
    // The window closes (after any question about unsaved rows was answered yes);
    // it is deleted once none of its handlers is running any more.
    void closing();
    // setTolerances() was called.
    void tolerancesChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildToolbar();
    void buildGrid();
    void syncCurrentCell();
    void afterLoggedRow();

    ListKind m_kind;
    ListDialogs *m_dialogs;
    ReadingList *m_data;
    ReadingTableModel *m_model;
    QToolBar *m_toolbar = nullptr;  // Toolbar1
    ReadingGridView *m_grid = nullptr; // Grid
    QHash<QString, QAction *> m_keys;
    QAction *m_copy = nullptr;
    QPointer<StatisticsWindow> m_statistics;
    int m_currentRow = 0;
    int m_currentColumn = 0;
    bool m_discardConfirmed = false;
    std::function<bool()> m_closeDeferral;
    std::function<bool()> m_saveRequest;
};
