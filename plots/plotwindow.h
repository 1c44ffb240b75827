#pragma once

#include "plotdata.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class ListDialogs;
class PlaneChart;
class PlotView;
class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolBar;
class QTableView;
class ReadingList;
class RunChart;

// The charts of one reading list in a window of their own: the colour plane and
// the run chart, each on a tab. The window follows its list: rows that arrive
// are drawn as they come; the meter's tolerances read with "Cal" judge the
// points. A long list is read in slices of a few milliseconds, so the windows
// stay responsive meanwhile. The chart shown can be saved as PNG or SVG,
// copied, and printed with the list's statistics.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    // The charts of list, whose window (listWindow) shows it in grid: they belong
    // to that window and close with the list; a point clicked selects its row in
    // the grid.
    PlotWindow(ReadingList &list, QWidget &listWindow, QTableView &grid, ListDialogs &dialogs);
    ~PlotWindow() override;

    // Beside the list window: to its right where the screen has room, otherwise
    // below it, and never off the screen.
    void placeBeside(const QWidget &list);

    PlaneChart *planeChart() const { return m_plane; }
    RunChart *runChart() const { return m_run; }
    PlotView *planeView() const { return m_planeView; }
    PlotView *runView() const { return m_runView; }
    QTabWidget *tabs() const { return m_tabs; }
    // The chart on the tab shown.
    PlotView *currentView() const;
    QComboBox *quantityBox() const { return m_quantityBox; }
    QAction *key(const QString &name) const;

    // What the charts show (nothing until the list has been read once), and
    // whether rows are still being read.
    const ListPlotData *data() const { return m_shown.get(); }
    bool gathering() const { return m_gathering.isActive(); }
    QString statusText() const;

    // The run chart's quantity: a numeric column (see plotQuantities()).
    void setQuantity(int column);
    int quantity() const { return m_quantity; }

    // A row as the tooltip shows it: which row, its values, its judgement.
    QString describeRow(int row) const;
    // Selects a row in the list and scrolls to it.
    void selectRow(int row);

    // Runs the dialogs of "Save Image…" and "Print…" when the keys are pressed;
    // by default at once. The program holds them back while an exchange with the
    // meter runs (MeterLine::outsideExchanges).
    void setDialogRunner(std::function<void(std::function<void()>)> runner)
    {
        m_dialogRunner = std::move(runner);
    }

    // The keys: "Save Image…" (PNG or SVG), "Copy" and "Print…", for the chart shown.
    void saveImage();
    void copyImage();
    void print();
    // The printed page's heading: the list's name (and its file's).
    QString listName() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBar *buildKeys();
    void restart();
    void rowsArrived();
    void gatherSlice();
    bool gatherInto(ListPlotData &data, int lastRow, qint64 budgetMs);
    void showStatus();

    // Data rows the charts may show: those the list has made known.
    int listRows() const;

    QPointer<ReadingList> m_list;
    QPointer<QWidget> m_listWindow;
    QPointer<QTableView> m_grid;
    ListDialogs &m_dialogs;
    RunAxis m_axis;
    PlaneChart *m_plane;
    RunChart *m_run;
    PlotView *m_planeView;
    PlotView *m_runView;
    QTabWidget *m_tabs;
    QComboBox *m_quantityBox = nullptr;
    QLabel *m_status;
    QHash<QString, QAction *> m_keys;

    std::unique_ptr<ListPlotData> m_shown; // what the charts draw
    std::unique_ptr<ListPlotData> m_next;  // read afresh: a new quantity, new tolerances
    QTimer m_gathering;
    int m_quantity;
    QString m_imageName;
    std::function<void(std::function<void()>)> m_dialogRunner;
};
