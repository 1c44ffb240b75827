// Tintrix: the desktop companion of the colour meter.
#include "commandlinefiles.h"
#include "contextmenus.h"
#include "program.h"
#include "version.h"

#include <QApplication>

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

    Program program(commandLine.files);
    program.start();
    return app.exec();
}
