#include "listwindows.h"

#include "leftjournals.h"
#include "listdialogs.h"
#include "listexport.h"
#include "livejournal.h"
#include "meterline.h"
#include "qtlistdialogs.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "safefilewriter.h"
#include "userfileopen.h"
#include "windowlife.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <utility>

namespace {

QString dateText(const ReadingTime &t)
{
    return QStringLiteral("%1-%2-%3")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'));
}

// "on 2024-05-01 from 09:05:07 to 10:12:44", "on 2024-05-01 at 09:05:07", or
// with both dates when the rows span midnight.
QString spanText(const std::optional<ReadingTime> &first, const std::optional<ReadingTime> &last)
{
    if (!first || !last)
        return {};
    const QString from = QString::fromStdString(timeOfDayText(*first));
    const QString to = QString::fromStdString(timeOfDayText(*last));
    if (*first == *last)
        return ListWindows::tr("on %1 at %2").arg(dateText(*first), from);
    if (dateText(*first) == dateText(*last))
        return ListWindows::tr("on %1 from %2 to %3").arg(dateText(*first), from, to);
    return ListWindows::tr("from %1 %2 to %3 %4").arg(dateText(*first), from, dateText(*last), to);
}

} // namespace

ListWindows::ListWindows(QWidget *panel, MeterLine &line, ListDialogs *dialogs)
    : m_panel(panel), m_line(line),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<QtListDialogs>()),
      m_dialogs(dialogs ? *dialogs : *m_ownDialogs)
{
}

ListWindows::~ListWindows()
{
    // An end that asked about unsaved rows, or had none, leaves no journal; any
    // other end keeps it for the next start.
    if (m_endAgreed || !m_list || !m_list->hasUnsavedRows())
        endJournal();
    // The program ends with the main window: the lists go with it.
    delete m_list.data();
    delete m_fileList.data();
    delete m_dataList.data();
}

ReadingListWindow *ListWindows::showWindow(ListKind kind, QPointer<ReadingListWindow> &slot)
{
    if (!slot) {
        auto *window = new ReadingListWindow(kind, &m_dialogs);
        window->setTolerances(m_tolerances);
        if (m_panel)
            window->placeBeside(*m_panel);
        connect(window, &ReadingListWindow::keyPressed, this,
                [this, window](const QString &key) { keyPressed(window, key); });
        window->setCloseDeferral([this, window] { return deferClose(window); });
        // "Save" in the question about unsaved rows is the window's own Save key.
        if (kind != ListKind::FileList)
            window->setSaveRequest([this, window] {
                HandlerScope running(window);
                return save(*window);
            });
        // A closed window is deleted once its handlers are over; from now on it is gone.
        connect(window, &ReadingListWindow::closing, this, [this, &slot, kind] {
            slot = nullptr;
            if (kind == ListKind::List) {
                // Closing asked about unsaved rows first: they are discarded now.
                endJournal();
                emit liveListClosed();
            }
        });
        slot = window;
    }
    slot->show();
    return slot;
}

ReadingListWindow *ListWindows::showLiveList()
{
    return showWindow(ListKind::List, m_list);
}

ReadingListWindow *ListWindows::showDataList()
{
    return showWindow(ListKind::DataList, m_dataList);
}

void ListWindows::appendLoggedRow(const QString &rowText)
{
    if (!m_list)
        return;
    const std::string text = rowText.toLatin1().toStdString();
    journalRow({text, std::nullopt});
    m_list->appendLoggedRow(text);
}

void ListWindows::appendLoggedReading(const Reading &reading, const std::string &rowText)
{
    if (!m_list)
        return;
    // On the disk before it shows.
    journalRow({rowText, reading});
    m_list->appendLoggedReading(rowText, reading);
}

void ListWindows::useJournal(const QString &folder)
{
    m_journal = std::make_unique<LiveJournal>(folder);
}

void ListWindows::endJournal()
{
    if (!m_journal)
        return;
    m_journal->remove();
    m_journalFailing = false;
    if (m_putBack)
        removeLeftJournals(*std::exchange(m_putBack, nullptr));
}

void ListWindows::journalRow(const journal::Row &row)
{
    if (!m_journal)
        return;
    QString problem;
    if (m_journal->append(row, &problem)) {
        m_journalFailing = false;
        // The rows put back are on the disk again, in this run's journal.
        if (m_putBack)
            removeLeftJournals(*std::exchange(m_putBack, nullptr));
    } else {
        reportJournalProblem(problem);
    }
}

void ListWindows::removeLeftJournals(LeftJournals &left)
{
    const QStringList kept = left.remove();
    if (!kept.isEmpty())
        m_dialogs.showProblem(m_panel, tr("These earlier live logs cannot be removed, and "
                                          "will be offered again at the next start:\n\n%1")
                                           .arg(kept.join(QLatin1Char('\n'))));
    if (!left.keptAside().empty()) {
        QStringList lines;
        for (const LeftJournals::Damaged &d : left.keptAside())
            lines << tr("%1\n(%2)").arg(d.keptAs, d.problem);
        m_dialogs.showProblem(
            m_panel, tr("A live log left by an earlier run has damaged lines, which cannot be "
                        "read: the readings of its other lines were offered. Nothing was "
                        "deleted: it is kept as\n\n%1")
                         .arg(lines.join(QStringLiteral("\n\n"))));
    }
}

void ListWindows::reportJournalProblem(const QString &problem)
{
    // Once for a run of failures; logging goes on under the box.
    if (m_journalFailing)
        return;
    m_journalFailing = true;
    QWidget *parent = m_list ? static_cast<QWidget *>(m_list.data()) : m_panel;
    m_dialogs.showNotice(parent,
                         tr("The live log\n%1\ncannot be written: %2\n\nThe readings are "
                            "listed as usual, but a crash would lose the unsaved ones: save the "
                            "list. The log is written again as soon as it can be.")
                             .arg(m_journal->path(), problem));
}

void ListWindows::offerLeftRows()
{
    if (!m_journal)
        return;
    auto found = std::make_unique<LeftJournals>(m_journal->folder(), m_journal->path());
    LeftJournals &left = *found;
    if (!left.rows().empty()) {
        const int n = int(left.rows().size());
        const QString text =
            tr("Tintrix ended without saving or discarding the readings in its List window.");
        QString detail =
            tr("Its live log holds %n reading(s), logged %1.\n\nPut them back into the List "
               "window, from where they can be saved, or discard them?",
               nullptr, n)
                .arg(spanText(left.firstTime(), left.lastTime()));
        // What cannot be read is told before the choice; the log is kept either way.
        if (left.damagedLines() > 0)
            detail.insert(detail.indexOf(QStringLiteral("\n\n")),
                          tr("\n\n%n damaged line(s) of the log cannot be read and are left "
                             "out; the log will be kept.",
                             nullptr, left.damagedLines()));
        bool journaled = true;
        if (m_dialogs.offerLeftRows(m_panel, text, detail)) {
            // Journaled again first: from now on this run's journal keeps them.
            QString problem;
            journaled = m_journal->append(left.rows(), &problem);
            if (!journaled)
                reportJournalProblem(problem);
            ReadingListWindow *list = showLiveList();
            for (const journal::Row &row : left.rows()) {
                if (row.reading)
                    list->appendLoggedReading(row.text, *row.reading);
                else
                    list->appendLoggedRow(row.text);
            }
        }
        // Until this run's journal holds the rows (the disk is full, say), the
        // earlier ones keep them for the next start.
        if (journaled)
            removeLeftJournals(left);
        else
            m_putBack = std::move(found);
    }
    if (!left.unclaimed().empty())
        m_dialogs.showProblem(
            m_panel, tr("An earlier run of Tintrix ended without saving or discarding the "
                        "readings in its List window, but its live log cannot be taken over "
                        "now: its lock cannot be cleared (is the disk full?). Nothing was "
                        "deleted. Make room, then start Tintrix again to put the readings "
                        "back.\n\n%1")
                         .arg(left.unclaimed().join(QLatin1Char('\n'))));
    for (const LeftJournals::Newer &newer : left.newer())
        m_dialogs.showProblem(
            m_panel, tr("A live log was left by a newer version of Tintrix (its live log "
                        "version %1; this version reads version %2). It is left as it is, for "
                        "that version to offer its readings:\n\n%3")
                         .arg(newer.version)
                         .arg(journal::kVersion)
                         .arg(newer.path));
    if (!left.damaged().empty()) {
        QStringList lines;
        for (const LeftJournals::Damaged &d : left.damaged())
            lines << tr("%1\n(%2)").arg(d.keptAs, d.problem);
        m_dialogs.showProblem(
            m_panel, tr("A live log left by an earlier run cannot be read. Nothing was deleted: "
                        "it is kept as\n\n%1")
                         .arg(lines.join(QStringLiteral("\n\n"))));
    }
}

void ListWindows::setTolerances(std::optional<Tolerances> tolerances)
{
    m_tolerances = tolerances;
    for (ReadingListWindow *window : {m_list.data(), m_fileList.data(), m_dataList.data()})
        if (window)
            window->setTolerances(tolerances);
}

void ListWindows::outsideExchanges(std::function<void()> action)
{
    m_line.outsideExchanges(std::move(action));
}

void ListWindows::keyPressed(ReadingListWindow *window, const QString &key)
{
    // A Data List still filling refuses to be saved when the key is pressed.
    if (key == QLatin1String("Save") && window->kind() == ListKind::DataList && m_saveRefusal &&
        m_saveRefusal(*window))
        return;
    // Saving, exporting and printing run dialogs: they wait for an exchange with
    // the meter to end, and the window may close meanwhile.
    if (key != QLatin1String("Plot")) {
        m_line.outsideExchanges([this, alive = QPointer<ReadingListWindow>(window), key] {
            if (alive && !isRetired(alive))
                runFileKey(alive, key);
        });
        return;
    }
    if (m_plotOpener)
        m_plotOpener(*window, m_dialogs);
}

void ListWindows::runFileKey(ReadingListWindow *window, const QString &key)
{
    // Dialogs and writing process events: the window may be closed meanwhile.
    HandlerScope running(window);
    if (key == QLatin1String("Export"))
        exportList(*window);
    else if (key == QLatin1String("Save") && window->kind() != ListKind::FileList)
        save(*window);
    else if (key == QLatin1String("Print") && window->kind() == ListKind::FileList)
        printGrid(window->readingList(), window->captionProgress(), window, m_line, m_dialogs,
                  [this, window] { return m_fileList != window; });
}

bool ListWindows::save(ReadingListWindow &window)
{
    // The hourglass only while writing (saveGrid shows it): not while the user
    // picks the name.
    chooseSaveFile(&window, m_dialogs, m_fileDialog, m_line.state());
    if (!m_line.state().savePending || !saveGrid(window, m_line.state(), m_dialogs))
        return false;
    window.setFileName(QString::fromStdString(m_line.state().saveFileName));
    if (&window == m_list && !window.hasUnsavedRows())
        endJournal();
    return true;
}

QString ListWindows::exportStartName(const ReadingListWindow &window) const
{
    // The list's own name, with the type of the last export, in its folder.
    const QString own = listOwnName(window.readingList()) +
                        (m_exportWorkbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    if (m_exportName.isEmpty())
        return own;
    return QFileInfo(m_exportName).dir().filePath(own);
}

void ListWindows::exportList(ReadingListWindow &window)
{
    QPointer<ReadingListWindow> alive(&window);
    const std::optional<ExportChoice> choice =
        m_dialogs.chooseExportFile(&window, exportStartName(window), localeCsvFormat());
    // The dialog processes events: the list may have closed meanwhile.
    if (!choice || !alive || isRetired(&window))
        return;
    m_exportName = choice->fileName;
    m_exportWorkbook = choice->workbook;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool inPlace = false;
    const QString problem =
        choice->workbook
            ? exportWorkbookFile({{&window.readingList(), listOwnName(window.readingList())}},
                                 choice->fileName, &inPlace)
            : exportCsvFile(window.readingList(), choice->format, choice->fileName, &inPlace);
    QGuiApplication::restoreOverrideCursor();
    if (!problem.isEmpty())
        m_dialogs.showProblem(
            &window, tr("The list could not be exported as\n%1\n\n%2\n\n%3")
                         .arg(choice->fileName, problem, SafeFileWriter::earlierFileText(inPlace)));
}

void ListWindows::openFile()
{
    MeterLine::Pause pause = m_line.pausePoll();
    const std::optional<QString> name = m_dialogs.chooseOpenName(m_panel, m_fileDialog.fileName);
    if (!name || name->isEmpty())
        return;
    openFile(*name, std::move(pause));
}

void ListWindows::openFile(const QString &name)
{
    openFile(name, m_line.pausePoll());
}

void ListWindows::openFile(const QString &name, MeterLine::Pause pause)
{
    auto resume = [&] { pause.release(); };
    m_fileDialog.fileName = name;
    if (ReadingListWindow *old = m_fileList) {
        // Its handlers may be running below us: it goes once they are over.
        m_fileList = nullptr;
        retireWindow(old);
    }

    QFile file(name);
    if (const QString reason = openUserFile(file, name); !reason.isEmpty()) {
        resume();
        m_dialogs.showProblem(m_panel,
                              tr("The file\n%1\ncould not be opened.\n\n%2").arg(name, reason));
        return;
    }
    ReadingListWindow *window = showWindow(ListKind::FileList, m_fileList);
    window->setFileName(name);
    // The window's first paint now, rather than on top of the first slice of reading.
    QCoreApplication::processEvents();
    if (m_fileList != window) {
        resume();
        return;
    }
    const LoadOutcome outcome = loadDataFile(
        file, *window, [this, window] { return programEnding() || m_fileList != window; });
    resume();
    if (outcome.status == LoadOutcome::Status::Stopped)
        return;
    if (outcome.status == LoadOutcome::Status::Done) {
        window->setWindowTitle(QFileInfo(name).fileName());
        return;
    }
    // The rows read so far stay listed, under the last progress caption.
    m_dialogs.showProblem(window, tr("%1\n\n%2").arg(name, outcome.problem));
}

bool ListWindows::mayEndProgram()
{
    const std::initializer_list<ReadingListWindow *> windows = {m_list.data(), m_dataList.data()};
    for (ReadingListWindow *window : windows) {
        if (window && !window->confirmClose()) {
            // Kept open: nothing agreed so far counts any more.
            for (ReadingListWindow *other : windows)
                if (other)
                    other->setDiscardConfirmed(false);
            return false;
        }
    }
    m_endAgreed = true;
    return true;
}

bool ListWindows::endAsks() const
{
    return (m_list && m_list->closeAsks()) || (m_dataList && m_dataList->closeAsks());
}

bool ListWindows::deferClose(QWidget *window)
{
    if (!m_line.holdsBack() || window == m_closingNow)
        return false;
    if (m_closesWaiting.insert(window).second)
        m_line.outsideExchanges([this, alive = QPointer<QWidget>(window), window] {
            // Unless closeWaiting() has asked meanwhile.
            if (m_closesWaiting.erase(window) == 0)
                return;
            if (alive && !isRetired(alive))
                alive->close();
        });
    return true;
}

void ListWindows::closeWaiting(const ReadingList &list)
{
    for (ReadingListWindow *window : {m_list.data(), m_fileList.data(), m_dataList.data()})
        if (window && &window->readingList() == &list)
            closeWaiting(window);
}

void ListWindows::closeWaiting(QWidget *window)
{
    if (m_closesWaiting.erase(window) == 0 || isRetired(window))
        return;
    const QScopedValueRollback<QWidget *> asking(m_closingNow, window);
    window->close();
}

bool ListWindows::programEnding() const
{
    return m_line.clock().stopping();
}
