#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class ListDialogs;
class QIODevice;
class QWidget;
class ReadingList;
class ReadingListWindow;
class ReadingTable;
class MeterLine;
struct MeterState;

// Saving, opening and printing reading grids.

// Where file work reports how far it has come: each progress caption
// (" 37 Records Completed") as it goes on, and, from saving and printing, an
// empty caption once the work is over, for the caption shown before it to
// come back. A list window shows them as its own caption.
using ShowProgress = std::function<void(const QString &caption)>;

// The file dialogs' shared state (Cmd1): each of the save and open
// dialogs starts at the file name last chosen in either.
struct FileDialogState {
    QString fileName;
};

// ChooseSaveFile: asks for the file to save into. A chosen name (one whose name
// without folder is not empty) becomes MeterState::saveFileName, exactly as
// chosen, and sets savePending; Cancel clears savePending and keeps the name.
void chooseSaveFile(QWidget *parent, ListDialogs &dialogs, FileDialogState &dialog,
                    MeterState &state);

// SaveGrid: writes every row of the list, header first, to state.saveFileName as
// a data file, with " Records Completed" progress, the way every user's file is
// written (see SafeFileWriter): a failed save leaves any earlier file of that
// name as it was (unless its folder takes no new files and it was written in
// place); the failure is shown (over parent) with the system's reason, and the
// rows stay in the list. Clears savePending and marks the rows saved on success
// only.
bool saveGrid(ReadingList &list, const ShowProgress &progress, QWidget *parent, MeterState &state,
              ListDialogs &dialogs);
// The same for a list window, its caption showing the progress.
bool saveGrid(ReadingListWindow &window, MeterState &state, ListDialogs &dialogs);

// Writes all of data to device, for a file that is written unbuffered: the
// device's error text when a write fails (the system's reason, also for a disk
// that fills part way), otherwise an empty text.
QString writeAll(QIODevice &device, const char *data, qint64 size);

// Writes the table as a data file to device; progress(row) is called before each
// row. The device's error text when a write fails, otherwise an empty text.
QString writeDataFile(const ReadingTable &table, QIODevice &device,
                      const std::function<void(int row)> &progress = {});

// Opening a data file into a FileList's list: reads it item by item (see
// DataFileLoad), dropping the header item, with the progress " Records Completed".
// Long files are read in slices of a few milliseconds with the window events
// processed between them, so the windows stay responsive.
struct LoadOutcome {
    enum class Status {
        Done,        // every item read
        Stopped,     // the window closed or the program is ending
        ReadError,   // the device failed; problem says why
        NotDataFile, // binary data or an endless line; problem says where
        TooLarge,    // more than a list may hold; problem says how much was read
    };
    Status status = Status::Done;
    QString problem;
};
// stop: asked after each slice; true ends the load (the window was closed or
// replaced, or the program is ending), as does the list's deletion.
LoadOutcome loadDataFile(QIODevice &file, ReadingList &list, const ShowProgress &progress,
                         const std::function<bool()> &stop = {});
// The same for a list window, its caption showing the progress.
LoadOutcome loadDataFile(QIODevice &file, ReadingListWindow &window,
                         const std::function<bool()> &stop = {});

// PrintGrid: the print set-up dialog (over parent), then the list as a monospaced
// table in 5-point "Lucida Console" (or the system's fixed-pitch face where that
// is not installed) with " record(s) completed" progress. The display poll is
// paused while printing, and the caption put back, whatever happens; a printer
// that fails is reported.
// windowGone: asked between rows; true, the list's deletion, or the program
// ending, drops the printout.
void printGrid(ReadingList &list, const ShowProgress &progress, QWidget *parent, MeterLine &line,
               ListDialogs &dialogs, const std::function<bool()> &windowGone = {});
