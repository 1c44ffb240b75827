#pragma once

#include "cliarguments.h"
#include "displaypoll.h"
#include "exitcode.h"
#include "memorydownload.h"
#include "meterline.h"
#include "readingprinter.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class RecordKeeper;
class StandardJudge;

// tintrix-cli's commands against the meter, without windows: the same line owner,
// display poll, live logging's start and step, memory download and settings read
// as Tintrix's windows use, on any port and clock (the program's, or the tests'
// simulated meter in virtual time).
//
// Each command ends with an exit code. The meter counts as silent once no
// display frame has come for the timeout (and a handshake that gets no reply
// within its 5 s is silent at once); a line that goes is LineLost at once.
// interrupt() is Ctrl+C: a command ends cleanly, logging after the reading in
// progress (a second interrupt ends that wait too).
class CliSession : private PollObserver, private DownloadObserver {
public:
    struct Io {
        // Data for standard output; false when it can take no more (a closed pipe).
        std::function<bool(std::string_view)> out;
        // Messages for standard error.
        std::function<void(std::string_view)> err;
        // A download's progress, received and expected bytes, where wanted.
        std::function<void(std::size_t, std::size_t)> progress;
    };
    struct Settings {
        OutputFormat format = OutputFormat::Text;
        std::chrono::milliseconds timeout{10'000};
        const StandardJudge *judge = nullptr;
        RecordKeeper *recorder = nullptr; // --record
    };

    // stopClock makes the clock's waits return at once from then on (its
    // stopping() becomes true), for an interrupt that must not wait.
    CliSession(BytePort &port, Clock &clock, Io io, Settings settings,
               std::function<void()> stopClock);
    ~CliSession() override;

    // The display once, or every frame until interrupted (then Done).
    ExitCode display(bool follow);
    // count readings as live logging takes them (0: until interrupted, then Done).
    ExitCode measure(int count);
    // The memory: handshake and 'N'. The readings are printed unless a writer is
    // given, which gets them once the download is complete (and decides the
    // exit code, CannotWrite when it could not write them).
    using DownloadWriter = std::function<ExitCode(const MemoryDownload &)>;
    ExitCode download(const DownloadWriter &writer = {});
    // The target and tolerances ('E' and 'F').
    ExitCode settings();

    // Ctrl+C or SIGTERM: ends the command (see above); `code` is what an
    // interrupted command ends with.
    void interrupt(ExitCode code);

    // The readings that did not pass the standard, so far.
    int notPassed() const { return m_notPassed; }

private:
    // PollObserver
    void pollCountShown(int) override {}
    void panelChanged(const PanelView &view) override;
    void rowLogged(const std::string &) override {}
    void readingLogged(const Reading &reading, const std::string &rowText) override;
    std::string clockTime() const override;
    std::optional<ReadingTime> clockDateTime() const override;
    void linkLost() override {}
    void linkHeard() override {}
    // DownloadObserver
    void downloadStarting(int) override {}
    void downloadProgress(std::size_t received, std::size_t expected) override;

    void pollTick();
    ExitCode runPoll();
    bool shouldEnd() const;
    void finish(ExitCode code);
    bool print(std::string_view text);
    void tell(std::string_view message);
    ExitCode silentMeter();
    ExitCode lineLost();
    std::string isoNow() const;

    BytePort &m_port;
    Clock &m_clock;
    Io m_io;
    Settings m_settings;
    std::function<void()> m_stopClock;
    MeterState m_state;
    MeterLine m_line;
    DisplayPoll m_poll;

    // Until the meter is heard (a display frame), as Tintrix's display poll hears
    // it before any key is pressed: a meter still busy with a reply (a download
    // cut short by an earlier run) is done with it by then.
    ExitCode listen();

    enum class Job { None, Listen, Display, Measure } m_job = Job::None;
    bool m_follow = false;
    int m_wanted = 0;
    int m_taken = 0;
    std::optional<ReadingPrinter> m_printer;
    int m_notPassed = 0;
    bool m_frameThisTick = false;
    std::chrono::milliseconds m_lastHeard{0};
    std::optional<ExitCode> m_end;
    std::optional<ExitCode> m_interrupted;
};
