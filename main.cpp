// Tintrix: the desktop companion of the colour meter.
#include "eventloopclock.h"
#include "panelwindow.h"
#include "portname.h"
#include "portwindow.h"
#include "serialbyteport.h"
#include "simulatorport.h"
#include "texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QSerialPortInfo>

#include <memory>

namespace {

QStringList systemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

// The line the port window's text names.
std::unique_ptr<BytePort> portFor(const PortChoice &choice)
{
    switch (choice.kind) {
    case PortChoice::Kind::Simulator: return std::make_unique<SimulatorPort>();
    case PortChoice::Kind::Numbered:
    case PortChoice::Kind::Device:
        return std::make_unique<SerialBytePort>(QString::fromStdString(choice.device),
                                                QString::fromStdString(choice.label));
    case PortChoice::Kind::Unknown: break;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintrix"));
    // Closing the main window ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);

    EventLoopClock clock;
    std::unique_ptr<BytePort> port;
    std::unique_ptr<PanelWindow> panel;

    PortWindow portWindow(systemPorts());
    QObject::connect(&portWindow, &PortWindow::portChosen, &portWindow, [&](const QString &text) {
        const PortChoice choice = choosePort(text.toStdString());
        port = portFor(choice);
        std::string reason;
        if (port) {
            panel = std::make_unique<PanelWindow>(*port, clock, choice.comPort,
                                                  QString::fromStdString(choice.label));
            QObject::connect(panel.get(), &PanelWindow::programEnding, &clock,
                             &EventLoopClock::stop);
        }
        if (!port || !panel->load(&reason)) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Tintrix"),
                            QString::fromLatin1(texts::kNoDevice), QMessageBox::Ok);
            box.setDetailedText(port ? QString::fromStdString(reason)
                                     : QStringLiteral("\"%1\" names no serial port.").arg(text));
            box.exec();
            QCoreApplication::exit(1);
            return;
        }
        panel->show();
        portWindow.close();
    });
    // Closing the port window before a choice ends the program.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&] {
        if (!panel)
            QCoreApplication::quit();
    });
    portWindow.show();
    return app.exec();
}
