// Tintrix: the desktop companion of the colour meter.
#include "controlpanel.h"
#include "eventloopclock.h"
#include "memorycommand.h"
#include "settingscommand.h"
#include "startup.h"

#include <QApplication>
#include <QSerialPortInfo>

int main(int argc, char *argv[])
{
    // On X11, Qt draws through shared memory and, before repainting a region the
    // server may still be reading, waits for the server: a round trip, and a
    // wake-up of two threads, at every tick while a readout blinks. The panel's
    // small repaints go over the connection instead.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintrix"));
    // Closing the main window ends the program, whatever else is open; the main
    // window itself asks the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList systemPorts;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        systemPorts << info.systemLocation();
    systemPorts.sort();

    EventLoopClock clock;
    Startup startup(clock, systemPorts);
    // "Cal", "Buttons" and "Memory" belong to the settings window, the control
    // panel and the memory download.
    startup.setPanelSetUp([](PanelWindow &panel) {
        installSettingsCommand(panel);
        installControlPanel(panel);
        installMemoryDownload(panel);
    });
    QObject::connect(&startup, &Startup::failed, &app, [] { QCoreApplication::exit(1); });
    // Closing the port window before a choice ends the program.
    QObject::connect(&startup, &Startup::abandoned, &app, &QCoreApplication::quit);
    startup.portWindow().show();
    return app.exec();
}
