#pragma once

#include "filetransfer.h"
#include "meterline.h"
#include "readingtable.h"
#include "statistics.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class LeftJournals;
class ListDialogs;
class LiveJournal;
class QWidget;
class ReadingList;
class ReadingListWindow;
struct Reading;
namespace journal {
struct Row;
}

// The controller of the three list windows: creates, keeps and replaces the
// windows List, FileList and DataList (each opens beside the main window and
// lives until the user closes it), and handles their toolbar keys.
class ListWindows : public QObject {
    Q_OBJECT
public:
    // panel: the main window, which the lists open beside. dialogs: the dialogs
    // to show; the program's own when none are given.
    ListWindows(QWidget *panel, MeterLine &line, ListDialogs *dialogs = nullptr);
    ~ListWindows() override;

    // The open windows, or nullptr.
    ReadingListWindow *list() const { return m_list; }
    ReadingListWindow *fileList() const { return m_fileList; }
    ReadingListWindow *dataList() const { return m_dataList; }

    // Shows List (laid out afresh if it was closed; an open List keeps its rows).
    ReadingListWindow *showLiveList();
    // Shows DataList in the same way, for the memory download.
    ReadingListWindow *showDataList();

    // The logging step's part in List's grid (see ReadingListWindow::appendLoggedRow);
    // does nothing while List is closed.
    void appendLoggedRow(const QString &rowText);
    // The same for a row made from a reading; its exact values stay with the row.
    void appendLoggedReading(const Reading &reading, const std::string &rowText);

    // Keeps every row live logging adds to List in a journal in folder as well,
    // synced to the disk before the row shows (see LiveJournal). The journal goes
    // when List is saved, when List closes (its rows saved or discarded), and when
    // the program ends with nothing unsaved or with the discard agreed.
    void useJournal(const QString &folder);
    LiveJournal *journal() const { return m_journal.get(); }
    // At start, with the main window up: journals that earlier runs left behind
    // (they ended without saving or discarding their rows) are offered once, with
    // how many rows they hold and since when; the rows go back into List, unsaved
    // and journaled again, or are discarded. A journal that cannot be read is kept
    // under another name and reported.
    void offerLeftRows();

    // The meter's tolerances as "Cal" last read them: every list's statistics
    // count the rows that pass, warn and fail by them.
    void setTolerances(std::optional<Tolerances> tolerances);
    const std::optional<Tolerances> &tolerances() const { return m_tolerances; }

    // The "Open" key: asks for a data file and shows it in a fresh FileList, with
    // the display poll paused until the load ends (an exchange that holds the
    // line goes on holding it). Problems are shown with their reason.
    void openFile();
    // The same for a file named elsewhere (on the command line), without the dialog.
    void openFile(const QString &name);

    // Asked before the program ends: true when nothing unsaved would be lost, or
    // the user agreed to discard it (List and DataList are asked about in turn).
    bool mayEndProgram();
    // Whether mayEndProgram() would ask.
    bool endAsks() const;
    // A window that would ask about unsaved rows on closing, closed while an
    // exchange with the meter runs: the question is a modal window, which would
    // keep the exchange's waits from ending on time (MeterLine::outsideExchanges),
    // so the window is closed again once the exchange has ended (true), however
    // often it was closed meanwhile. False: it asks now (no exchange runs).
    bool deferClose(QWidget *window);
    // Closes a window that deferClose() holds back now, if it still waits: the
    // memory download asks about a Data List closed while it ran before it lists
    // its records, so that a yes discards only the rows that were there before.
    void closeWaiting(QWidget *window);
    // The same for the window of a list.
    void closeWaiting(const ReadingList &list);

    FileDialogState &fileDialog() { return m_fileDialog; }

    // DataList's "Save" key asks this first, before the hourglass; true refuses
    // the save (the refusal shows its own message). Set by the memory download,
    // which refuses while it is filling the list.
    void setSaveRefusal(std::function<bool(ReadingListWindow &)> refusal)
    {
        m_saveRefusal = std::move(refusal);
    }

    // Runs what opens a dialog or works on files outside the meter's exchanges
    // (MeterLine::outsideExchanges).
    void outsideExchanges(std::function<void()> action);
    // What the "Plot" key of a list does: opens its charts (set by the plots).
    void setPlotOpener(std::function<void(ReadingListWindow &, ListDialogs &)> opener)
    {
        m_plotOpener = std::move(opener);
    }

signals:
    // List closed: logging must stop, and the reading it awaits goes with the
    // rows.
    void liveListClosed();

private:
    ReadingListWindow *showWindow(ListKind kind, QPointer<ReadingListWindow> &slot);
    // Opening the named file, the poll paused until the load ends.
    void openFile(const QString &name, MeterLine::Pause pause);
    void keyPressed(ReadingListWindow *window, const QString &key);
    void runFileKey(ReadingListWindow *window, const QString &key);
    // True once the rows are saved (not on Cancel or a failure).
    bool save(ReadingListWindow &window);
    void exportList(ReadingListWindow &window);
    QString exportStartName(const ReadingListWindow &window) const;
    bool programEnding() const;
    void journalRow(const journal::Row &row);
    // List's rows are saved or discarded.
    void endJournal();
    void reportJournalProblem(const QString &problem);
    // Deletes journals of earlier runs whose rows are put back or discarded.
    void removeLeftJournals(LeftJournals &left);

    QWidget *m_panel;
    MeterLine &m_line;
    std::unique_ptr<ListDialogs> m_ownDialogs;
    ListDialogs &m_dialogs;
    FileDialogState m_fileDialog;  // Cmd1's file name
    QString m_exportName;          // the export dialog's last file
    bool m_exportWorkbook = false; // and whether it was a workbook
    std::optional<Tolerances> m_tolerances;
    QPointer<ReadingListWindow> m_list, m_fileList, m_dataList;
    std::function<bool(ReadingListWindow &)> m_saveRefusal;
    std::unique_ptr<LiveJournal> m_journal;
    bool m_journalFailing = false; // reported; quiet until a write succeeds again
    // Journals of earlier runs whose rows were put back while this run's journal
    // could not be written: kept, and locked, until it holds their rows.
    std::unique_ptr<LeftJournals> m_putBack;
    bool m_endAgreed = false; // mayEndProgram() said yes
    std::function<void(ReadingListWindow &, ListDialogs &)> m_plotOpener;
    std::set<const QWidget *> m_closesWaiting; // deferClose() took them over
    QWidget *m_closingNow = nullptr;           // closeWaiting() asks about it
};
