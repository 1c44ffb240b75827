#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class ListDialogs;
class ListWindows;
class Session;

// What the command line asks for once Qt has taken out its own options
// (-platform, -style, ...): the data files to open, or an option Tintrix does not
// take. "--help" and "--version" are answered before any window exists.
struct CommandLine {
    QStringList files;     // absolute paths, in the order given
    QString unknownOption; // the first option that is none of ours; empty when none
};
// arguments: QCoreApplication::arguments(), the program's name first. After
// "--" every argument is a file, also one that begins with '-'.
CommandLine parseCommandLine(const QStringList &arguments);

// The text "--help" prints: every option, and what the file arguments do.
const char *commandLineHelp();

// The data files named on the command line ("Tintrix FILE..."), as a desktop
// opens them with the program. The port window shows as always. Once the main
// window is up, each file opens as its "Open" key opens one: in the File List,
// with the display poll paused while it loads. When the port window closes without
// a port, each file opens in a File List window of its own with no line to the
// meter. A file that cannot be read gets the message "Open" gives.
class CommandLineFiles : public QObject {
    Q_OBJECT
public:
    // dialogs: for the windows that open without a main window (the program's own
    // when none are given).
    CommandLineFiles(QStringList files, Clock &clock, ListDialogs *dialogs = nullptr);
    ~CommandLineFiles() override;

    bool isEmpty() const { return m_files.isEmpty(); }
    // Called with the lists of the windows that open without a main window, to
    // install the commands of their keys (the charts).
    void setListsSetUp(std::function<void(ListWindows &)> setUp)
    {
        m_listsSetUp = std::move(setUp);
    }

    // Opens the files in the main window's File List, one after the other, each
    // once any exchange with the meter has ended (as "Open" waits).
    void openIn(Session &session);
    // Opens each file in a File List window of its own, with no line to the
    // meter; done runs once the last of those windows has closed, or at once when
    // there are no files. Once only.
    void openWithoutLine(std::function<void()> done);

private:
    struct LineFree;
    void finishIfDone();

    QStringList m_files;
    Clock &m_clock;
    ListDialogs *m_dialogs;
    std::function<void(ListWindows &)> m_listsSetUp;
    std::unique_ptr<LineFree> m_lineFree;
    std::function<void()> m_done;
    bool m_lineFreeAsked = false;
    int m_openWindows = 0;
    bool m_opening = false;
};
