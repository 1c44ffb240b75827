// The fault matrix, end to end: the program as main() builds it (the serial port
// adapter, the event-loop clock, the main window with its commands) against
// meter-sim on a pseudo-terminal at 19200 baud, one row per fault that the meter,
// the line, the device or the disk can bring.
//
// Each row states what the user is to see: whether "No COM" shows, which messages
// appear, what the windows hold. Every row also checks what the program promises
// whatever goes wrong: no reading is lost (rows logged or downloaded before the
// fault stay as they were, and while logging every 'G' after a valid handshake
// gives exactly one row), an earlier data file is untouched, the meter is heard
// again once the fault is over, and the program does not spin: its CPU time over
// the row stays far below the row's own time, which a loop spinning on a lost line
// or a failing file would take whole.
#include "controlpanel.h"
#include "eventloopclock.h"
#include "filetransfer.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "memorycommand.h"
#include "memorydownload.h"
#include "meterbytes.h"
#include "metersimprocess.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "serialbyteport.h"
#include "session.h"
#include "settingscommand.h"
#include "settingsexchange.h"
#include "settingswindow.h"
#include "simulatedmeter.h"
#include "startup.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const QString kPort = QStringLiteral("meter"); // LblCOM while the meter is heard
const QString kNoCom = QStringLiteral("No COM");
// An earlier data file, as a user saved it on another day.
const QByteArray kEarlierFile = "Time\tX\tY\tZ\t\r\n09:15:02\t41.23\t-1.500\t0.890\t\r\n"
                                "09:15:05\t41.20\t-1.498\t0.891\t\r\n";

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// File dialogs that answer as the row says, and record what they are asked to show.
class Dialogs : public ListDialogs {
public:
    explicit Dialogs(QStringList &messages) : m_messages(messages) {}
    std::optional<QString> saveName, openName;
    std::function<void()> openChosen; // runs as the open dialog closes

    std::optional<QString> chooseSaveName(QWidget *, const QString &) override { return saveName; }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        if (openChosen)
            openChosen();
        return openName;
    }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override { m_messages << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }

private:
    QStringList &m_messages;
};

// Root passes every file permission check. Where a row needs the checks, this
// thread gives up, for the length of the scope, the capabilities that pass them
// (DAC override, read search, file owner), so that they apply to it as to any
// user. Not needed when the tests run as a user.
class PermissionChecks {
public:
    PermissionChecks()
    {
        if (::geteuid() != 0) {
            m_active = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionChecks()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
    bool m_dropped = false;
};

// A small tmpfs, to fill up: a disk that is full for real, not a stand-in.
class SmallDisk {
public:
    SmallDisk(const QString &path, int kib) : m_path(path.toLocal8Bit())
    {
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        m_mounted = ::mount("tintrix-small-disk", m_path.constData(), "tmpfs",
                            MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0;
        if (!m_mounted)
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    // Fills the disk with a filler file until only `left` bytes are free.
    bool fillLeaving(const QString &filler, off_t left)
    {
        const int fd = ::open(filler.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block.constData(), block.size())) > 0;)
            size += n;
        const bool full = errno == ENOSPC;
        const bool ok = full && size > left && ::ftruncate(fd, size - left) == 0;
        ::close(fd);
        return ok;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_why;
};

// Where no tmpfs can be mounted, a file size limit cuts a write short the same
// way a full disk does (with EFBIG, "File too large", for ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = SIG_DFL;
};

class Program;

// Steps carried out in order, each when its condition holds, from a timer: timers
// fire inside the nested event loops of the program's waits too, so a step can
// act in the middle of a poll tick, a download or a wait for the link. The timer
// also notes every text the port label shows.
class Steps {
public:
    explicit Steps(Program &program);
    void add(std::function<bool()> when, std::function<void()> then = {})
    {
        m_steps.emplace_back(std::move(when), std::move(then));
    }
    // Runs the steps; false (with the step that waits) when they have not all
    // been carried out within the time.
    bool run(int timeoutMs, QString *where)
    {
        if (QTest::qWaitFor([this] { return m_next == m_steps.size(); }, timeoutMs))
            return true;
        *where = QStringLiteral("step %1 of %2 still waits").arg(m_next + 1).arg(m_steps.size());
        return false;
    }

private:
    QTimer m_timer;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    std::size_t m_next = 0;
};

// The program as main() builds it, with the meter on a pseudo-terminal. Its
// messages are recorded instead of shown, and its file dialogs answer as the row
// sets them.
class Program {
public:
    QStringList messages; // every message box, by its text, in order
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("meter"));
    MeterSim sim;
    EventLoopClock clock;
    SerialBytePort port{link, kPort};
    Dialogs dialogs{messages};
    QStringList comTexts; // the texts LblCOM showed, each change once
    SettingsCommand *settings = nullptr;
    MemoryCommand *memory = nullptr;

    explicit Program(const QStringList &simArguments) : sim(link, simArguments) {}
    ~Program()
    {
        m_session.reset();
        m_startup.reset();
    }

    // Starts the main window on the line directly, as the port window would.
    bool start()
    {
        if (!sim.started())
            return false;
        m_session = std::make_unique<Session>(port, clock, 0, kPort, &dialogs, record());
        std::string reason;
        if (!m_session->load(&reason))
            return false;
        m_session->panel().show();
        install(*m_session);
        return QTest::qWaitFor([this] { return !m_session->poll().view().up.text.empty(); }, 5000);
    }

    // Starts through the port window, as a user does, typing the link's path.
    // Returns the failure's detail, or nothing when the main window opened.
    std::optional<QString> startFromPortWindow()
    {
        m_startup = std::make_unique<Startup>(clock, QStringList());
        m_startup->setShowMessage(record());
        m_startup->setSessionSetUp([this](Session &session) { install(session); });
        std::optional<QString> failure;
        m_startup->setFailureBox([&](const QString &text, const QString &detail) {
            messages << text;
            failure = detail;
        });
        m_startup->choose(link);
        return failure;
    }

    Session *session() const { return m_startup ? m_startup->session() : m_session.get(); }
    PanelWindow *panel() const
    {
        if (m_startup)
            return m_startup->panel();
        return m_session ? &m_session->panel() : nullptr;
    }
    QString com() const { return panel()->findChild<QLabel *>(QStringLiteral("LblCOM"))->text(); }
    QString pollCountShown() const
    {
        return panel()->findChild<QLabel *>(QStringLiteral("LblWith232"))->text();
    }
    void noteCom()
    {
        if (panel() && (comTexts.isEmpty() || comTexts.back() != com()))
            comTexts << com();
    }
    // A key press as its own event, so that a step that presses it does not wait
    // for the command to end (steps go on inside the command's waits).
    void press(const QString &key)
    {
        QTimer::singleShot(0, panel(), [this, key] { panel()->pressKey(key); });
    }
    ReadingListWindow *list() const { return session()->lists().list(); }
    ReadingListWindow *dataList() const { return session()->lists().dataList(); }
    ReadingListWindow *fileList() const { return session()->lists().fileList(); }
    int loggedRows() const { return list() ? list()->rowCount() - 1 : 0; }
    SettingsWindow *settingsWindow() const { return settings->window(); }
    bool downloading() const { return memory->downloadFilling(); }

    static QStringList rows(const ReadingListWindow *window)
    {
        QStringList out;
        for (int r = 1; window && r < window->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 28; ++c)
                cells << window->cellText(r, c);
            out << cells.join('\t');
        }
        return out;
    }

private:
    ShowMessage record()
    {
        return
            [this](QMessageBox::Icon, const QString &text, const QString &) { messages << text; };
    }
    void install(Session &session)
    {
        session.setMessageBox([this](const QString &text, const QString &) { messages << text; });
        settings = &session.settings();
        memory = &session.memory();
    }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<Startup> m_startup;
};

Steps::Steps(Program &program)
{
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this, &program] {
        program.noteCom();
        while (m_next < m_steps.size() && m_steps[m_next].first()) {
            if (m_steps[m_next].second)
                m_steps[m_next].second();
            ++m_next;
        }
    });
    m_timer.start();
}

// The rows meter-sim's records give in a data list, made the same way in-process.
QStringList recordRows(int records)
{
    SimulatedMeter same;
    same.setPlausibleRecords(records);
    QStringList rows;
    for (const std::string &row : memoryRows(sim::memoryReply(same.records()), records))
        rows << QString::fromStdString(row);
    return rows;
}

// 'E' and 'F' as meter-sim answers them, as the settings window shows them.
void verifySettingsShown(const SettingsWindow *window)
{
    QVERIFY(window);
    const sim::MeterSettingsScript s = sim::LivelyModel::defaultSettings();
    QCOMPARE(window->numberText(), QString::number(s.settingNumber));
    QCOMPARE(window->targetText(0), QString::fromStdString(formatSetting(s.targets[0])));
    QCOMPARE(window->toleranceText(6), QString::fromStdString(formatSetting(s.tolerances[6])));
    QCOMPARE(window->toleranceText(7), QString::number(s.warningLevel) + '%');
}

enum class Fault {
    Silence,
    Garbage,
    Misframe,
    HandshakeInvalidThenValid,
    HandshakeInvalidForGood,
    HandshakeInvalidWhileLogging,
    SettingsReplyCut,
    DownloadCut,
    DownloadCutDisplayGoesOn,
    LineLostDuringDownload,
    LineLostDuringSettings,
    LineLostDuringLogging,
    LineBack,
    DeviceTaken,
    PermissionRefused,
    DiskFull,
    ReadOnlyFolder,
    FileVanishesBeforeOpen,
    FileVanishesWhileLoading,
};

// An invalid handshake reply: all there, but the last byte is not ETX.
const QByteArray kInvalidHandshake = "reply A 02 ff 0c ff 04";
// The handshake gives up after 5 s of 0.2-second attempts.
constexpr int kAttemptsInFiveSeconds = 25;

} // namespace

Q_DECLARE_METATYPE(Fault)

class FaultMatrixTest : public QObject {
    Q_OBJECT
private slots:
    void faultMatrix_data();
    void faultMatrix();
};

void FaultMatrixTest::faultMatrix_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("noCom");           // "No COM" shows on the way
    QTest::addColumn<QStringList>("messages"); // the messages shown, as patterns, in order
    QTest::addColumn<int>("records");          // meter-sim's stored records, with still
                                               // readings; 0: a lively meter

    const QString silent = QStringLiteral("^The meter does not answer\\.$");
    // The system's reason comes after the file's name.
    const QString notSaved = QStringLiteral("(?s)^The list could not be saved as\\n.*");
    const QString noDevice = QStringLiteral("^No device found, try again!$");

    // The meter.
    QTest::newRow("silence while logging: No COM until the meter speaks again, then logging "
                  "goes on")
        << Fault::Silence << true << QStringList{} << 0;
    QTest::newRow("garbage while logging: the display and logging go on, no row from garbage")
        << Fault::Garbage << false << QStringList{} << 0;
    QTest::newRow("misframed frames while logging: dropped, logging goes on")
        << Fault::Misframe << false << QStringList{} << 0;
    QTest::newRow("invalid handshakes, then a valid one: Cal shows the settings")
        << Fault::HandshakeInvalidThenValid << false << QStringList{} << 0;
    QTest::newRow("invalid handshakes for 5 s: Cal says the meter does not answer; Cal again "
                  "shows the settings")
        << Fault::HandshakeInvalidForGood << false << QStringList{silent} << 0;
    QTest::newRow("invalid handshakes for 5 s while logging: No COM, then logging goes on")
        << Fault::HandshakeInvalidWhileLogging << true << QStringList{} << 0;
    QTest::newRow("a target reply cut short: Cal asks again and shows the settings")
        << Fault::SettingsReplyCut << false << QStringList{} << 0;
    QTest::newRow("a download cut short (the meter stops half way): the whole records listed, "
                  "with a word")
        << Fault::DownloadCut << false
        << QStringList{QStringLiteral("^The memory download stopped short: \\d+ of the 60 "
                                      "records arrived\\.$")}
        << 60;
    QTest::newRow("a download cut short (bytes lost, the display goes on): the whole records "
                  "listed, with a word")
        << Fault::DownloadCutDisplayGoesOn << false
        << QStringList{QStringLiteral("^The memory download stopped short: 5 of the 12 records "
                                      "arrived\\.$")}
        << 12;
    // The line.
    QTest::newRow("line lost during a download: the whole records listed, No COM until the "
                  "line is back")
        << Fault::LineLostDuringDownload << true
        << QStringList{QStringLiteral("^The line to the meter was lost during the memory "
                                      "download: \\d+ of the 60 records arrived\\.$")}
        << 60;
    QTest::newRow("line lost during a settings read: a word, No COM until the line is back")
        << Fault::LineLostDuringSettings << true
        << QStringList{QStringLiteral("^The line to the meter was lost while its settings were "
                                      "read\\.$")}
        << 0;
    QTest::newRow("line lost during logging: No COM until the line is back, then logging goes "
                  "on")
        << Fault::LineLostDuringLogging << true << QStringList{} << 0;
    QTest::newRow("the line back: the port label and the commands work again")
        << Fault::LineBack << true << QStringList{} << 12;
    // The device.
    QTest::newRow("device taken by another program: the start says so; once free it starts, "
                  "and then keeps the device")
        << Fault::DeviceTaken << false << QStringList{noDevice} << 0;
    QTest::newRow("permission refused: the start says so")
        << Fault::PermissionRefused << false << QStringList{noDevice} << 0;
    // The disk.
    QTest::newRow("disk full during a save: a word, the rows stay, the earlier file is unchanged")
        << Fault::DiskFull << false << QStringList{notSaved} << 60;
    QTest::newRow("a read-only folder: a word, the rows stay, nothing is written there")
        << Fault::ReadOnlyFolder << false << QStringList{notSaved + "Permission denied"} << 60;
    QTest::newRow("a file that vanishes before it is opened: a word, the display goes on")
        << Fault::FileVanishesBeforeOpen << false
        << QStringList{QStringLiteral("^The file\\n.*vanishing\\.tnd\\ncould not be opened\\.\\n\\n"
                                      "No such file or directory")}
        << 0;
    QTest::newRow("a file that vanishes while it is read: every row is read")
        << Fault::FileVanishesWhileLoading << false << QStringList{} << 0;
}

void FaultMatrixTest::faultMatrix()
{
    QFETCH(Fault, fault);
    QFETCH(bool, noCom);
    QFETCH(QStringList, messages);
    QFETCH(int, records);

    QStringList simArguments;
    if (records > 0)
        simArguments = {"--no-lively", "--records", QString::number(records)};

    const double cpuAtStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();

    Program program(simArguments);
    QVERIFY(program.dir.isValid());
    // An earlier file where the row saves, unless the row puts it elsewhere.
    QString earlier = program.dir.filePath(QStringLiteral("earlier.tnd"));
    QVERIFY(writeFile(earlier, kEarlierFile));
    const bool startsFromPortWindow =
        fault == Fault::DeviceTaken || fault == Fault::PermissionRefused;
    if (startsFromPortWindow)
        QVERIFY(program.sim.started());
    else
        QVERIFY(program.start());

    Steps steps(program);
    QString where;
    std::unique_ptr<SmallDisk> disk; // goes before the folder it is mounted in
    // Rows logged before the fault, and the count when it was over.
    QStringList logged;
    int loggedAtRecovery = 0;
    QElapsedTimer since;
    auto startLogging = [&] { steps.add([] { return true; }, [&] { program.press("Measure"); }); };
    auto onFirstRow = [&](std::function<void()> makeFault) {
        steps.add([&] { return program.loggedRows() >= 1; },
                  [&, makeFault] {
                      logged = Program::rows(program.list());
                      since.start();
                      makeFault();
                  });
    };
    auto recovered = [&] { loggedAtRecovery = program.loggedRows(); };
    auto loggingGoesOn = [&] {
        steps.add(
            [&] { return program.com() == kPort && program.loggedRows() > loggedAtRecovery; });
    };
    auto after = [&](int ms, std::function<void()> then) {
        steps.add([&, ms] { return since.isValid() && since.elapsed() >= ms; }, std::move(then));
    };
    auto whenNoCom = [&](std::function<void()> then) {
        steps.add([&] { return program.com() == kNoCom; },
                  [&, then] {
                      since.start();
                      if (then)
                          then();
                  });
    };
    auto whenHeard = [&](std::function<void()> then = {}) {
        steps.add([&] { return program.com() == kPort; }, std::move(then));
    };
    // DataList holds this many rows (header included) and no download runs.
    auto downloaded = [&](int rows) {
        return program.dataList() && !program.downloading() &&
               program.dataList()->rowCount() == rows;
    };
    auto halfDownloaded = [&] {
        const QString caption = program.dataList()->windowTitle();
        return program.downloading() && caption.endsWith(QLatin1String("% Completed")) &&
               caption.section('%', 0, 0).toDouble() >= 40;
    };
    // "...: 23 of the 60 records arrived."
    auto recordsArrived = [](const QString &message) {
        return message.section(QStringLiteral(": "), 1).section(' ', 0, 0).toInt();
    };

    switch (fault) {
    case Fault::Silence:
        startLogging();
        onFirstRow([&] { program.sim.send("silence on"); });
        whenNoCom({});
        after(1000, [&] {
            program.sim.send("silence off");
            recovered();
        });
        loggingGoesOn();
        QVERIFY2(steps.run(60000, &where), qPrintable(where));
        break;

    case Fault::Garbage:
        // Two seconds' worth of noise on the line, in the middle of frames and replies.
        startLogging();
        onFirstRow([&] { program.sim.send("garbage 4000"); });
        after(2500, recovered);
        loggingGoesOn();
        QVERIFY2(steps.run(30000, &where), qPrintable(where));
        break;

    case Fault::Misframe:
        // Five seconds of frames with a wrong end byte: more than one logging pause.
        startLogging();
        onFirstRow([&] { program.sim.send("misframe 40"); });
        after(5000, recovered);
        loggingGoesOn();
        QVERIFY2(steps.run(30000, &where), qPrintable(where));
        break;

    case Fault::HandshakeInvalidThenValid:
        for (int i = 0; i < 3; ++i)
            program.sim.send(kInvalidHandshake);
        steps.add([] { return true; }, [&] { program.press("Cal"); });
        steps.add([&] { return program.settingsWindow() != nullptr; });
        QVERIFY2(steps.run(10000, &where), qPrintable(where));
        verifySettingsShown(program.settingsWindow());
        QTRY_COMPARE(program.sim.count("rx F"), 1);
        // The three invalid replies were asked again, then one handshake each.
        QVERIFY(program.sim.count("rx A") >= 3 + 2);
        QCOMPARE(program.sim.count("rx E"), 1);
        break;

    case Fault::HandshakeInvalidForGood:
        for (int i = 0; i < kAttemptsInFiveSeconds; ++i)
            program.sim.send(kInvalidHandshake);
        steps.add([] { return true; }, [&] { program.press("Cal"); });
        steps.add([&] { return !program.messages.isEmpty(); }, [&] { program.press("Cal"); });
        steps.add([&] { return program.settingsWindow() != nullptr; });
        QVERIFY2(steps.run(20000, &where), qPrintable(where));
        verifySettingsShown(program.settingsWindow());
        QCOMPARE(program.sim.count("rx E"), 1);
        break;

    case Fault::HandshakeInvalidWhileLogging: {
        startLogging();
        onFirstRow([&] {
            for (int i = 0; i < kAttemptsInFiveSeconds; ++i)
                program.sim.send(kInvalidHandshake);
        });
        whenNoCom({});
        whenHeard(recovered);
        loggingGoesOn();
        QVERIFY2(steps.run(60000, &where), qPrintable(where));
        break;
    }

    case Fault::SettingsReplyCut:
        program.sim.send("cut 10 E");
        steps.add([] { return true; }, [&] { program.press("Cal"); });
        steps.add([&] { return program.settingsWindow() != nullptr; });
        QVERIFY2(steps.run(10000, &where), qPrintable(where));
        verifySettingsShown(program.settingsWindow());
        QTRY_COMPARE(program.sim.count("rx F"), 1);
        QCOMPARE(program.sim.count("rx E"), 2); // asked again after the cut reply
        break;

    case Fault::DownloadCut: {
        // A whole download first; then one that the meter stops half way.
        const QStringList expected = recordRows(60);
        steps.add([] { return true; }, [&] { program.press("Memory"); });
        steps.add([&] { return downloaded(61); }, [&] { program.press("Memory"); });
        steps.add([&] { return halfDownloaded(); }, [&] { program.sim.send("silence on"); });
        steps.add([&] { return !program.messages.isEmpty(); },
                  [&] { program.sim.send("silence off"); });
        QVERIFY2(steps.run(30000, &where), qPrintable(where));
        const int arrived = recordsArrived(program.messages.value(0));
        QVERIFY2(arrived > 0 && arrived < 60, qPrintable(program.messages.value(0)));
        QCOMPARE(Program::rows(program.dataList()), expected + expected.mid(0, arrived));
        break;
    }

    case Fault::DownloadCutDisplayGoesOn: {
        // Bytes lost in the middle of the reply, the meter going on with its
        // display frames as if the reply had gone whole: the frames must not
        // make up the missing records.
        const QStringList expected = recordRows(12);
        steps.add([] { return true; }, [&] { program.press("Memory"); });
        steps.add([&] { return downloaded(13); },
                  [&] {
                      program.sim.send("cut 500 N"); // inside record 6
                      program.press("Memory");
                  });
        steps.add([&] { return !program.downloading() && program.dataList()->rowCount() > 13; });
        QVERIFY2(steps.run(15000, &where), qPrintable(where));
        QCOMPARE(Program::rows(program.dataList()), expected + expected.mid(0, 5));
        break;
    }

    case Fault::LineLostDuringDownload: {
        const QStringList expected = recordRows(60);
        steps.add([] { return true; }, [&] { program.press("Memory"); });
        steps.add([&] { return downloaded(61); }, [&] { program.press("Memory"); });
        // Pulled out when the second download is about half way.
        steps.add([&] { return halfDownloaded(); }, [&] { program.sim.send("unplug"); });
        whenNoCom([&] { program.sim.send("plug"); });
        whenHeard();
        QVERIFY2(steps.run(30000, &where), qPrintable(where));
        const int arrived = recordsArrived(program.messages.value(0));
        QVERIFY2(arrived > 0 && arrived < 60, qPrintable(program.messages.value(0)));
        QCOMPARE(Program::rows(program.dataList()), expected + expected.mid(0, arrived));
        break;
    }

    case Fault::LineLostDuringSettings:
        // The target reply stops after 5 bytes, and the line goes while Cal waits
        // for the rest.
        program.sim.send("cut 5 E");
        steps.add([] { return true; }, [&] { program.press("Cal"); });
        steps.add([&] { return program.sim.count("rx E") == 1; },
                  [&] { program.sim.send("unplug"); });
        whenNoCom([&] { program.sim.send("plug"); });
        whenHeard();
        QVERIFY2(steps.run(20000, &where), qPrintable(where));
        QVERIFY(!program.settingsWindow());
        break;

    case Fault::LineLostDuringLogging:
        startLogging();
        onFirstRow([&] { program.sim.send("unplug"); });
        whenNoCom({});
        after(1000, [&] {
            program.sim.send("plug");
            recovered();
        });
        loggingGoesOn();
        QVERIFY2(steps.run(60000, &where), qPrintable(where));
        break;

    case Fault::LineBack: {
        // Two seconds without a line, then the adapter is back: a download runs
        // through the line opened again.
        program.sim.send("unplug");
        whenNoCom({});
        after(2000, [&] { program.sim.send("plug"); });
        whenHeard([&] { program.press("Memory"); });
        steps.add([&] { return downloaded(13); });
        QVERIFY2(steps.run(20000, &where), qPrintable(where));
        QCOMPARE(Program::rows(program.dataList()), recordRows(12));
        break;
    }

    case Fault::DeviceTaken: {
        // Another program holds the device: the start says so, and ends.
        {
            QSerialPort other(program.link);
            QVERIFY(other.open(QIODevice::ReadWrite));
            const std::optional<QString> refused = program.startFromPortWindow();
            QVERIFY(refused);
            QVERIFY2(refused->contains(program.link), qPrintable(*refused));
            QVERIFY(!program.panel());
        }
        // Started again once the other program has let go, it holds the device, and
        // now the other program is the one refused; the display goes on.
        QVERIFY(!program.startFromPortWindow());
        QVERIFY(program.panel());
        QTRY_VERIFY_WITH_TIMEOUT(!program.session()->poll().view().up.text.empty(), 5000);
        QSerialPort late(program.link);
        QVERIFY(!late.open(QIODevice::ReadWrite));
        QCOMPARE(late.error(), QSerialPort::PermissionError);
        const QString count = program.pollCountShown();
        QTRY_VERIFY_WITH_TIMEOUT(program.pollCountShown() != count, 3000);
        break;
    }

    case Fault::PermissionRefused: {
        const QString device = QFileInfo(program.link).symLinkTarget();
        struct stat before {};
        QCOMPARE(::stat(device.toLocal8Bit().constData(), &before), 0);
        QCOMPARE(::chmod(device.toLocal8Bit().constData(), 0), 0);
        std::optional<QString> refused;
        bool checked = false;
        {
            PermissionChecks checks;
            checked = checks.active();
            if (checked)
                refused = program.startFromPortWindow();
        }
        ::chmod(device.toLocal8Bit().constData(), before.st_mode & 07777);
        if (!checked)
            QSKIP("Running as root, and the permission checks cannot be made to apply here.");
        QVERIFY(refused);
        QVERIFY2(refused->contains(program.link), qPrintable(*refused));
        QVERIFY(!program.panel());
        break;
    }

    case Fault::DiskFull: {
        disk = std::make_unique<SmallDisk>(program.dir.filePath(QStringLiteral("disk")), 128);
        const QString folder =
            disk->mounted() ? program.dir.filePath(QStringLiteral("disk")) : program.dir.path();
        if (!disk->mounted())
            qInfo("No small tmpfs here (%s): a file size limit cuts the save short instead",
                  qPrintable(disk->why()));
        // The list to save: 60 downloaded records, about 10 kB as a file.
        const QStringList expected = recordRows(60);
        program.press("Memory");
        QTRY_VERIFY_WITH_TIMEOUT(downloaded(61), 15000);
        ReadingListWindow *list = program.dataList();
        // The earlier file of the same name is on the disk; one page is left free.
        earlier = folder + QStringLiteral("/readings.tnd");
        QVERIFY(writeFile(earlier, kEarlierFile));
        const QString filler = folder + QStringLiteral("/filler");
        if (disk->mounted())
            QVERIFY(disk->fillLeaving(filler, 4096));

        program.dialogs.saveName = earlier;
        {
            std::optional<FileSizeLimit> limit;
            if (!disk->mounted())
                limit.emplace(4096);
            list->toolbarKey(QStringLiteral("Save"))->trigger();
        }
        QVERIFY(program.messages.value(0).contains(disk->mounted()
                                                       ? QLatin1String("No space left on device")
                                                       : QLatin1String("File too large")));
        QCOMPARE(Program::rows(list), expected);
        QVERIFY(list->hasUnsavedRows());

        // Room again: the same rows save in full.
        QFile::remove(filler);
        const QString again = folder + QStringLiteral("/readings-2.tnd");
        program.dialogs.saveName = again;
        list->toolbarKey(QStringLiteral("Save"))->trigger();
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        QVERIFY(writeDataFile(list->table(), whole).isEmpty());
        QCOMPARE(contents(again), whole.data());
        QVERIFY(!list->hasUnsavedRows());
        break;
    }

    case Fault::ReadOnlyFolder: {
        const QStringList expected = recordRows(60);
        program.press("Memory");
        QTRY_VERIFY_WITH_TIMEOUT(program.dataList() && !program.downloading() &&
                                     program.dataList()->rowCount() == 61,
                                 15000);
        ReadingListWindow *list = program.dataList();
        const QString folder = program.dir.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(folder));
        earlier = folder + QStringLiteral("/earlier.tnd");
        QVERIFY(writeFile(earlier, kEarlierFile));
        QVERIFY(::chmod(earlier.toLocal8Bit().constData(), 0444) == 0);
        QVERIFY(::chmod(folder.toLocal8Bit().constData(), 0555) == 0);
        const QString target = folder + QStringLiteral("/new.tnd");
        program.dialogs.saveName = target;
        bool checked = false;
        {
            PermissionChecks checks;
            checked = checks.active();
            if (checked)
                list->toolbarKey(QStringLiteral("Save"))->trigger();
        }
        ::chmod(folder.toLocal8Bit().constData(), 0755);
        if (!checked)
            QSKIP("Running as root, and the permission checks cannot be made to apply here.");
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.tnd"});
        QCOMPARE(Program::rows(list), expected);
        QVERIFY(list->hasUnsavedRows());
        break;
    }

    case Fault::FileVanishesBeforeOpen: {
        // Chosen in the dialog, gone before the program opens it.
        const QString path = program.dir.filePath(QStringLiteral("vanishing.tnd"));
        QVERIFY(writeFile(path, kEarlierFile));
        program.dialogs.openName = path;
        program.dialogs.openChosen = [path] { QFile::remove(path); };
        program.panel()->pressKey(QStringLiteral("Open"));
        QVERIFY(!program.fileList());
        QVERIFY(program.session()->line().pollRunning());
        break;
    }

    case Fault::FileVanishesWhileLoading: {
        // A long file, removed at the first turn of the event loop after it is
        // opened: what is open stays readable, so every row comes in.
        const QString path = program.dir.filePath(QStringLiteral("long.tnd"));
        QByteArray text = kEarlierFile.left(kEarlierFile.indexOf('\n') + 1);
        constexpr int kRows = 40000;
        for (int r = 0; r < kRows; ++r)
            text += "10:00:00\t" + QByteArray::number(r) + "\t1.000\t2.000\t\r\n";
        QVERIFY(writeFile(path, text));
        int rowsWhenGone = -1;
        program.dialogs.openName = path;
        program.dialogs.openChosen = [&program, path, &rowsWhenGone] {
            QTimer::singleShot(0, [&program, path, &rowsWhenGone] {
                rowsWhenGone = program.fileList() ? program.fileList()->rowCount() - 1 : -1;
                QFile::remove(path);
            });
        };
        program.panel()->pressKey(QStringLiteral("Open"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY2(rowsWhenGone >= 0 && rowsWhenGone < kRows,
                 qPrintable(QString::number(rowsWhenGone)));
        ReadingListWindow *list = program.fileList();
        QVERIFY(list);
        QCOMPARE(list->rowCount(), kRows + 1);
        QCOMPARE(list->cellText(kRows, 1), QString::number(kRows - 1));
        QCOMPARE(list->windowTitle(), QStringLiteral("long.tnd"));
        QVERIFY(program.session()->line().pollRunning());
        break;
    }
    }

    // Logging stops between two ticks (the test's own code runs only when no tick
    // is under way): every 'G' sent has its row, the last one's from the next tick.
    if (!logged.isEmpty()) {
        program.panel()->pressKey(QStringLiteral("Measure"));
        QTest::qWait(300); // meter-sim's last lines
        QTRY_COMPARE(Program::rows(program.list()).size(), program.sim.count("rx G"));
        const QStringList rows = Program::rows(program.list());
        QCOMPARE(rows.mid(0, logged.size()), logged);
        const QRegularExpression row(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d(\\t[^\\t]*){27}$"));
        for (const QString &r : rows)
            QVERIFY2(row.match(r).hasMatch(), qPrintable(r));
    }

    // What the user was told.
    for (const QString &message : program.messages)
        qInfo("message: %s", qPrintable(QString(message).replace('\n', QStringLiteral(" / "))));
    QCOMPARE(program.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(QRegularExpression(messages[i]).match(program.messages[i]).hasMatch(),
                 qPrintable(program.messages[i]));
    QCOMPARE(program.comTexts.contains(kNoCom), noCom);

    // The meter is heard at the end, and the display poll runs.
    if (program.panel()) {
        QTRY_COMPARE_WITH_TIMEOUT(program.com(), kPort, 5000);
        QVERIFY(program.session()->line().pollRunning());
        QVERIFY(!program.session()->state().meterBusy);
    }
    QCOMPARE(contents(earlier), kEarlierFile);

    // A loop that spins takes a whole core for as long as the fault lasts; the
    // program sleeps in its waits.
    const double seconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuAtStart;
    qInfo("%.1f s, CPU %.2f s (%.0f %%)", seconds, cpu, 100 * cpu / seconds);
    QVERIFY2(cpu < 0.5 + 0.2 * seconds,
             qPrintable(QStringLiteral("CPU %1 s in %2 s").arg(cpu).arg(seconds)));
}

QTEST_MAIN(FaultMatrixTest)
#include "tst_e2e_faults.moc"
