/*
 * Carries out one command on the meter's line and turns its course into an exit code. The
 * measuring, download and settings commands first listen for a display frame, which shows that the
 * meter is there and brings the flags they check. Displaying and measuring then run on the display
 * poll: pollTick and the poll's callbacks print, and runPoll waits until finish has stored an
 * ending in m_end. Download and settings instead take the line on a lease and exchange with the
 * meter directly. An interrupt acts on both ways through m_interrupted and the measuring flag, or
 * by stopping the clock.
 */
#include "clisession.h"

#include "linelog.h"
#include "meteroutput.h"
#include "recordkeeper.h"
#include "settingsexchange.h"
#include "texts.h"

#include <ctime>

using namespace std::chrono_literals;
using DownloadOutcome = MemoryDownload::Outcome;

CliSession::CliSession(BytePort &port, Clock &clock, Io io, Settings settings,
                       std::function<void()> stopClock)
    : m_port(port), m_clock(clock), m_io(std::move(io)), m_settings(settings),
      m_stopClock(std::move(stopClock)), m_line(port, clock, m_state),
      m_poll(port, clock, m_state, *this)
{
    // The poll's tick is wrapped in pollTick, which has to know whether a frame came during it.
    // Both callbacks hold this, so the session must stay at its address while they are in use.
    m_line.setPollTick([this] { pollTick(); });
    // The poll's waits (its keep-alive, a frame, the meter's return) end as soon
    // as the command is over; logging's handshake, 'G' and pause never do.
    m_poll.setGiveWay([this] { return m_line.pollShouldGiveWay() || shouldEnd(); });
}

CliSession::~CliSession()
{
    // The tick uses this object's members, so polling has to end before they are destroyed.
    m_line.endPolling();
}

// ---- Output.

bool CliSession::print(std::string_view text)
{
    // Nothing to print, or nowhere to print it, counts as success, so it does not end the session.
    if (text.empty() || !m_io.out)
        return true;
    if (m_io.out(text))
        return true;
    // Nobody reads any more: end as cleanly as an interrupt.
    if (!m_end)
        finish(ExitCode::OutputClosed);
    // Logging goes off even if another ending was already set, since further readings would reach
    // nobody.
    m_state.measuring = false;
    return false;
}

void CliSession::tell(std::string_view message)
{
    if (m_io.err)
        m_io.err(message);
}

ExitCode CliSession::silentMeter()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_settings.timeout);
    tell(std::string(texts::kMeterSilent) + " No display frame came for " +
         std::to_string(seconds.count()) +
         " seconds. Check that the meter is switched on and connected, then try again.");
    return ExitCode::MeterSilent;
}

ExitCode CliSession::lineLost()
{
    tell("The line to the meter was lost. Check the cable and the adapter, then try again.");
    return ExitCode::LineLost;
}

void CliSession::finish(ExitCode code)
{
    // The first ending wins. If printing the last reading fails, print stores OutputClosed, and
    // the Done that readingLogged reports right after changes nothing.
    if (!m_end)
        m_end = code;
}

// ---- Time, as the lists stamp their rows: the PC's local date and time.

std::optional<ReadingTime> CliSession::clockDateTime() const
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(m_clock.wallTime());
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return std::nullopt;
    ReadingTime t;
    // std::tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    t.year = static_cast<std::int16_t>(local.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(local.tm_mday);
    t.hour = static_cast<std::uint8_t>(local.tm_hour);
    t.minute = static_cast<std::uint8_t>(local.tm_min);
    t.second = static_cast<std::uint8_t>(local.tm_sec);
    return t;
}

std::string CliSession::clockTime() const
{
    const auto t = clockDateTime();
    return t ? timeOfDayText(*t) : std::string();
}

std::string CliSession::isoNow() const
{
    const auto t = clockDateTime();
    return t ? isoDateTimeText(*t) : std::string();
}

// ---- The display poll.

void CliSession::panelChanged(const PanelView &)
{
    // Only noted here; pollTick acts on it once the tick has returned.
    m_frameThisTick = true;
}

void CliSession::readingLogged(const Reading &reading, const std::string &rowText)
{
    // Counted before printing, so rows are numbered from 1.
    ++m_taken;
    if (m_settings.recorder)
        m_settings.recorder->keepLive(reading, rowText);
    print(m_printer->reading(m_taken, reading));
    // With a wanted count of 0 this never holds, and logging goes on until an interrupt or a
    // failure ends it.
    if (m_wanted > 0 && m_taken >= m_wanted) {
        // As the Measure key stops logging: no further 'G'.
        m_state.measuring = false;
        finish(ExitCode::Done);
    }
}

void CliSession::pollTick()
{
    // Cleared before the tick, so that a frame of an earlier tick is not counted as new.
    m_frameThisTick = false;
    m_poll.tick();
    if (m_frameThisTick) {
        // Only a frame renews this time, so the timeout measures silence and not the length of the
        // command.
        m_lastHeard = m_clock.now();
        if (m_job == Job::Listen)
            finish(ExitCode::Done);
        // The test of m_end keeps a tick that still comes after the ending from printing one more
        // frame.
        if (m_job == Job::Display && !m_end) {
            print(displayText(m_poll.view(), m_state.flags, m_settings.format, isoNow()));
            if (!m_follow)
                finish(ExitCode::Done);
        }
    }
}

bool CliSession::shouldEnd() const
{
    // These conditions mirror the branches in runPoll. One added here without its branch there
    // would make that loop spin, because the wait would end at once and nothing would finish.
    // While a measurement is due an interrupt does not count yet, so the reading in progress can
    // still arrive.
    return m_end || !m_port.isConnected() || m_clock.now() - m_lastHeard >= m_settings.timeout ||
           (m_interrupted && !m_state.measurementDue);
}

ExitCode CliSession::runPoll()
{
    // Silence is counted from here, not from a frame seen before the line was used for something
    // else.
    m_lastHeard = m_clock.now();
    m_line.startPolling();
    // The wait runs to the last frame heard plus the timeout. With 10 seconds and a frame at
    // second 12 it ends at 22; if another came at 15, the loop finds only 7 seconds of silence and
    // waits on until 25. A lost port is tested before silence, so that a pulled cable is not
    // reported as a silent meter.
    while (!m_end) {
        if (m_clock.stopping())
            finish(m_interrupted.value_or(ExitCode::Interrupted));
        else if (!m_port.isConnected())
            finish(lineLost());
        else if (m_interrupted && !m_state.measurementDue)
            finish(*m_interrupted);
        else if (m_clock.now() - m_lastHeard >= m_settings.timeout)
            finish(silentMeter());
        else
            m_clock.waitUntil(m_lastHeard + m_settings.timeout, [this] { return shouldEnd(); });
    }
    m_line.endPolling();
    return *m_end;
}

// The first interrupt lets a poll end in good order: runPoll sees m_interrupted and finishes. A
// second one, or the first during a download or settings read, where m_job is None, stops the
// clock.
void CliSession::interrupt(ExitCode code)
{
    // A display followed or readings taken until Ctrl+C end normally by it.
    const bool openEnded =
        (m_job == Job::Display && m_follow) || (m_job == Job::Measure && m_wanted == 0);
    const ExitCode ending = openEnded ? ExitCode::Done : code;
    const bool again = m_interrupted.has_value();
    m_interrupted = ending;
    if (m_job == Job::Measure && !again) {
        // The reading whose 'G' went out is still listed; no further 'G'.
        m_state.measuring = false;
        return;
    }
    if ((m_job == Job::Display || m_job == Job::Listen) && !again)
        return;
    // A download or settings read, or a second Ctrl+C: every wait ends now.
    if (m_stopClock)
        m_stopClock();
}

// ---- The commands.

ExitCode CliSession::listen()
{
    m_job = Job::Listen;
    const ExitCode code = runPoll();
    // With the job back at None, an interrupt during the download or settings exchange goes
    // straight to stopping the clock. The ending is cleared because it belongs to the listening;
    // left set, it would end the command's own runPoll at once.
    m_job = Job::None;
    m_end.reset();
    return code;
}

ExitCode CliSession::display(bool follow)
{
    m_job = Job::Display;
    m_follow = follow;
    // If the header cannot be printed, m_end is already set, so runPoll skips its loop and returns
    // OutputClosed.
    if (m_settings.format == OutputFormat::Csv)
        print(displayCsvHeader());
    return runPoll();
}

ExitCode CliSession::measure(int count)
{
    if (const ExitCode heard = listen(); heard != ExitCode::Done)
        return heard;
    // As the Measure key does nothing in the meter's set-up mode.
    if (m_state.flags.setMode) {
        tell("The meter is in its set-up mode (SET): no measurement can be taken. Leave it on "
             "the meter, then try again.");
        return ExitCode::MeterSilent;
    }
    m_job = Job::Measure;
    m_wanted = count;
    // Must exist before logging starts, as readingLogged uses it without a check.
    m_printer.emplace(m_settings.format, ReadingPrinter::Source::Live, m_settings.judge);
    print(m_printer->begin());
    LinkStatus status = LinkStatus::Ok;
    {
        // The lease ends with this block, before runPoll starts the poll again.
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Measure);
        // Logging runs from the handshake on, as when the Measure key starts it.
        m_state.measuring = true;
        status = startLogging(m_port, m_clock, m_state, m_poll);
    }
    ExitCode code = ExitCode::Done;
    if (status == LinkStatus::Stopped) {
        code = m_interrupted.value_or(ExitCode::Interrupted);
    } else if (status != LinkStatus::Ok) {
        // A failed handshake alone does not say why; the port's state separates a lost line from a
        // meter that did not answer.
        if (!m_port.isConnected()) {
            code = lineLost();
        } else {
            tell(std::string(texts::kMeterSilent) + " " + texts::kMeterSilentDetail);
            code = ExitCode::MeterSilent;
        }
    } else {
        // An interrupt may have come during the handshake. Switching logging off here lets runPoll
        // end once no reading is due.
        if (m_interrupted)
            m_state.measuring = false;
        code = runPoll();
    }
    m_state.measuring = false;
    print(m_printer->end(linelog::isoUtcText(linelog::millisecondsOf(m_clock.wallTime()))));
    m_notPassed = m_printer->notPassed();
    if (m_settings.judge)
        tell(judgedSummary(*m_printer, m_settings.judge->standard()));
    // Only a normal ending turns into NotPassed; an interrupt, a lost line or a silent meter keeps
    // its own code.
    if (code == ExitCode::Done && m_notPassed > 0)
        code = ExitCode::NotPassed;
    return code;
}

void CliSession::downloadProgress(std::size_t received, std::size_t expected)
{
    if (m_io.progress)
        m_io.progress(received, expected);
}

ExitCode CliSession::download(const DownloadWriter &writer)
{
    if (const ExitCode heard = listen(); heard != ExitCode::Done)
        return heard;
    // As the Memory key refuses it.
    if (m_state.flags.readMode || m_state.flags.readNoNumber) {
        tell("Error! Read Mode! The meter shows a stored reading: leave its read mode, then "
             "try again.");
        return ExitCode::MeterSilent;
    }
    MemoryDownload d;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Memory, MeterLine::Busy::Mark);
        d = downloadMemory(m_port, m_clock, m_state, *this);
    }
    const std::string arrived = std::to_string(d.recordsReceived()) + " of the " +
                                std::to_string(d.records) + " records arrived";
    // Complete and NoData go on, so an empty memory still yields a file or a printed frame without
    // readings. The other outcomes return here, before anything is recorded or written, so a
    // partial download leaves no trace.
    switch (d.outcome) {
    case DownloadOutcome::Complete:
        break;
    case DownloadOutcome::NoData:
        tell("No Data in Memory");
        break;
    case DownloadOutcome::Stopped:
        tell("Interrupted: the memory download was cut short, and nothing was written.");
        return m_interrupted.value_or(ExitCode::Interrupted);
    case DownloadOutcome::MeterSilent:
        tell(std::string(texts::kMeterSilent) + " " + texts::kMeterSilentDetail);
        return ExitCode::MeterSilent;
    case DownloadOutcome::LineLost:
        tell("The line to the meter was lost during the memory download: " + arrived +
             ". Nothing was written; check the cable and the adapter, then download again "
             "(the meter keeps its records).");
        return ExitCode::LineLost;
    case DownloadOutcome::StoppedShort:
        tell("The memory download stopped short: " + arrived +
             (d.resumedAfterPause ? ", and what the meter sent after the break was no part of it."
                                  : ", then the meter sent nothing more for 2 seconds.") +
             " Nothing was written; download again (the meter keeps its records).");
        return ExitCode::LineLost;
    }
    // Recorded before the writer runs, so the readings are kept even if the file cannot be
    // written.
    if (m_settings.recorder)
        m_settings.recorder->keepMemory(d, linelog::millisecondsOf(m_clock.wallTime()));
    if (writer)
        return writer(d);
    ReadingPrinter printer(m_settings.format, ReadingPrinter::Source::Memory, m_settings.judge);
    print(printer.begin());
    // listen cleared m_end, so here it is set when a print fails; the loop then stops instead of
    // formatting rows nobody reads.
    for (std::size_t i = 0; i < d.readings.size() && !m_end; ++i)
        print(printer.reading(int(i) + 1, d.readings[i]));
    print(printer.end(linelog::isoUtcText(linelog::millisecondsOf(m_clock.wallTime()))));
    if (m_end)
        return *m_end;
    m_notPassed = printer.notPassed();
    if (m_settings.judge)
        tell(judgedSummary(printer, m_settings.judge->standard()));
    return m_notPassed > 0 ? ExitCode::NotPassed : ExitCode::Done;
}

ExitCode CliSession::settings()
{
    if (const ExitCode heard = listen(); heard != ExitCode::Done)
        return heard;
    SettingsRead read;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Settings, MeterLine::Busy::Mark);
        read = readSettings(m_port, m_clock, m_state);
    }
    switch (read.status) {
    case LinkStatus::Ok:
        print(settingsText(read.settings, m_settings.format));
        // The value is Done unless the print above failed and stored OutputClosed.
        return m_end.value_or(ExitCode::Done);
    case LinkStatus::Stopped:
        return m_interrupted.value_or(ExitCode::Interrupted);
    case LinkStatus::PortError:
        tell("The line to the meter was lost while its settings were read. Check the cable "
             "and the adapter, then try again.");
        return ExitCode::LineLost;
    default:
        break;
    }
    // failedLetter tells which request got no usable reply. 'A' is reported as a silent meter, 'E'
    // as the target and other letters as the tolerances; all of them share one exit code, so the
    // message makes the difference.
    if (read.failedLetter == 'A') {
        tell(std::string(texts::kMeterSilent) + " " + texts::kMeterSilentDetail);
    } else {
        const std::string what = read.failedLetter == 'E' ? "target" : "tolerances";
        tell("The meter's " + what + " could not be read. Three replies in a row to the " + what +
             " request ('" + read.failedLetter +
             "') were missing, incomplete after 2 seconds or malformed.");
    }
    return ExitCode::MeterSilent;
}
