#pragma once

#include "readingtable.h"
#include "rowreadings.h"
#include "statistics.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <string_view>

struct Reading;

// One reading list's data, apart from any window that shows it: its rows (the
// grid's table, row 0 the headers) and the readings behind them, its kind, how
// many rows are saved, the tolerances its rows are judged by and the file it was
// opened from or last saved to. Statistics, charts, the memory download and the
// file work take this; the list window and its table model observe it.
class ReadingList : public QObject {
    Q_OBJECT
public:
    explicit ReadingList(ListKind kind, QObject *parent = nullptr);

    ListKind kind() const { return m_kind; }
    const ReadingTable &table() const { return m_table; }
    const RowReadings &readings() const { return m_readings; }
    // Grid rows, the header row included.
    int rowCount() const { return m_table.rowCount(); }

    // Adds a row (see ReadingTable::appendRowText), made known at once.
    void appendRowText(std::string_view text);
    // The same for a row made from a reading (its gridRowText), whose exact
    // values are kept for tooltips, statistics and exports.
    void appendReadingRow(std::string_view text, const Reading &reading);
    // For long loads: rows added here are made known only with the next
    // publishRows() (or the next row appended at once), so that a batch of
    // thousands costs one notice.
    void appendRowTextHeldBack(std::string_view text);
    void appendReadingRowHeldBack(std::string_view text, const Reading &reading);
    void publishRows();
    ReadingTable &tableForLoading() { return m_table; }
    // Grid rows made known so far, the header row included.
    int publishedRows() const { return m_publishedRows; }

    // Rows added since the list was made or last saved (never in a FileList,
    // whose rows come from a file).
    bool hasUnsavedRows() const { return m_kind != ListKind::FileList && rowCount() > m_savedRows; }
    int unsavedRows() const { return rowCount() - m_savedRows; }
    void markSaved(int rowCount) { m_savedRows = rowCount; }

    // The meter's tolerances as last read with "Cal", for pass, warn and fail.
    void setTolerances(std::optional<Tolerances> tolerances);
    const std::optional<Tolerances> &tolerances() const { return m_tolerances; }

    // The job the rows belong to, as records and reports name it; by default the
    // list's caption and the minute it was made ("Data List 2026-12-18 09:05").
    QString job() const { return m_job; }
    // A blank name gives the default back.
    void setJob(const QString &job);
    // When the list was made.
    QDateTime startedAt() const { return m_startedAt; }

    // A data row's sample name: the name given to it, else its number within the
    // job ("7" for grid row 7).
    QString sampleName(int row) const;
    // A blank name gives the number back.
    void setSampleName(int row, const QString &name);
    bool hasOwnSampleName(int row) const { return m_sampleNames.contains(row); }

    // The file the rows were opened from or last saved to; empty before either.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The list is closed (its window closed, any question about unsaved rows
    // answered yes); what shows or follows it is to close too.
    void close();
    bool isClosed() const { return m_closed; }

signals:
    // Grid rows first to last (1 and up) were appended and made known.
    void rowsAppended(int first, int last);
    void tolerancesChanged();
    void jobChanged();
    void sampleNameChanged(int row);
    void closing();

private:
    ListKind m_kind;
    ReadingTable m_table;
    RowReadings m_readings;
    int m_publishedRows = 1;
    int m_savedRows = 1;
    std::optional<Tolerances> m_tolerances;
    QString m_fileName;
    QDateTime m_startedAt;
    QString m_job;
    QHash<int, QString> m_sampleNames;
    bool m_closed = false;
};
