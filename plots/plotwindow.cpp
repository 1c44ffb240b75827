/*
 * Reads a list's rows into plot data and lets two charts draw it, with keys to save, copy and
 * print the chart shown. restart() begins a fresh read into m_next, gatherSlice() fills it from a
 * timer, and once complete it replaces m_shown, whose pointer both charts hold. After that
 * rowsArrived() adds new rows straight to m_shown, or starts the timer again when many come at
 * once. The list may go away before the window does, hence the checks of m_list. Dialogs let
 * events run, so after one the window itself has to be checked.
 */
#include "plotwindow.h"

#include "chartoutput.h"
#include "listdialogs.h"
#include "listtexts.h"
#include "planechart.h"
#include "plotquantity.h"
#include "plotview.h"
#include "printerfile.h"
#include "readinglist.h"
#include "rowdescription.h"
#include "runchart.h"
#include "safefilewriter.h"
#include "twips.h"
#include "windowlife.h"
#include "windowplace.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One slice of reading rows, well inside the 50 ms the windows may wait.
constexpr qint64 kSliceMs = 8;
// Up to so many rows that arrive at once are drawn at once; more are read in
// slices like a list being opened.
constexpr int kRowsAtOnce = 256;

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString rowsText(int rows)
{
    return rows == 1 ? PlotWindow::tr("1 row") : PlotWindow::tr("%1 rows").arg(rows);
}

} // namespace

// m_axis is declared ahead of m_run and so is set when the RunChart takes it. A list of kind List
// is plotted over time, the others by row order. The charts are made without a parent and handed
// to their views, which own them from then on.
PlotWindow::PlotWindow(ReadingList &list, QWidget &listWindow, QTableView &grid,
                       ListDialogs &dialogs)
    : QWidget(&listWindow, Qt::Window), m_list(&list), m_listWindow(&listWindow), m_grid(&grid),
      m_dialogs(dialogs), m_axis(list.kind() == ListKind::List ? RunAxis::Time : RunAxis::RowOrder),
      m_plane(new PlaneChart), m_run(new RunChart(m_axis)), m_quantity(value::L)
{
    setObjectName(QStringLiteral("Plot"));
    setWindowTitle(tr("Plot - %1").arg(latin1(listtext::caption(list.kind()))));
    fillBackground(*this, kTeal);

    m_planeView = new PlotView(m_plane, this);
    m_planeView->setObjectName(QStringLiteral("Plane"));
    m_runView = new PlotView(m_run, this);
    m_runView->setObjectName(QStringLiteral("Run"));
    for (PlotView *view : {m_planeView, m_runView}) {
        view->setDescription([this](int row) { return describeRow(row); });
        connect(view, &PlotView::rowClicked, this, &PlotWindow::selectRow);
    }
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Charts"));
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_planeView, tr("a*, b* plane"));
    m_tabs->addTab(m_runView, tr("Run chart"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    QPalette white = m_status->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_status->setPalette(white);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(buildKeys());
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_status);
    resize(640, 580);

    // With an interval of zero the timer fires each time the event loop has dealt with its waiting
    // events, so slices take turns with input and painting.
    m_gathering.setInterval(0);
    connect(&m_gathering, &QTimer::timeout, this, &PlotWindow::gatherSlice);
    connect(&list, &ReadingList::rowsAppended, this, &PlotWindow::rowsArrived);
    connect(&list, &ReadingList::tolerancesChanged, this, &PlotWindow::restart);
    // The list closes: so does this window, at once.
    connect(&list, &ReadingList::closing, this, [this] { retireWindow(this); });
    // Last, because it starts the timer and writes the status line, both set up above.
    restart();
}

PlotWindow::~PlotWindow()
{
    // The charts go with the child widgets, after the data: they let go of it first.
    m_plane->setData(nullptr);
    m_run->setData(nullptr);
}

QToolBar *PlotWindow::buildKeys()
{
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Keys"));
    toolbar->setMovable(false);
    // The keys on the usual light background, not on the teal.
    toolbar->setAutoFillBackground(true);
    toolbar->setPalette(QGuiApplication::palette());
    auto add = [&](const QString &name, const QString &text, const QString &toolTip,
                   void (PlotWindow::*slot)()) {
        QAction *action = toolbar->addAction(text);
        action->setObjectName(name);
        action->setToolTip(toolTip);
        // Copying opens no dialog and so runs at once, even with a runner set.
        const bool dialog = slot != &PlotWindow::copyImage;
        connect(action, &QAction::triggered, this, [this, slot, dialog] {
            if (!dialog || !m_dialogRunner) {
                (this->*slot)();
                return;
            }
            // The runner may call back much later, so the window is held by a guarded pointer and
            // the key does nothing once it has gone or been retired.
            m_dialogRunner([alive = QPointer<PlotWindow>(this), slot] {
                if (alive && !isRetired(alive))
                    (alive->*slot)();
            });
        });
        m_keys.insert(name, action);
    };
    add(QStringLiteral("SaveImage"), tr("Save Image\u2026"),
        tr("Save the chart shown as a PNG picture or an SVG drawing"), &PlotWindow::saveImage);
    add(QStringLiteral("Copy"), tr("Copy"), tr("Copy the chart shown as a picture"),
        &PlotWindow::copyImage);
    add(QStringLiteral("Print"), tr("Print\u2026"),
        tr("Print the chart shown with the list's statistics"), &PlotWindow::print);
    toolbar->addSeparator();
    auto *label = new QLabel(tr("Run chart of "), toolbar);
    toolbar->addWidget(label);
    m_quantityBox = new QComboBox(toolbar);
    m_quantityBox->setObjectName(QStringLiteral("Quantity"));
    for (const PlotQuantity &q : plotQuantities())
        m_quantityBox->addItem(utf8(q.name), q.column);
    m_quantityBox->setMaxVisibleItems(int(plotQuantities().size()));
    toolbar->addWidget(m_quantityBox);
    // activated comes from the user's choice alone: the setCurrentIndex() call in setQuantity()
    // does not lead back here or switch the tab.
    connect(m_quantityBox, &QComboBox::activated, this, [this](int index) {
        setQuantity(m_quantityBox->itemData(index).toInt());
        m_tabs->setCurrentWidget(m_runView);
    });
    return toolbar;
}

QAction *PlotWindow::key(const QString &name) const
{
    return m_keys.value(name);
}

PlotView *PlotWindow::currentView() const
{
    return m_tabs->currentWidget() == m_runView ? m_runView : m_planeView;
}

void PlotWindow::placeBeside(const QWidget &list)
{
    ::placeBeside(*this, list);
}

void PlotWindow::setQuantity(int column)
{
    if (column == m_quantity)
        return;
    m_quantity = column;
    // A column missing from the box is plotted all the same; the box then keeps its old entry.
    const int index = m_quantityBox->findData(column);
    if (index >= 0)
        m_quantityBox->setCurrentIndex(index);
    restart();
}

void PlotWindow::restart()
{
    if (!m_list)
        return;
    // The charts go on drawing m_shown until this read is complete. A restart during a read drops
    // the half-filled data and begins again, so the rows of one data set share one quantity and
    // one set of tolerances.
    m_next = std::make_unique<ListPlotData>(m_quantity, m_list->tolerances(), m_axis);
    m_gathering.start();
    showStatus();
}

void PlotWindow::rowsArrived()
{
    // A running read needs no help: gatherSlice() asks for the row count afresh in each slice and
    // so picks up these rows too.
    if (!m_list || m_gathering.isActive() || !m_shown)
        return;
    const int lastRow = listRows();
    // With 700 rows drawn and 1000 known, 300 are due, more than the limit of 256. m_next is empty
    // here, so the slices add to m_shown.
    if (lastRow - m_shown->lastRow() > kRowsAtOnce) {
        m_gathering.start();
        return;
    }
    // A live row: drawn at once.
    gatherInto(*m_shown, lastRow, -1);
    m_plane->pointsAdded();
    m_run->pointsAdded();
    showStatus();
}

// Carries on after the last row that data holds, and returns whether lastRow was reached. A
// negative budget means no time limit, as for live rows.
bool PlotWindow::gatherInto(ListPlotData &data, int lastRow, qint64 budgetMs)
{
    const ReadingList &model = *m_list;
    QElapsedTimer slice;
    slice.start();
    for (int row = data.lastRow() + 1; row <= lastRow;) {
        // The clock is read every 256 rows; a row takes about a microsecond.
        for (int n = 0; n < 256 && row <= lastRow; ++n, ++row) {
            const Reading *reading = model.readings().find(row);
            data.addRow(row, rowNumbers(model.table(), model.readings(), row),
                        reading ? reading->takenAt : std::nullopt, model.table().cell(row, 0));
        }
        // The clock is checked after a block, so even a spent budget gets up to 256 rows further.
        // Ending exactly on lastRow counts as done.
        if (budgetMs >= 0 && slice.elapsed() >= budgetMs && row <= lastRow)
            return false;
    }
    return true;
}

void PlotWindow::gatherSlice()
{
    if (!m_list) {
        m_gathering.stop();
        return;
    }
    const int lastRow = listRows();
    // m_next takes the rows while a fresh read runs; otherwise the slices extend the data already
    // drawn.
    ListPlotData &into = m_next ? *m_next : *m_shown;
    const bool done = gatherInto(into, lastRow, kSliceMs);
    if (m_next) {
        if (!done) {
            showStatus();
            return;
        }
        // The move frees the data drawn so far, so both charts get the new pointer before the
        // event loop can paint again. It also leaves m_next empty, which sends later slices to
        // m_shown.
        m_shown = std::move(m_next);
        m_plane->setData(m_shown.get());
        m_run->setData(m_shown.get());
    } else {
        // Catching up with many new rows: the charts follow slice by slice.
        m_plane->pointsAdded();
        m_run->pointsAdded();
        if (!done) {
            showStatus();
            return;
        }
    }
    // Stopped before the status is written, since showStatus() gives a percentage while the timer
    // is active.
    m_gathering.stop();
    showStatus();
}

QString PlotWindow::statusText() const
{
    return m_status->text();
}

void PlotWindow::showStatus()
{
    if (!m_list)
        return;
    const int rows = listRows();
    const ListPlotData *reading = m_next ? m_next.get() : m_shown.get();
    if (m_gathering.isActive() && reading && rows > 0) {
        // 300 of 1200 rows show as 25 %; the test of rows above prevents a division by zero.
        m_status->setText(tr("Reading the rows\u2026 %1 %").arg(reading->lastRow() * 100 / rows));
        return;
    }
    if (!m_shown)
        return;
    const QString name = utf8(quantityName(m_shown->quantity()));
    QString text = tr("%1: %2 in the plane, %3 with %4")
                       .arg(rowsText(m_shown->rowsAdded()))
                       .arg(m_shown->plane().size())
                       .arg(m_shown->run().size())
                       .arg(name);
    if (m_shown->targets().size() > 1)
        text += tr("; %1 targets").arg(m_shown->targets().size());
    m_status->setText(text);
}

int PlotWindow::listRows() const
{
    // Data rows count from 1, and row 0 is not one of them: 101 published rows make 100. The
    // result is also the number of the last data row.
    return m_list ? m_list->publishedRows() - 1 : 0;
}

QString PlotWindow::describeRow(int row) const
{
    if (!m_list)
        return {};
    const ReadingList &model = *m_list;
    QStringList lines;
    // The leading :: reaches the free function, which the member of the same name hides.
    for (const std::string &line : ::describeRow(model.table(), model.readings(), m_list->kind(),
                                                 row, m_quantity, m_list->tolerances()))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

void PlotWindow::selectRow(int row)
{
    if (!m_list || !m_grid || row < 1 || row > listRows())
        return;
    QTableView *grid = m_grid;
    const QAbstractItemModel *model = grid->model();
    const QModelIndex first = model->index(row - 1, 0);
    const QModelIndex last = model->index(row - 1, model->columnCount() - 1);
    grid->selectionModel()->select(QItemSelection(first, last),
                                   QItemSelectionModel::ClearAndSelect);
    // Moves the current cell to the row; NoUpdate leaves the selection just made as it is.
    grid->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    grid->scrollTo(first, QAbstractItemView::PositionAtCenter);
}

QString PlotWindow::listName() const
{
    if (!m_list)
        return {};
    // An opened file's list is captioned with the file's name; the others' captions
    // name nothing more, or hold a progress text ("100.0% Completed" after a download).
    const QString caption = latin1(listtext::caption(m_list->kind()));
    const QString title = m_listWindow ? m_listWindow->windowTitle() : caption;
    if (m_list->kind() != ListKind::FileList || title == caption)
        return caption;
    return caption + QStringLiteral(": ") + title;
}

void PlotWindow::saveImage()
{
    // Dialogs process events: the list, and with it this window, may close meanwhile.
    HandlerScope running(this), listRunning(m_listWindow);
    QPointer<PlotWindow> alive(this);
    const std::optional<QString> name = m_dialogs.chooseImageFile(this, m_imageName);
    // The order matters: alive is tested before the window is used, and no member is touched after
    // a failed test.
    if (!name || !alive || isRetired(this))
        return;
    m_imageName = *name;
    m_run->fitTimeAxis();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool inPlace = false;
    const QString problem = writeChartImage(*currentView(), *name, &inPlace);
    // Restored first, so that the problem dialog does not show the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!problem.isEmpty())
        m_dialogs.showProblem(this, tr("The chart could not be saved as\n%1\n\n%2\n\n%3")
                                        .arg(*name, problem,
                                             SafeFileWriter::earlierFileText(inPlace)));
}

void PlotWindow::copyImage()
{
    // A picture of the run chart ends at its last point, not in the room kept
    // for rows to come.
    m_run->fitTimeAxis();
    QGuiApplication::clipboard()->setImage(chartImage(*currentView()));
}

void PlotWindow::print()
{
    HandlerScope running(this), listRunning(m_listWindow);
    QPointer<PlotWindow> alive(this);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    // m_shown is tested last: it is a member, and the window may have gone while the dialog was
    // open.
    if (!m_dialogs.setUpPrinter(this, printer) || !alive || isRetired(this) || !m_shown)
        return;
    ChartPageTexts texts;
    texts.title = listName();
    const bool plane = currentView() == m_planeView;
    const QString what = plane ? tr("Colour plane a*, b*")
                               : tr("Run chart of %1").arg(utf8(quantityName(m_shown->quantity())));
    texts.subtitle =
        tr("%1, %2; printed %3")
            .arg(what, rowsText(m_shown->rowsAdded()),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    const ListStatistics &stats = m_shown->statistics();
    texts.statistics = statisticsRows(stats);
    texts.note = utf8(angleFiguresNote());
    texts.judgement = QString::fromStdString(judgementLine(stats));
    // Printed into a file: as every user's file is written.
    PrinterFile file(printer);
    if (!file.problem().isEmpty()) {
        m_dialogs.showProblem(this, tr("The chart was not printed: %1").arg(file.problem()));
        return;
    }
    m_run->fitTimeAxis();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed = printChartPage(printer, *currentView()->readingChart(), texts);
    QGuiApplication::restoreOverrideCursor();
    // A failure that is not the file's is put down to the printer. commit() runs only after the
    // page was printed, so a failed print leaves the file uncommitted; in the remaining cases the
    // file's own problem is reported.
    if (!printed && !file.fileFailed())
        m_dialogs.showProblem(this,
                              tr("The chart was not printed: the printer reported an error."));
    else if (!printed || !file.commit())
        m_dialogs.showProblem(this, tr("The chart was not printed: %1").arg(file.problem()));
}

void PlotWindow::closeEvent(QCloseEvent *event)
{
    // Closing by hand ends in the same retireWindow() call as the list's closing signal.
    event->accept();
    retireWindow(this);
}
