#include "commandlinefiles.h"

#include "byteport.h"
#include "listwindows.h"
#include "meterline.h"
#include "meterstate.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "session.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    bool optionsEnded = false;
    for (const QString &argument : arguments.mid(1)) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (result.unknownOption.isEmpty())
                result.unknownOption = argument;
        } else {
            // The working folder could change later; the name as the user meant it.
            result.files << QFileInfo(argument).absoluteFilePath();
        }
    }
    return result;
}

const char *commandLineHelp()
{
    return "Usage: Tintrix [OPTION]... [FILE]...\n"
           "The desktop companion of the colour meter: it starts with the port window,\n"
           "in which you choose the meter's serial port.\n"
           "\n"
           "Each data file (.tnd) named opens in the File List once the main window is\n"
           "up, as the Open key opens one. Closing the port window without a port opens\n"
           "them in File List windows of their own, without the meter; Tintrix then\n"
           "ends when the last of them is closed.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and end\n"
           "  -v, --version  show the version and end\n"
           "  --             every argument after it is a file, also one beginning with '-'\n"
           "Qt's standard options are taken as well (-platform, -display, -style,\n"
           "-reverse, ...); see the manual page Tintrix(1).\n";
}

namespace {

// The line of lists that have no main window: nothing is sent, nothing heard.
class NoLine : public BytePort {
public:
    bool open(std::string *errorText) override
    {
        if (errorText)
            *errorText = "No port was chosen.";
        return false;
    }
    void write(const Bytes &) override {}
    Bytes readAvailable() override { return {}; }
    void clearInput() override {}
    bool isConnected() const override { return false; }
    std::string name() const override { return {}; }
};

} // namespace

// A line that never polls, for the lists' pauses and file work, and one set of
// lists per file, each holding one File List window.
struct CommandLineFiles::LineFree {
    explicit LineFree(Clock &clock) : line(port, clock, state) {}
    NoLine port;
    MeterState state;
    MeterLine line;
    std::vector<std::unique_ptr<ListWindows>> lists;
};

CommandLineFiles::CommandLineFiles(QStringList files, Clock &clock, ListDialogs *dialogs)
    : m_files(std::move(files)), m_clock(clock), m_dialogs(dialogs)
{
}

CommandLineFiles::~CommandLineFiles()
{
    // The windows go before the line their lists use.
    if (m_lineFree)
        m_lineFree->lists.clear();
}

void CommandLineFiles::openIn(Session &session)
{
    // The session lives as long as its main window.
    QPointer<PanelWindow> alive(&session.panel());
    ListWindows *lists = &session.lists();
    for (const QString &name : std::as_const(m_files))
        session.line().outsideExchanges([alive, lists, name] {
            // Not once the main window has closed and the program is ending.
            if (alive && alive->isVisible())
                lists->openFile(name);
        });
}

void CommandLineFiles::openWithoutLine(std::function<void()> done)
{
    if (std::exchange(m_lineFreeAsked, true))
        return;
    if (m_files.isEmpty()) {
        done();
        return;
    }
    m_done = std::move(done);
    m_lineFree = std::make_unique<LineFree>(m_clock);
    // Not inside the port window's own handlers, which asked for this.
    QTimer::singleShot(0, this, [this] {
        m_opening = true;
        for (const QString &name : std::as_const(m_files)) {
            auto lists = std::make_unique<ListWindows>(nullptr, m_lineFree->line, m_dialogs);
            if (m_listsSetUp)
                m_listsSetUp(*lists);
            lists->openFile(name);
            // None when the file could not be opened, or its window was closed
            // while it loaded.
            if (ReadingListWindow *window = lists->fileList()) {
                ++m_openWindows;
                connect(window, &ReadingListWindow::closing, this, [this] {
                    --m_openWindows;
                    finishIfDone();
                });
            }
            m_lineFree->lists.push_back(std::move(lists));
        }
        m_opening = false;
        finishIfDone();
    });
}

void CommandLineFiles::finishIfDone()
{
    // A window closed while a later file loads does not end the program yet.
    if (m_opening || m_openWindows > 0 || !m_done)
        return;
    std::exchange(m_done, {})();
}
