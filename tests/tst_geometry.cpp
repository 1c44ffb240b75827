// What shows on screen: every visible control of Panel, Port and Setup lies inside
// its window, and every label's text shows whole, for the widest values each
// window shows (3-digit numbers, long device names).
#include "meterbytes.h"
#include "panelwindow.h"
#include "portname.h"
#include "portwindow.h"
#include "session.h"
#include "settingswindow.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Controls placed outside the visible area on purpose.
const QStringList kOutOfSightOnPurpose = {"Port2", "TxtCmd", "CmdCOM", "LblWith232", "Command1"};

// Longest of the port names tried. The Panel and the Port window must both cope with it.
const QString kLongPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285-if00-port0");

// Written for failure messages: QRect(10, 20, 30, 40) gives "(10,20 30x40)".
QString describe(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The one geometry check: what of the window a user would see cut off.
QStringList cutOff(QWidget &window)
{
    QStringList faults;
    // The search goes through nested children too, so a control inside a frame is checked as well
    // as the frame.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the control would show if the window did, so the check also
        // works on the Setup window, which is never shown here. Children that are windows of their
        // own are not bound by this one's edges.
        if (w->isWindow() || !w->isVisibleTo(&window) ||
            kOutOfSightOnPurpose.contains(w->objectName()))
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        // A widget's own position is relative to its parent, so it is mapped to window coordinates
        // before the comparison.
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!window.rect().contains(place))
            faults << name + " " + describe(place) + " outside " + describe(window.rect());
        // A label's text must fit inside the label itself as well.
        const auto *label = qobject_cast<const QLabel *>(w);
        if (label && !label->text().isEmpty()) {
            // Both rectangles are in the label's own coordinates and need no mapping.
            const QRect room = label->contentsRect();
            // The alignment places the text in the room, so right-aligned text that is too long
            // sticks out on the left. The text is measured as one line, even for a label that
            // would wrap it.
            const QRect text = label->fontMetrics().boundingRect(
                room, int(label->alignment()) | Qt::TextSingleLine, label->text());
            if (!room.contains(text))
                faults << name + " \"" + label->text() + "\" needs " + describe(text) +
                              " in " + describe(room);
        }
    }
    return faults;
}

// The main window on a simulated meter, showing one display state after another.
struct PanelFixture {
    // Members are built in this order: the clock needs the meter, the session needs both, and
    // panel refers into the session.
    SimulatedMeter meter;
    VirtualClock clock{meter};
    Session session;
    PanelWindow &panel = session.panel();

    explicit PanelFixture(const PortChoice &port)
        : session(meter, clock, port.comPort, QString::fromStdString(port.label))
    {
        panel.setDevicePath(QString::fromStdString(port.device));
        std::string error;
        session.load(&error);
        session.line().endPolling();
        panel.show();
    }
    void show(const sim::DisplayState &state)
    {
        // The meter must hold the state before tick() runs, because cutOff() looks at the panel as
        // soon as show() returns.
        meter.setDisplay(state);
        clock.advance(300ms);
        session.poll().tick();
    }
};

// Only Panel rows use this; Port and Setup rows carry PortName just to fill the column.
enum class PanelShows { TAndPercent, TAndMemory, ReadRecord, WidestReadouts, PortName };

// The display states a row goes through, named for the failure message.
std::vector<std::pair<QString, sim::DisplayState>> statesFor(PanelShows shows)
{
    std::vector<std::pair<QString, sim::DisplayState>> states;
    // The numbered kinds give 256 states. The two fixed kinds add one at n = 0 and return at n =
    // 1.
    for (int n = 0; n <= 255; ++n) {
        sim::DisplayState s;
        switch (shows) {
        case PanelShows::TAndPercent: // the tolerance view's item 4: T number and percent
            s = sim::DisplayState::tolerance(4);
            s.tNumber = std::uint8_t(n);
            s.mrNumber = std::uint8_t(n);
            break;
        case PanelShows::TAndMemory: // difference mode with USER, MAX and MIN beside
            s.view |= sim::bits::kDiffMode | sim::bits::kUserOn;
            s.memory |= sim::bits::kMaxOn | sim::bits::kMinOn;
            s.tNumber = std::uint8_t(n);
            // Runs against the T number, so narrow and wide numbers meet: n = 0 gives 0 and 255.
            // From n = 100 to 155 both have three digits.
            s.mrNumber = std::uint8_t(255 - n);
            break;
        case PanelShows::ReadRecord:
            s = sim::DisplayState::readMode(n);
            break;
        case PanelShows::WidestReadouts:
            if (n > 0)
                return states;
            for (auto row : {sim::DisplayState::Upper, sim::DisplayState::Middle,
                             sim::DisplayState::Lower})
                s.readoutRaw(row, 8888, sim::decimals::kTwo, true);
            break;
        case PanelShows::PortName:
            if (n > 0)
                return states;
            // The default state will do, as the name under test comes from the fixture's port.
            break;
        }
        states.emplace_back(QString::number(n), s);
    }
    return states;
}

} // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed namespace
// that holds the enum.
Q_DECLARE_METATYPE(PanelShows)

class GeometryTest : public QObject {
    Q_OBJECT
private slots:
    void everythingInside_data();
    void everythingInside();
};

void GeometryTest::everythingInside_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<PanelShows>("shows");
    QTest::addColumn<QString>("port"); // as typed in the port window
    const QString com3 = QStringLiteral("COM3");
    QTest::newRow("Panel, T and % numbers 0 to 255") << "Panel" << PanelShows::TAndPercent << com3;
    QTest::newRow("Panel, T and M numbers 0 to 255") << "Panel" << PanelShows::TAndMemory << com3;
    QTest::newRow("Panel, R numbers 0 to 255") << "Panel" << PanelShows::ReadRecord << com3;
    QTest::newRow("Panel, widest readouts") << "Panel" << PanelShows::WidestReadouts << com3;
    // Each port is tried in both windows, so these four make eight rows.
    for (const QString &port : {QStringLiteral("COM16"), QStringLiteral("/dev/ttyUSB0"),
                                QStringLiteral("/dev/ttyACM0"), kLongPath}) {
        QTest::addRow("Panel, port %s", qPrintable(port)) << "Panel" << PanelShows::PortName << port;
        QTest::addRow("Port, port %s", qPrintable(port)) << "Port" << PanelShows::PortName << port;
    }
    QTest::newRow("Setup, widest values") << "Setup" << PanelShows::PortName << com3;
}

void GeometryTest::everythingInside()
{
    QFETCH(QString, window);
    QFETCH(PanelShows, shows);
    QFETCH(QString, port);
    if (window == QLatin1String("Panel")) {
        // One panel goes through all states of the row, so each is checked on top of what the one
        // before left behind.
        PanelFixture f(choosePort(port.toStdString()));
        for (const auto &[name, state] : statesFor(shows)) {
            f.show(state);
            const QStringList faults = cutOff(f.panel);
            // The first state with a fault ends the row; its message begins with the state's
            // number and lists every fault found in it.
            QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join("; ")));
        }
    } else if (window == QLatin1String("Port")) {
        PortWindow w({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM0")});
        // Typed in as a user would, since COM16 and the long path are not among the two ports
        // offered.
        w.portBox()->setEditText(port);
        w.show();
        const QStringList faults = cutOff(w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    } else {
        SettingsWindow w;
        MeterSettings widest;
        widest.settingNumber = 255;
        // Eights serve as wide digits, and the minus sign adds a character: "-888.8" is the
        // longest text here.
        widest.targets = {"888.8", "-888.8", "-888.8", "888.8", "0.888", "0.888"};
        widest.tolerances = {"888.8", "888.8", "888.8", "888.8", "888.8", "888.8", "888.8"};
        widest.warningLevel = 255;
        w.showSettings(widest);
        const QStringList faults = cutOff(w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }
}

// Widgets need the QApplication this macro creates; the guiless variant would not provide one.
QTEST_MAIN(GeometryTest)
#include "tst_geometry.moc"
