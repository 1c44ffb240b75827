/*
 * Shows count, mean, spread and extremes for each numeric column of a reading list, over the
 * selected rows or else all of them, with pass, warn and fail counts. The work is cut into slices
 * so that the window stays responsive: restart() only sets a flag and starts a timer, and
 * sumSlice() then chooses the rows and adds them to m_summed. m_range and m_next keep the place in
 * m_ranges between slices. Earlier figures stay on screen until a sum is complete. Appended rows
 * extend a sum over all rows, while a new selection or new tolerances begin it again.
 */
#include "statisticswindow.h"

#include "listtexts.h"
#include "readinglist.h"
#include "windowplace.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One slice of summing, well inside the 50 ms the windows may wait.
constexpr qint64 kSliceMs = 8;

// The order must match the list that showFigures() builds, as both are matched by position.
const char *const kFigures[] = {"n", "Mean", "SD", "Min", "Max", "Range"};

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString columnName(const ReadingList &list, int column)
{
    // Computed columns have no title cell in the table, so their names come from elsewhere.
    if (column >= numericcolumn::kDe2000)
        return latin1(computedColumnName(column));
    return latin1(list.table().cell(0, column));
}

QString figure(const std::optional<double> &x, bool angle)
{
    // A figure that does not exist gives a blank cell, not a zero.
    if (!x)
        return {};
    return QString::fromStdString(angle ? angleFigureText(*x) : figureText(*x));
}

} // namespace

StatisticsWindow::StatisticsWindow(ReadingList &list, QItemSelectionModel &selection,
                                   QWidget &owner)
    : QWidget(&owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_list(&list), m_selection(&selection), m_tolerances(list.tolerances())
{
    setObjectName(QStringLiteral("Statistics"));
    setWindowTitle(tr("Statistics - %1").arg(latin1(listtext::caption(list.kind()))));
    setFont(owner.font());

    m_scope = new QLabel(this);
    m_scope->setObjectName(QStringLiteral("Scope"));
    m_table = new QTableWidget(numericcolumn::kCount, int(std::size(kFigures)), this);
    m_table->setObjectName(QStringLiteral("Figures"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_table->setWordWrap(false);
    QStringList figures;
    for (const char *figure : kFigures)
        figures << tr(figure);
    m_table->setHorizontalHeaderLabels(figures);
    QStringList names;
    // Numeric columns count from 1, so table row 0 shows column 1; showFigures() uses the same
    // shift.
    for (int column = 1; column <= numericcolumn::kCount; ++column)
        names << columnName(list, column);
    m_table->setVerticalHeaderLabels(names);
    const int rowHeight = fontMetrics().height() + 4;
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int figureWidth = fontMetrics().horizontalAdvance(QStringLiteral("-8388.6070")) + 12;
    m_table->horizontalHeader()->setDefaultSectionSize(figureWidth);
    // The count needs less room than the other figures, so its column is sized for six digits.
    m_table->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 12);
    m_judgement = new QLabel(this);
    m_judgement->setObjectName(QStringLiteral("Judgement"));
    m_judgement->setWordWrap(true);
    m_angleNote = new QLabel(
        QString::fromUtf8(angleFiguresNote().data(), qsizetype(angleFiguresNote().size())), this);
    m_angleNote->setObjectName(QStringLiteral("AngleNote"));
    m_angleNote->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scope);
    layout->addWidget(m_table);
    layout->addWidget(m_angleNote);
    layout->addWidget(m_judgement);
    // Wide and tall enough for every figure and column without scrolling.
    const int tableWidth = m_table->verticalHeader()->sizeHint().width() +
                           m_table->columnWidth(0) + 5 * figureWidth +
                           2 * m_table->frameWidth() + 2;
    const int tableHeight = m_table->horizontalHeader()->sizeHint().height() +
                            numericcolumn::kCount * rowHeight + 2 * m_table->frameWidth() + 2;
    // The fixed size fits only because the section sizes above are fixed too. The 5 in tableWidth
    // stands for the figures after the count, so another entry in kFigures must be added there as
    // well, or it is cut off with the scroll bars off.
    m_table->setFixedSize(tableWidth, tableHeight);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_judgement->setFixedWidth(tableWidth);
    m_angleNote->setFixedWidth(tableWidth);
    // The window follows its contents, growing when the judgement wraps onto more lines, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A zero interval fires once per pass of the event loop, so input and painting get their turn
    // between slices.
    m_summing.setInterval(0);
    connect(&m_summing, &QTimer::timeout, this, &StatisticsWindow::sumSlice);
    connect(&list, &ReadingList::rowsAppended, this, &StatisticsWindow::rowsArrived);
    connect(&list, &ReadingList::tolerancesChanged, this,
            [this] { setTolerances(m_list->tolerances()); });
    connect(&selection, &QItemSelectionModel::selectionChanged, this, &StatisticsWindow::restart);
    // Fills the table with empty figures until the first sum is done.
    showFigures(ListStatistics());
    restart();
}

void StatisticsWindow::placeBeside(const QWidget &list)
{
    ::placeBeside(*this, list);
}

void StatisticsWindow::setTolerances(std::optional<Tolerances> tolerances)
{
    m_tolerances = tolerances;
    // ListStatistics takes the tolerances when it is made, so the rows must be summed again.
    restart();
}

void StatisticsWindow::restart()
{
    // Several changes before the next timer tick cost one restart, since the flag is merely set
    // again. A sum in progress is dropped at that tick.
    m_restartPending = true;
    m_summing.start();
}

// Returns grid row ranges, both ends included, sorted and without overlap, so that no row is
// summed twice.
StatisticsWindow::RowRanges StatisticsWindow::selectedRows() const
{
    RowRanges ranges;
    if (!m_list || !m_selection)
        return ranges;
    for (const QItemSelectionRange &range : m_selection->selection())
        ranges.emplace_back(range.top() + 1, range.bottom() + 1);
    // Ranges of cells in different columns may share rows: merge them.
    std::sort(ranges.begin(), ranges.end());
    // Ranges 1-5 and 4-10 become 1-10. The + 1 also joins neighbours, so 1-5 and 6-8 become 1-8.
    RowRanges merged;
    for (const auto &range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

void StatisticsWindow::rowsArrived()
{
    // A pending restart will read the new row count itself, and a sum over selected rows is not
    // affected by appended ones.
    if (m_restartPending || m_selectionScope || !m_list)
        return;
    // Summing all rows: the new ones join the sum where it stands.
    const int last = m_list->rowCount() - 1;
    if (m_ranges.empty()) {
        m_ranges.emplace_back(1, last);
        m_range = 0;
        m_next = 1;
    } else {
        const int oldLast = m_ranges.back().second;
        m_ranges.back().second = last;
        // The earlier sum had finished, so it resumes after its old end: with rows 1-10 summed and
        // 12 now there, m_range returns to 0 and m_next becomes 11. If summing is still under way,
        // the longer range is enough.
        if (m_range >= m_ranges.size()) {
            m_range = m_ranges.size() - 1;
            m_next = oldLast + 1;
        }
    }
    // The timer stops when a sum finishes, so it has to be started again.
    m_summing.start();
}

void StatisticsWindow::sumSlice()
{
    if (!m_list) {
        // Without a list there is nothing left to do, and a timer of zero interval would keep
        // firing.
        m_summing.stop();
        return;
    }
    const ReadingList &list = *m_list;
    if (m_restartPending) {
        m_restartPending = false;
        m_ranges = selectedRows();
        long long selected = 0;
        // Both ends count: ranges 1-10 and 12-12 make 11 rows.
        for (const auto &[first, last] : m_ranges)
            selected += last - first + 1;
        // One selected row (or none) is the current cell, not a choice of rows.
        m_selectionScope = selected > 1;
        if (!m_selectionScope) {
            m_ranges.clear();
            // Row 0 holds the titles, so there is data only from a row count of 2.
            if (m_list->rowCount() > 1)
                m_ranges.emplace_back(1, m_list->rowCount() - 1);
        }
        m_summed = ListStatistics(m_tolerances);
        m_range = 0;
        m_next = m_ranges.empty() ? 0 : m_ranges.front().first;
    }

    QElapsedTimer slice;
    slice.start();
    while (m_range < m_ranges.size()) {
        // The clock is read every 256 rows; a row takes about a microsecond.
        for (int n = 0; n < 256 && m_next <= m_ranges[m_range].second; ++n, ++m_next)
            m_summed.addRow(list.table(), list.readings(), m_next);
        // The inner loop ends after 256 rows or at the range's end, and only the latter moves on.
        // Range 1-300 takes two passes, to 256 and to 300, then m_next is 301. If time runs out
        // just there, the next tick finds no range left and goes straight to showing the result.
        if (m_next > m_ranges[m_range].second && ++m_range < m_ranges.size())
            m_next = m_ranges[m_range].first;
        if (slice.elapsed() >= kSliceMs)
            return; // the timer brings the next slice after pending events
    }
    m_summing.stop();
    // m_summed is kept as it is, because rowsArrived() may have more rows added to it.
    m_shown = m_summed;
    showFigures(m_shown);
}

QString StatisticsWindow::scopeText() const
{
    return m_scope->text();
}

QString StatisticsWindow::judgementText() const
{
    return m_judgement->text();
}

void StatisticsWindow::showFigures(const ListStatistics &stats)
{
    const QString rows = QString::number(stats.rows());
    m_scope->setText(m_selectionScope ? tr("The %1 selected rows").arg(rows)
                                      : tr("All %1 rows").arg(rows));
    for (int column = 1; column <= numericcolumn::kCount; ++column) {
        const ColumnFigures f = stats.figures(column);
        // A column without values gets its count alone.
        QStringList figures{QString::number(f.count)};
        if (f.count > 0) {
            // An angle's mean is undefined where the angles cancel out: said so,
            // rather than left blank like a figure of too few values.
            figures << (f.angle && !f.mean ? tr("undefined") : figure(f.mean, f.angle))
                    << (f.angle && !f.mean ? tr("undefined") : figure(f.sd, false))
                    << figure(f.min, f.angle) << figure(f.max, f.angle) << figure(f.range, false);
        }
        for (int figure = 0; figure < int(std::size(kFigures)); ++figure) {
            QTableWidgetItem *item = m_table->item(column - 1, figure);
            // Cells are created on the first call and reused afterwards.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_table->setItem(column - 1, figure, item);
            }
            // value() gives an empty string past the list's end, which blanks figures left from an
            // earlier sum.
            item->setText(figures.value(figure));
        }
    }
    const auto counts = stats.judgements();
    // Without tolerances there are no counts at all, which is told apart from counts of zero.
    if (!counts) {
        m_judgement->setText(tr("Pass, warn and fail: not known until the meter's tolerances "
                                "are read with \"Cal\"."));
        return;
    }
    QString text = tr("Against the meter's tolerances: %1 pass, %2 warn, %3 fail")
                       .arg(counts->pass)
                       .arg(counts->warn)
                       .arg(counts->fail);
    if (counts->notJudged > 0)
        text += tr("; %1 without differences").arg(counts->notJudged);
    // The full stop comes last because the part about rows without differences is optional, as in
    // "8 pass, 1 warn, 0 fail; 2 without differences."
    m_judgement->setText(text + QLatin1Char('.'));
}
