/*
 * Builds and runs the window around one reading list: it fills a toolbar from a table of keys for
 * each kind of list, sets up the grid over the list's model, and turns key presses, logged rows
 * and close requests into calls on the list's data. Rows go into the ReadingList, and the view
 * follows through the model. Callers count the header as row 0 and the fixed field as column 0,
 * while the view starts at the first data cell, so the methods here shift by one between the two.
 * The toolbar has to be built before the grid, whose context menu reuses its actions.
 */
#include "readinglistwindow.h"

#include "csvexport.h"
#include "listdialogs.h"
#include "listpictures.h"
#include "listtexts.h"
#include "readingtablemodel.h"
#include "statisticswindow.h"
#include "twips.h"
#include "windowlife.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolBar>

#include <cmath>
#include <memory>
#include <set>

namespace {

// The grid's usual row height for its 8.25-point font.
constexpr int kRowHeightTwips = 240;

// The fixed top-left cell: column 0's header, drawn like the other headers.
class CornerCell : public QWidget {
public:
    CornerCell(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) {}

protected:
    // Lets the style draw the cell as a header with a single section, so its edges and colours
    // follow the platform as the real headers do.
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = rect();
        option.text = m_text;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        QPainter painter(this);
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }

private:
    QString m_text;
};

// A header whose sections have the sizes set on it, never measured from their
// texts: Qt measures up to 200 sections whenever rows are added, which would
// cost half a millisecond for every logged row.
class FixedHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // The minimum width and height read here are the ones buildGrid() fixes with setFixedWidth()
    // and setFixedHeight(), so the answer depends on those calls and not on the section asked
    // about.
    QSize sectionSizeFromContents(int) const override
    {
        return orientation() == Qt::Vertical ? QSize(minimumWidth(), defaultSectionSize())
                                             : QSize(defaultSectionSize(), minimumHeight());
    }
};

} // namespace

// The grid: the model's headers are the fixed row and column; the corner shows
// column 0's header.
class ReadingGridView : public QTableView {
public:
    ReadingGridView(const QString &cornerText, QWidget *parent)
        : QTableView(parent), m_corner(new CornerCell(cornerText, this))
    {
        // The view takes ownership of both headers. They are replaced here, before buildGrid()
        // sets sizes and modes, because those settings belong to the header object and would go
        // with the old one.
        setHorizontalHeader(new FixedHeader(Qt::Horizontal, this));
        setVerticalHeader(new FixedHeader(Qt::Vertical, this));
        setCornerButtonEnabled(false);
    }

    // Brings the scroll range up to date now rather than at the next event loop
    // pass, so that a row just added can be scrolled to at once.
    void layoutNow() { executeDelayedItemsLayout(); }

protected:
    // The base class settles the header sizes first; the corner then copies them, set in by the
    // frame. With a frame of 1 pixel and headers 50 wide and 16 high, it covers 50 by 16 pixels
    // from (1, 1). Raising it keeps it above the view's other children.
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        const int frame = frameWidth();
        m_corner->setGeometry(frame, frame, verticalHeader()->width(),
                              horizontalHeader()->height());
        m_corner->raise();
    }

private:
    CornerCell *m_corner;
};

namespace {

// One toolbar key. The key string is also the action's object name, its entry in m_keys and the
// argument of keyPressed(); a key that is not visible still gets its action and can be looked up.
struct KeyDesign {
    const char *key;
    const char *toolTip;
    bool visible;
};

// The keys every list has beyond its own: the computed colour differences (on
// DataList's "Unit" key, which had no action), statistics and export. The
// "Plot" key, hidden in FileList and DataList, shows in all three and opens the
// list's charts.
constexpr KeyDesign kUnitKey = {"Unit", "Colour differences \u0394E00 and \u0394E CMC(2:1), "
                                        "computed",
                                true};
constexpr KeyDesign kStatisticsKey = {"Statistics", "Statistics", true};
constexpr KeyDesign kExportKey = {"Export", "Export\u2026 (CSV for spreadsheets)", true};

// The order here is the order on the toolbar. Each list must include "Unit", "Statistics" and
// "Export", because buildToolbar() looks them up and uses the actions without a null check.
std::vector<KeyDesign> keysOf(ListKind kind)
{
    switch (kind) {
    case ListKind::List:
        return {{"Save", "Save", true}, {"Plot", "Plot", true}, kUnitKey, kStatisticsKey,
                kExportKey};
    case ListKind::FileList:
        return {{"Print", "Print", true}, {"Plot", "Graphic Plot", true}, kUnitKey,
                kStatisticsKey, kExportKey};
    case ListKind::DataList:
        return {{"Save", "Save As", true}, {"Plot", "Plot", true}, {"Print", "Print", false},
                kUnitKey, kStatisticsKey, kExportKey};
    }
    return {};
}

const char *objectNameOf(ListKind kind)
{
    switch (kind) {
    case ListKind::FileList:
        return "FileList";
    case ListKind::DataList:
        return "DataList";
    case ListKind::List:
        break;
    }
    return "List";
}

// Passes the length along because a string_view need not end in a zero byte.
QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// A placeholder's width in the window's font, in whole twips, then in pixels.
int placeholderWidth(const QFont &font, std::string_view placeholder)
{
    // With no screen, 96 dpi stands in. At 96 dpi a pixel is 15 twips, so a text 48.25 pixels wide
    // gives 723.75, rounded to 724 twips, before the conversion back to pixels.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    const qreal pixels = QFontMetricsF(font).horizontalAdvance(latin1(placeholder));
    return twipsToPixels(static_cast<int>(std::lround(pixels * 1440.0 / dpi)));
}

} // namespace

// The model is constructed from *m_data, so m_data has to stay declared before m_model: members
// are initialised in the order of their declaration. Both are children of the window and are
// deleted with it.
ReadingListWindow::ReadingListWindow(ListKind kind, ListDialogs *dialogs)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_kind(kind), m_dialogs(dialogs), m_data(new ReadingList(kind, this)),
      m_model(new ReadingTableModel(*m_data, this))
{
    connect(m_data, &ReadingList::tolerancesChanged, this, &ReadingListWindow::tolerancesChanged);
    setObjectName(QString::fromLatin1(objectNameOf(kind)));
    setWindowTitle(caption(kind));
    setWindowIcon(listpictures::windowIcon());
    // Set before the toolbar and grid are built, since the column widths are measured in font().
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    fillBackground(*this, kTeal);
    // The toolbar takes its width from the window, so the size is fixed before buildToolbar()
    // runs.
    setFixedSize(twipsToPixels(5385), twipsToPixels(6855));
    buildToolbar();
    buildGrid();
}

ReadingListWindow::~ReadingListWindow() = default;

QString ReadingListWindow::caption(ListKind kind)
{
    return latin1(listtext::caption(kind));
}

// Creates one action per key and files it in m_keys, from where buildGrid() and toolbarKey() fetch
// it. No layout is involved: the toolbar gets its place by geometry.
void ReadingListWindow::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setGeometry(0, 0, width(), twipsToPixels(420));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setIconSize(QSize(twipsToPixels(330), twipsToPixels(330)));
    for (const KeyDesign &design : keysOf(m_kind)) {
        const QString key = QString::fromLatin1(design.key);
        QAction *action = m_toolbar->addAction(listpictures::keyPicture(key), key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(design.toolTip));
        action->setVisible(design.visible);
        // The lambda holds its own copy of key, as the loop's string is gone by the time the key
        // is pressed. For "Statistics" this connection comes before the one to showStatistics(),
        // so keyPressed() is emitted first; for "Unit" the toggled signal precedes triggered, so
        // the columns have already changed when keyPressed() is emitted.
        connect(action, &QAction::triggered, this, [this, key] { emit keyPressed(key); });
        m_keys.insert(key, action);
    }
    // The list's own keys; "Export" is handled with the other file keys. Their
    // texts show in the grid's context menu.
    QAction *unit = m_keys.value(QStringLiteral("Unit"));
    unit->setText(tr("Colour differences \u0394E00, \u0394E CMC(2:1)"));
    unit->setCheckable(true);
    m_keys.value(QStringLiteral("Export"))->setText(tr("Export\u2026"));
    // Uses toggled rather than triggered, so a setChecked() from code has the same effect as a
    // press.
    connect(unit, &QAction::toggled, this, &ReadingListWindow::setComputedColumnsShown);
    connect(m_keys.value(QStringLiteral("Statistics")), &QAction::triggered, this,
            &ReadingListWindow::showStatistics);
}

// Needs m_keys, m_model and the window's font in place. The model is set before the columns are
// sized, because the header has no sections to resize until then.
void ReadingListWindow::buildGrid()
{
    const auto &headers = gridHeaders(m_kind);
    m_grid = new ReadingGridView(latin1(headers[0]), this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    // Teal is the window's; the grid keeps the usual colours for its headers,
    // lines and the empty area below the rows.
    QPalette usual = m_grid->palette();
    usual.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    m_grid->setPalette(usual);
    // In twips, the top of 480 and the height of 6375 add up to 6855, the window's own height; the
    // width is 30 more than the window's 5385.
    m_grid->setGeometry(twipsRect(0, 480, 5415, 6375));
    m_grid->setModel(m_model);
    m_model->setGridFont(font());
    // The current cell moves under program control only; the logging step scrolls itself.
    m_grid->setAutoScroll(false);
    // Makes the scroll bar count rows instead of pixels. firstVisibleRow() and
    // setFirstVisibleRow() take its value as a row index and would be wrong in pixel mode.
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Rows and cells may be selected for copying and for statistics.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_copy = new QAction(tr("Copy"), this);
    m_copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the grid or a child of it has the focus, as the action is
    // added to the grid alone.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copy, &QAction::triggered, this, &ReadingListWindow::copySelection);
    m_grid->addAction(m_copy);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    m_grid->addAction(separator);
    // These are the toolbar's own actions, not copies, so the tick on "Unit" and its enabled state
    // are the same in both places. The menu shows them in the order added, after "Copy" and the
    // separator.
    for (const char *key : {"Unit", "Statistics", "Export"})
        m_grid->addAction(m_keys.value(QString::fromLatin1(key)));
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // A click on a row's or column's header selects it, as in a spreadsheet.
    m_grid->verticalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);

    const int rowHeight = twipsToPixels(kRowHeightTwips);
    QHeaderView *rows = m_grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Lowers the style's minimum section size before any size is set, so that it cannot stand in
    // the way of the low rows and narrow columns wanted here.
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(rowHeight);
    rows->setDefaultAlignment(Qt::AlignCenter);
    // The vertical header plays the part of column 0, so its width comes from column 0's
    // placeholder. columnWidth(0) reads it back as the minimum width.
    rows->setFixedWidth(placeholderWidth(font(), columnWidthPlaceholder(m_kind, 0)));

    QHeaderView *columns = m_grid->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setMinimumSectionSize(1);
    columns->setFixedHeight(rowHeight);
    columns->setHighlightSections(false);
    // Grid columns 1 to 27 are the header's sections 0 to 26. The computed columns are sized in
    // setComputedColumnsShown(), once they exist.
    for (int column = 1; column < kGridColumns; ++column)
        columns->resizeSection(column - 1,
                               placeholderWidth(font(), columnWidthPlaceholder(m_kind, column)));
}

void ReadingListWindow::placeBeside(const QWidget &panel)
{
    const QRect frame = panel.frameGeometry();
    // Uses x plus width because QRect::right() is one pixel less: a frame at x 100 that is 300
    // wide puts this window at 400, while right() would give 399.
    move(frame.x() + frame.width(), frame.y());
}

int ReadingListWindow::rowCount() const
{
    return m_data->rowCount();
}

int ReadingListWindow::columnCount() const
{
    return m_data->table().columnCount();
}

void ReadingListWindow::appendRowText(std::string_view text)
{
    m_data->appendRowText(text);
}

void ReadingListWindow::appendReadingRow(std::string_view text, const Reading &reading)
{
    m_data->appendReadingRow(text, reading);
}

// Out-of-range rows go to the nearest end: with 30 rows, 99 becomes 29 and -5 becomes 0. The clamp
// needs at least one row, which the header row provides.
void ReadingListWindow::setCurrentRow(int row)
{
    m_currentRow = std::clamp(row, 0, rowCount() - 1);
    syncCurrentCell();
}

void ReadingListWindow::setCurrentColumn(int column)
{
    m_currentColumn = std::clamp(column, 0, columnCount() - 1);
    syncCurrentCell();
}

// Carries the program's position over to the view. It goes one way only: a click in the grid moves
// the view's current cell but leaves m_currentRow and m_currentColumn as they are.
void ReadingListWindow::syncCurrentCell()
{
    // Only cells outside the fixed row and column are the view's to mark.
    if (m_currentRow < 1 || m_currentColumn < 1)
        return;
    // NoUpdate moves the current cell without touching the selection, so cells the user has picked
    // stay picked while rows are being logged.
    m_grid->selectionModel()->setCurrentIndex(
        m_model->index(m_currentRow - 1, m_currentColumn - 1), QItemSelectionModel::NoUpdate);
}

QString ReadingListWindow::cellText(int row, int column) const
{
    return latin1(m_data->table().cell(row, column));
}

// The bar stands at 0 when data row 1 is on top, since the header row does not scroll.
int ReadingListWindow::firstVisibleRow() const
{
    return m_grid->verticalScrollBar()->value() + 1;
}

void ReadingListWindow::setFirstVisibleRow(int row)
{
    // The scroll bar limits setValue() to its present range, so without this a row just added
    // would not count yet and the grid would stop one row short.
    m_grid->layoutNow();
    m_grid->verticalScrollBar()->setValue(row - 1);
}

void ReadingListWindow::appendLoggedRow(std::string_view text)
{
    appendRowText(text);
    afterLoggedRow();
}

void ReadingListWindow::appendLoggedReading(std::string_view text, const Reading &reading)
{
    appendReadingRow(text, reading);
    afterLoggedRow();
}

// With 25 rows the current row is 24 and nothing scrolls; the 26th row makes it 25 and the top row
// goes from 1 to 2. The step is relative, so a user who has scrolled elsewhere moves on one row
// from there.
void ReadingListWindow::afterLoggedRow()
{
    setCurrentRow(rowCount() - 1);
    if (currentRow() > 24)
        setFirstVisibleRow(firstVisibleRow() + 1);
}

// Called by the "Unit" key and directly from code. The model changes first, because the two
// sections can be resized only once they exist.
void ReadingListWindow::setComputedColumnsShown(bool shown)
{
    m_model->setComputedColumnsShown(shown);
    if (shown) {
        // As wide as the value columns.
        const int width = placeholderWidth(font(), columnWidthPlaceholder(m_kind, 1));
        for (int column : {0, 1})
            m_grid->horizontalHeader()->resizeSection(
                ReadingTableModel::kFirstComputedColumn + column, width);
    }
    // Brings the key in line after a call from code. setChecked() emits toggled, which runs this
    // method once more; by then the key matches and the exchange ends.
    if (QAction *unit = m_keys.value(QStringLiteral("Unit")); unit->isChecked() != shown)
        unit->setChecked(shown);
}

bool ReadingListWindow::computedColumnsShown() const
{
    return m_model->computedColumnsShown();
}

// Keeps one statistics window per list. The QPointer turns null when that window is deleted, so
// the next call makes a new one; an open one is only brought to the front and is not placed again.
StatisticsWindow *ReadingListWindow::showStatistics()
{
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(*m_data, *m_grid->selectionModel(), *this);
        m_statistics->placeBeside(*this);
    }
    m_statistics->show();
    m_statistics->raise();
    return m_statistics;
}

StatisticsWindow *ReadingListWindow::statisticsWindow() const
{
    return m_statistics;
}

void ReadingListWindow::setTolerances(std::optional<Tolerances> tolerances)
{
    m_data->setTolerances(tolerances);
}

std::function<void(const QString &caption)> ReadingListWindow::captionProgress()
{
    QPointer<ReadingListWindow> self(this);
    // Shared, because a std::function may be copied and each copy has to see the same remembered
    // caption.
    auto before = std::make_shared<std::optional<QString>>();
    return [self, before](const QString &caption) {
        // File work may outlast the window; the QPointer is null by then and the call does
        // nothing.
        if (!self)
            return;
        if (caption.isEmpty()) {
            if (*before)
                self->setWindowTitle(**before);
            before->reset();
            return;
        }
        // Only the first caption of a run saves the title. From "List", the calls "10 %", "20 %"
        // and "" show both steps and then put "List" back; the reset makes the function ready for
        // another run.
        if (!*before)
            *before = self->windowTitle();
        self->setWindowTitle(caption);
    };
}

// Sets give each row and column once and in ascending order, even where ranges overlap. The result
// is the full crossing of both: with cells (2, 3) and (5, 7) selected, rows 2 and 5 each appear
// with columns 0, 3 and 7.
QString ReadingListWindow::selectionText() const
{
    std::set<int> rows, columns{0};
    for (const QItemSelectionRange &range : m_grid->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(row + 1);
        for (int column = range.left(); column <= range.right(); ++column)
            columns.insert(ReadingTableModel::exportColumnOf(column));
    }
    // Only the rows tell whether anything is selected, since the columns start out with 0 in them.
    if (rows.empty())
        return {};
    // The numbers as the user's spreadsheet reads them: with the locale's decimal point.
    const QString point = QLocale().decimalPoint();
    const ExportCells cells(table(), m_model->readings(),
                            point.size() == 1 ? point.at(0).toLatin1() : '.');
    const std::vector<int> rowList(rows.begin(), rows.end());
    const std::vector<int> columnList(columns.begin(), columns.end());
    return QString::fromStdString(tabSeparatedText(cells, rowList, columnList));
}

void ReadingListWindow::copySelection()
{
    const QString text = selectionText();
    // With nothing selected, the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

const ReadingTable &ReadingListWindow::table() const
{
    return m_data->table();
}

QTableView *ReadingListWindow::grid() const
{
    return m_grid;
}

int ReadingListWindow::columnWidth(int column) const
{
    if (column == 0)
        return m_grid->verticalHeader()->minimumWidth();
    return m_grid->horizontalHeader()->sectionSize(column - 1);
}

// A window without dialogs closes without a question, whatever it holds.
bool ReadingListWindow::closeAsks() const
{
    return hasUnsavedRows() && !m_discardConfirmed && m_dialogs;
}

bool ReadingListWindow::confirmClose()
{
    if (!closeAsks())
        return true;
    // "1 reading", "3 readings": with no translation loaded, a %n would leave
    // "reading(s)".
    const int unsaved = m_data->unsavedRows();
    const bool one = unsaved == 1;
    const QString held =
        one ? tr("The %1 window holds 1 reading that has not been saved.").arg(caption(m_kind))
            : tr("The %1 window holds %2 readings that have not been saved.")
                  .arg(caption(m_kind), QString::number(unsaved));
    // With no save to offer, the question is a plain yes or no, and the answer is stored so that a
    // second close does not ask again.
    if (!m_saveRequest) {
        m_discardConfirmed = m_dialogs->confirmDiscard(
            this, held + QLatin1Char('\n') +
                      (one ? tr("Close it and discard it?") : tr("Close it and discard them?")));
        return m_discardConfirmed;
    }
    const QString question = held + QLatin1Char('\n') +
                             (one ? tr("Save it before the window closes?")
                                  : tr("Save them before the window closes?"));
    switch (m_dialogs->askAboutUnsaved(this, question)) {
    case ListDialogs::UnsavedAnswer::Save:
        // The list's own save, with its dialog; the window stays open unless
        // every row is saved.
        return m_saveRequest() && !hasUnsavedRows();
    case ListDialogs::UnsavedAnswer::Discard:
        m_discardConfirmed = true;
        return true;
    case ListDialogs::UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// A close the owner takes over is ignored here and comes through this method again later. The
// deferral is consulted only when a question would be asked.
void ReadingListWindow::closeEvent(QCloseEvent *event)
{
    if (closeAsks() && m_closeDeferral && m_closeDeferral()) {
        event->ignore();
        return;
    }
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Emitted before the data is closed, so handlers still find the list as it was; retiring the
    // window comes last.
    emit closing();
    m_data->close();
    retireWindow(this);
}
