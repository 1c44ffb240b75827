#include "program.h"

#include "help.h"
#include "linelogsaving.h"
#include "listwindows.h"
#include "livejournal.h"
#include "meterline.h"
#include "panelwindow.h"
#include "plots.h"
#include "readinglistwindow.h"
#include "session.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QTimer>

namespace {

QStringList systemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    ports.sort();
    return ports;
}

} // namespace

Program::Program(const QStringList &files)
    : m_files(files, m_clock), m_startup(m_clock, systemPorts())
{
    m_files.setListsSetUp([](ListWindows &lists) { usePlotWindows(lists); });
    m_startup.setSessionSetUp([this](Session &session) { setUpSession(session); });
    // Rows an earlier run left unsaved are offered once the main window is up,
    // after the port window and not in its way; then the files named on the
    // command line open.
    connect(&m_startup, &Startup::panelShown, this, [this] {
        QTimer::singleShot(0, m_startup.panel(), [this] {
            if (Session *session = m_startup.session()) {
                session->lists().offerLeftRows();
                m_files.openIn(*session);
            }
        });
    });
    // A port that does not open ends the program, unless there are files to
    // show: then it goes on as if the port window had been closed.
    connect(&m_startup, &Startup::failed, this, [this] {
        if (m_files.isEmpty())
            QCoreApplication::exit(1);
        else
            m_startup.portWindow().close();
    });
    // Closing the port window before a choice ends the program, once the files
    // named on the command line have been shown without the meter and closed.
    connect(&m_startup, &Startup::abandoned, this,
            [this] { m_files.openWithoutLine(&QCoreApplication::quit); });
}

void Program::start()
{
    m_startup.portWindow().show();
}

void Program::setUpSession(Session &session)
{
    // The "Plot" key of the lists opens their charts.
    usePlotWindows(session.lists());
    // The "Help" key beside the meter's keys, its About box outside the exchanges.
    PanelWindow &panel = session.panel();
    MeterLine &line = session.line();
    const DialogRunner outsideExchanges = [&line](std::function<void()> dialog) {
        line.outsideExchanges(std::move(dialog));
    };
    addHelpKey(panel, *panel.toolbar(), outsideExchanges);
    // "Save line log…" in its menu: the last ten minutes on the chosen port.
    addLineLogSaving(panel, outsideExchanges, {[this] { return m_startup.lineLogText(); }, {}, {}});
    // Live rows survive a crash in a journal in the user's data folder.
    session.lists().useJournal(journalFolder());
}
