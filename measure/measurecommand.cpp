#include "measurecommand.h"

#include "displaypoll.h"
#include "listwindows.h"
#include "readinglistwindow.h"

MeasureCommand::MeasureCommand(MeterLine &line, DisplayPoll &poll, ListWindows &lists,
                               QObject *parent)
    : QObject(parent), m_line(line), m_poll(poll), m_lists(lists)
{
    connect(&m_lists, &ListWindows::liveListClosed, this, &MeasureCommand::listClosed);
}

void MeasureCommand::run()
{
    // Stopping needs no line: the tick in progress finishes its step.
    if (m_line.state().measuring) {
        stop();
        return;
    }
    m_line.request(MeterLine::Use::Measure, [this] { start(); });
}

void MeasureCommand::start()
{
    MeterState &state = m_line.state();
    if (state.measuring || state.flags.setMode)
        return;
    // Logging was stopped before the reading of its last 'G' was listed: listed
    // now, before the start's own 'G' replaces it (unless the meter is not heard).
    if (state.measurementDue && m_linkHeard) {
        m_line.pollOnce();
        if (state.flags.setMode)
            return;
    }
    bool silent = false;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Measure);
        if (!lease)
            return;
        emit measuringChanged(true);
        m_lists.showLiveList();
        state.measuring = true;
        const LinkStatus status = startLogging(m_line.port(), m_line.clock(), state, m_poll);
        if (status == LinkStatus::Stopped)
            return;
        if (status != LinkStatus::Ok) {
            stop();
            silent = true;
        }
    }
    // Told once the line is free again, so the poll runs under the message.
    if (silent && m_reportSilent)
        m_reportSilent();
}

void MeasureCommand::stop()
{
    m_line.state().measuring = false;
    emit measuringChanged(false);
}

void MeasureCommand::listClosed()
{
    m_line.state().measurementDue = false; // its row would go with List's rows
    stop();
}
