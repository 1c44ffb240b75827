/*
 * Keeps one current window each for the live list, the data list and an opened file, and routes
 * their keys to saving, exporting, printing and plotting. Each window sits in a QPointer slot that
 * showWindow fills and the window's closing signal empties, so a null slot means that no such list
 * is open. Dialogs and loading process events, so a window can close or be replaced in the middle
 * of a step; openFile and exportList therefore check again before they touch it.
 */
#include "readinglists.h"

#include "listdialogs.h"
#include "listexport.h"
#include "meterline.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "windowlife.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

ReadingLists::ReadingLists(QWidget *panel, MeterLine &line, ListDialogs *dialogs)
    : m_panel(panel), m_line(line),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<QtListDialogs>()),
      m_dialogs(dialogs ? *dialogs : *m_ownDialogs)
{
}

ReadingLists::~ReadingLists()
{
    // The program ends with the main window: the lists go with it.
    delete m_list.data();
    delete m_fileList.data();
    delete m_dataList.data();
}

ReadingListWindow *ReadingLists::showWindow(ListKind kind, QPointer<ReadingListWindow> &slot)
{
    if (!slot) {
        auto *window = new ReadingListWindow(kind, &m_dialogs);
        window->setTolerances(m_tolerances);
        if (m_panel)
            window->placeBeside(*m_panel);
        connect(window, &ReadingListWindow::keyPressed, this,
                [this, window](const QString &key) { keyPressed(window, key); });
        // A closed window is deleted once its handlers are over; from now on it is gone.
        connect(window, &ReadingListWindow::closing, this, [this, &slot, kind] {
            // Emptied before liveListClosed goes out, so that a handler showing the live list
            // again gets a new window. The slot is captured by reference and must therefore be a
            // member of this object, not a local pointer.
            slot = nullptr;
            if (kind == ListKind::List) {
                m_line.state().measuring = false;
                emit liveListClosed();
            }
        });
        slot = window;
    }
    slot->show();
    return slot;
}

ReadingListWindow *ReadingLists::showLiveList()
{
    return showWindow(ListKind::List, m_list);
}

ReadingListWindow *ReadingLists::showDataList()
{
    return showWindow(ListKind::DataList, m_dataList);
}

void ReadingLists::appendLoggedRow(const QString &rowText)
{
    // Without an open live list the row is dropped here.
    if (m_list)
        m_list->appendLoggedRow(rowText.toLatin1().toStdString());
}

void ReadingLists::appendLoggedReading(const Reading &reading, const std::string &rowText)
{
    if (m_list)
        m_list->appendLoggedReading(rowText, reading);
}

void ReadingLists::setTolerances(std::optional<Tolerances> tolerances)
{
    // Kept for windows made later, which get them in showWindow.
    m_tolerances = tolerances;
    for (ReadingListWindow *window : {m_list.data(), m_fileList.data(), m_dataList.data()})
        if (window)
            window->setTolerances(tolerances);
}

void ReadingLists::keyPressed(ReadingListWindow *window, const QString &key)
{
    // Saving, exporting and printing process events: the window may be closed
    // meanwhile.
    HandlerScope running(window);
    // Save does nothing in a file list, and Print works only there. The function passed to
    // printGrid turns true once the window is no longer the current file list, whether closed or
    // replaced.
    if (key == QLatin1String("Export"))
        exportList(*window);
    else if (key == QLatin1String("Save") && window->kind() != ListKind::FileList)
        save(*window);
    else if (key == QLatin1String("Print") && window->kind() == ListKind::FileList)
        printGrid(*window, m_line, m_dialogs, [this, window] { return m_fileList != window; });
    else if (key == QLatin1String("Plot") && m_plotOpener)
        m_plotOpener(*window, m_dialogs);
}

void ReadingLists::save(ReadingListWindow &window)
{
    // A refusal for the data list ends the save before a name is asked for.
    if (window.kind() == ListKind::DataList && m_saveRefusal && m_saveRefusal(window))
        return;
    // The hourglass only while writing (saveGrid shows it): not while the user
    // picks the name.
    chooseSaveFile(&window, m_dialogs, m_fileDialog, m_line.state());
    if (m_line.state().savePending)
        saveGrid(window, m_line.state(), m_dialogs);
}

void ReadingLists::exportList(ReadingListWindow &window)
{
    // Turns null if the window is deleted during the dialog; isRetired() covers one that is given
    // up but not yet deleted.
    QPointer<ReadingListWindow> alive(&window);
    const std::optional<ExportChoice> choice =
        m_dialogs.chooseExportFile(&window, m_exportName, localeCsvFormat());
    // The dialog processes events: the list may have closed meanwhile.
    if (!choice || !alive || isRetired(&window))
        return;
    // Remembered before writing, so that the next dialog starts from this name even if the export
    // fails.
    m_exportName = choice->fileName;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString problem = exportCsvFile(window, choice->format, choice->fileName);
    QGuiApplication::restoreOverrideCursor();
    if (!problem.isEmpty())
        m_dialogs.showProblem(&window, tr("The list could not be exported as\n%1\n\n%2\n\n"
                                          "Any earlier file of that name is unchanged.")
                                           .arg(choice->fileName, problem));
}

void ReadingLists::openFile()
{
    // Every exit below calls resume() before a message box opens, so that the pause does not last
    // while the user reads it.
    MeterLine::Pause pause = m_line.pausePoll();
    auto resume = [&] { pause.release(); };
    const std::optional<QString> name = m_dialogs.chooseOpenName(m_panel, m_fileDialog.fileName);
    if (!name || name->isEmpty()) {
        resume();
        return;
    }
    m_fileDialog.fileName = *name;
    // Emptying the slot also tells a load still running for the old window to stop, since its stop
    // test compares the two. The old list goes even if the new file then cannot be opened.
    if (ReadingListWindow *old = m_fileList) {
        // Its handlers may be running below us: it goes once they are over.
        m_fileList = nullptr;
        retireWindow(old);
    }

    QFile file(*name);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(*name).isDir()) {
        // isOpen() separates the two cases: if the file did open, it was the folder test that
        // turned it down.
        const QString reason = file.isOpen() ? tr("It is a folder.") : file.errorString();
        resume();
        m_dialogs.showProblem(m_panel, tr("The file\n%1\ncould not be opened.\n\n%2")
                                           .arg(*name, reason));
        return;
    }
    ReadingListWindow *window = showWindow(ListKind::FileList, m_fileList);
    // The window's first paint now, rather than on top of the first slice of reading.
    QCoreApplication::processEvents();
    // Those events may have closed the window or opened another file. Either way the slot no
    // longer holds this window, and the pointer must not be used.
    if (m_fileList != window) {
        resume();
        return;
    }
    const LoadOutcome outcome = loadDataFile(
        file, *window, [this, window] { return programEnding() || m_fileList != window; });
    resume();
    // After a stop the window may be gone, so nothing further may touch it.
    if (outcome.status == LoadOutcome::Status::Stopped)
        return;
    if (outcome.status == LoadOutcome::Status::Done) {
        window->setWindowTitle(QFileInfo(*name).fileName());
        return;
    }
    // The rows read so far stay listed, under the last progress caption.
    m_dialogs.showProblem(window, tr("%1\n\n%2").arg(*name, outcome.problem));
}

bool ReadingLists::mayEndProgram()
{
    // The file list is not asked: its rows come from a file and never count as unsaved.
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
    return true;
}

bool ReadingLists::programEnding() const
{
    return m_line.clock().stopping();
}
