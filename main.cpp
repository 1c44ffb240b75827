// Tintrix: the desktop companion of the colour meter.
#include "commandlinefiles.h"
#include "contextmenus.h"
#include "controlpanel.h"
#include "eventloopclock.h"
#include "help.h"
#include "linelogsaving.h"
#include "livejournal.h"
#include "memorycommand.h"
#include "panelwindow.h"
#include "plots.h"
#include "readinglists.h"
#include "readinglistwindow.h"
#include "settingscommand.h"
#include "startup.h"
#include "version.h"

#include <QApplication>
#include <QSerialPortInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before any window exists, so that they work without a display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i) {
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("Tintrix %s\n", TINTRIX_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(commandLineHelp(), stdout);
            return 0;
        }
    }

    // On X11, Qt draws through shared memory and, before repainting a region the
    // server may still be reading, waits for the server: a round trip, and a
    // wake-up of two threads, at every tick while a readout blinks. The panel's
    // small repaints go over the connection instead.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintrix"));
    QApplication::setApplicationVersion(QStringLiteral(TINTRIX_VERSION));
    // The menu entry that started us, for the desktop's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tintrix.Tintrix"));
    // Closing the main window ends the program, whatever else is open; the main
    // window itself asks the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    popUpContextMenus(app);

    // Qt has taken its own options out by now.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (!commandLine.unknownOption.isEmpty()) {
        std::fprintf(stderr, "Tintrix: unknown option %s\nTry \"Tintrix --help\".\n",
                     qPrintable(commandLine.unknownOption));
        return 2;
    }

    QStringList systemPorts;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        systemPorts << info.systemLocation();
    systemPorts.sort();

    EventLoopClock clock;
    CommandLineFiles files(commandLine.files, clock);
    files.setListsSetUp([](ReadingLists &lists) { installPlots(lists); });
    Startup startup(clock, systemPorts);
    // "Cal", "Buttons" and "Memory" belong to the settings window, the control
    // panel and the memory download; the "Help" key beside them to the guide.
    startup.setPanelSetUp([&startup](PanelWindow &panel) {
        installSettingsCommand(panel);
        installControlPanel(panel);
        installMemoryDownload(panel);
        installPlots(panel.lists());
        installHelp(panel);
        installLineLogSaving(panel, {[&startup] { return startup.lineLogText(); }, {}, {}});
        // Live rows survive a crash in a journal in the user's data folder.
        panel.lists().useJournal(journalFolder());
    });
    // Rows an earlier run left unsaved are offered once the main window is up,
    // after the port window and not in its way; then the files named on the
    // command line open.
    QObject::connect(&startup, &Startup::panelShown, &app, [&startup, &files] {
        QTimer::singleShot(0, startup.panel(), [&startup, &files] {
            if (PanelWindow *panel = startup.panel()) {
                panel->lists().offerLeftRows();
                files.openIn(*panel);
            }
        });
    });
    // A port that does not open ends the program, unless there are files to
    // show: then it goes on as if the port window had been closed.
    QObject::connect(&startup, &Startup::failed, &app, [&startup, &files] {
        if (files.isEmpty())
            QCoreApplication::exit(1);
        else
            startup.portWindow().close();
    });
    // Closing the port window before a choice ends the program, once the files
    // named on the command line have been shown without the meter and closed.
    QObject::connect(&startup, &Startup::abandoned, &app,
                     [&files] { files.openWithoutLine(&QCoreApplication::quit); });
    startup.portWindow().show();
    return app.exec();
}
