// A user's files, written and opened. Every write of the program (Save, Export
// as CSV and as a workbook, Save Image as PNG and as SVG, Print into a PDF file
// of a list and of a chart) against what may stand
// at the chosen name: device nodes, FIFOs, sockets and folders (also behind
// links), links to files, read-only folders, full disks. And Open against names
// that are no regular files, which must never make the program wait.
#include "listdialogs.h"
#include "listwindows.h"
#include "meterline.h"
#include "plots.h"
#include "plotwindow.h"
#include "quietport.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "smalldisk.h"
#include "virtualclock.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Answers each dialog from a queue, so no test waits for a user. Each queued answer is used once.
// With an empty queue the name and export choosers return nullopt and setUpPrinter returns false.
class StubDialogs : public ListDialogs {
public:
    std::deque<QString> saveNames, openNames, imageNames, printNames;
    // Kept apart from the name queues because one answer carries the name, the CSV format and the
    // workbook flag together, so take() cannot serve it.
    std::deque<ExportChoice> exportChoices;
    // Messages are collected in the order they come. The tests compare their number as well as
    // their text, so a write that complained twice would fail too.
    QStringList problems;

    std::optional<QString> chooseSaveName(QWidget *, const QString &) override
    {
        return take(saveNames);
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        return take(openNames);
    }
    std::optional<QString> chooseImageFile(QWidget *, const QString &) override
    {
        return take(imageNames);
    }
    std::optional<ExportChoice> chooseExportFile(QWidget *, const QString &, CsvFormat) override
    {
        if (exportChoices.empty())
            return std::nullopt;
        const ExportChoice choice = exportChoices.front();
        exportChoices.pop_front();
        return choice;
    }
    // "Print to File" into the next name.
    bool setUpPrinter(QWidget *, QPrinter &printer) override
    {
        const std::optional<QString> name = take(printNames);
        if (!name)
            return false;
        // Setting the PDF format makes Qt write the file itself, so the test needs no printer on
        // the machine.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*name);
        return true;
    }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }

private:
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        const QString answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// The main window's side, with the plots installed as the program does.
struct Fixture {
    // Members are built in this order and destroyed in reverse. The line is built from port, clock
    // and state, and the lists from panel, line and dialogs, so moving one of these up would pass
    // on an object not yet constructed.
    QWidget panel;
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line{port, clock, state};
    StubDialogs dialogs;
    ListWindows lists{&panel, line, &dialogs};
    QTemporaryDir dir;

    Fixture()
    {
        panel.setFixedSize(300, 400);
        panel.move(10, 10);
        panel.show();
        usePlotWindows(lists);
        // Polling runs from the start, so that openNeverWaits() can check that it is still running
        // after an Open.
        line.startPolling();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

// A file that cannot be opened gives the same empty array as an empty file. Callers compare with
// non-empty content, so a missing file shows up as a failed check.
QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// POSIX calls take the name as bytes in the file system's encoding. Where constData() is taken
// straight from the result, the pointer is good only until the end of that full expression.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Rows of varied readings, so that no file of them packs small.
void addRows(ReadingListWindow &list, int count)
{
    // The figures depend on both row and column: row 0 starts with 104729 % 99999 = 4730, then
    // 9460, while row 1 starts with 12649. Nothing is random, so each run writes the same data.
    for (int i = 0; i < count; ++i) {
        Reading r;
        // Sets the low 31 bits; negativeBits below is masked to the same bits.
        r.presentBits = 0x7FFFFFFu;
        for (int v = 1; v <= value::kCount; ++v)
            r.magnitude[std::size_t(v - 1)] = std::uint32_t((i * 7919 + v * 104729) % 99999);
        // The product is unsigned and wraps modulo 2^32, so no row count overflows a signed int.
        // Row 0 gets no negative bits; row 1 gets 0x9E3779B1 masked to 0x1E3779B1.
        r.negativeBits = std::uint32_t(i * 2654435761u) & 0x7FFFFFFu;
        list.appendReadingRow(gridRowText(std::to_string(i + 1), r), r);
    }
}

// The program's ways of writing a user's file.
enum class Write { Save, ExportCsv, ExportWorkbook, ImagePng, ImageSvg, PrintList, PrintChart };
// The data functions of the three write tests loop over this table, so a new kind of write is
// tested only once it stands here. It also needs its case in startOf(), runWrite() and suffixOf(),
// and in listFor() if it needs a chart.
const std::vector<std::pair<Write, const char *>> kWrites = {
    {Write::Save, "Save"},
    {Write::ExportCsv, "Export CSV"},
    {Write::ExportWorkbook, "Export workbook"},
    {Write::ImagePng, "Save Image PNG"},
    {Write::ImageSvg, "Save Image SVG"},
    {Write::PrintList, "Print list to PDF"},
    {Write::PrintChart, "Print chart to PDF"}};

bool printed(Write write)
{
    return write == Write::PrintList || write == Write::PrintChart;
}

// What a complete file of each kind begins with (an SVG: its XML declaration).
QByteArray startOf(Write write)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a forgotten kind. The empty result after the switch would match any file, since every
    // array starts with an empty one.
    switch (write) {
    case Write::Save:
        return "No.s\t";
    case Write::ExportCsv:
        return "\xEF\xBB\xBF";
    case Write::ExportWorkbook:
        // An .xlsx workbook is a ZIP archive, and these four bytes open the first entry of one.
        return "PK\x03\x04";
    case Write::ImagePng:
        return "\x89PNG";
    case Write::ImageSvg:
        return "<?xml";
    case Write::PrintList:
    case Write::PrintChart:
        return "%PDF";
    }
    return {};
}

// A Data List of rows (a File List where a list is printed), and its charts
// where a chart is saved or printed.
ReadingListWindow *listFor(Fixture &f, Write write, int rows)
{
    // A printed list takes another road: the rows go into a text file which is then opened through
    // the program's own Open. That file stays in the fixture's folder, so a listing of the folder
    // for later comparison must be taken after this call.
    if (write == Write::PrintList) {
        QByteArray text = "No.s\tX\tY\r\n";
        // Row 1 reads 1, 7919, 4730. The remainder keeps each figure below 99999, and the tabs and
        // line ends match the heading line.
        for (int i = 1; i <= rows; ++i)
            text += QByteArray::number(i) + "\t" + QByteArray::number(i * 7919 % 99999) + "\t" +
                    QByteArray::number(i * 104729 % 99999) + "\r\n";
        if (!writeBytes(f.path("rows.dat"), text))
            return nullptr;
        f.dialogs.openNames.push_back(f.path("rows.dat"));
        f.lists.openFile();
        return f.lists.fileList();
    }
    ReadingListWindow *list = f.lists.showDataList();
    addRows(*list, rows);
    // The Plot key opens the window that runWrite() later looks up with plotWindowOf(), so the
    // same kind of write must be passed to both functions.
    if (write == Write::ImagePng || write == Write::ImageSvg || write == Write::PrintChart) {
        list->toolbarKey(QStringLiteral("Plot"))->trigger();
        PlotWindow *plot = plotWindowOf(*list);
        QElapsedTimer waited;
        waited.start();
        // qWait() runs the event loop, so that events are handled while the chart gathers its
        // data. The loop ends when gathering is over and there is data, when there is no plot
        // window, or after ten seconds, so a stuck chart cannot hang the test.
        while (plot && (plot->gathering() || !plot->data()) && waited.elapsed() < 10000)
            QTest::qWait(5);
    }
    return list;
}

// Runs one write of the program into name, through its key and dialog.
void runWrite(Fixture &f, ReadingListWindow &list, Write write, const QString &name)
{
    // The answer is queued before the key is triggered, because the stub has nothing to give from
    // an empty queue. Callers look at the file and the problems right after this returns, so they
    // rely on the write being finished within trigger().
    switch (write) {
    case Write::Save:
        f.dialogs.saveNames.push_back(name);
        list.toolbarKey(QStringLiteral("Save"))->trigger();
        break;
    case Write::ExportCsv:
    case Write::ExportWorkbook:
        // Both exports use the same key and dialog; only the last field of the choice tells a
        // workbook from a CSV file.
        f.dialogs.exportChoices.push_back({name, kCsvCommaPoint, write == Write::ExportWorkbook});
        list.toolbarKey(QStringLiteral("Export"))->trigger();
        break;
    case Write::ImagePng:
    case Write::ImageSvg:
        f.dialogs.imageNames.push_back(name);
        plotWindowOf(list)->key(QStringLiteral("SaveImage"))->trigger();
        break;
    case Write::PrintList:
        f.dialogs.printNames.push_back(name);
        list.toolbarKey(QStringLiteral("Print"))->trigger();
        break;
    case Write::PrintChart:
        f.dialogs.printNames.push_back(name);
        plotWindowOf(list)->key(QStringLiteral("Print"))->trigger();
        break;
    }
}

// For the two image kinds this suffix is the only difference in what runWrite() is given: PNG and
// SVG share a key and a queue, so the chosen name must end in the right one.
QString suffixOf(Write write)
{
    switch (write) {
    case Write::Save:
        return QStringLiteral(".tnd");
    case Write::ExportCsv:
        return QStringLiteral(".csv");
    case Write::ExportWorkbook:
        return QStringLiteral(".xlsx");
    case Write::ImagePng:
        return QStringLiteral(".png");
    case Write::ImageSvg:
        return QStringLiteral(".svg");
    case Write::PrintList:
    case Write::PrintChart:
        return QStringLiteral(".pdf");
    }
    return {};
}

// /dev/null's numbers, on a node of the test's own.
constexpr unsigned kNullMajor = 1, kNullMinor = 3;

bool makeDevice(const QString &path)
{
    // Writing to such a node succeeds and the bytes vanish, so a program that wrongly wrote there
    // would see no error. That is why the tests look at the message and at the node itself.
    return ::mknod(encoded(path).constData(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0;
}

bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = encoded(path);
    // The name must be shorter than sun_path, so that at least one zero byte of the cleared
    // structure remains to end it.
    if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    // bind() creates the node in the file system, and the node outlives the descriptor closed
    // next. What is left is a socket that nobody listens on.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool makeLink(const QString &target, const QString &link)
{
    // The target is stored as given. A relative one is looked up from the folder the link is in,
    // which is why tests can pass bare names such as "thing".
    return ::symlink(encoded(target).constData(), encoded(link).constData()) == 0;
}

// What stands at a path, without following a link.
struct Node {
    mode_t type = 0; // 0: nothing
    // The numbers of the device a node stands for (st_rdev), not those of the disk it lies on.
    dev_t device = 0;
    QString linkTarget;
    mode_t mode = 0;

    // Uses lstat(), so a link is described as a link. Where nothing stands, the node keeps its
    // defaults, and two missing paths compare equal.
    static Node at(const QString &path)
    {
        Node node;
        struct stat status {};
        if (::lstat(encoded(path).constData(), &status) != 0)
            return node;
        node.type = status.st_mode & S_IFMT;
        node.device = status.st_rdev;
        node.mode = status.st_mode & 07777;
        if (S_ISLNK(status.st_mode))
            node.linkTarget = QFile::symLinkTarget(path);
        return node;
    }
    // Compares type, device numbers, link target and mode, but not content; tests that care about
    // content read it with bytes().
    bool operator==(const Node &) const = default;
};

QStringList entriesOf(const QString &folder)
{
    // Without System, Qt leaves out FIFOs, sockets, device nodes and broken links; without Hidden,
    // a temporary file whose name starts with a dot would go unseen.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t currentUmask()
{
    // The mask can only be read by setting it, so it is 0 for the whole process until the next
    // call puts it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Releases an Open that waits on a FIFO: after a few seconds it opens the FIFO
// for writing, which ends the wait of a reader that opened it blocking (and only
// then succeeds). fired() tells that it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString &fifo) : m_fifo(encoded(fifo))
    {
        // Started in the body and not in the initializer list: m_thread is declared before the
        // mutex, the condition variable and the flags, so a thread started there could use them
        // before they exist.
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // Returns true as soon as the destructor sets m_done, which is the normal end, and
            // false once three seconds pass without it.
            if (m_stop.wait_for(lock, std::chrono::seconds(3), [this] { return m_done; }))
                return;
            // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it
            // open. A valid descriptor therefore proves that a reader was there.
            const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_fired = true;
                ::close(fd);
            }
        });
    }
    ~FifoWatchdog()
    {
        {
            // m_done changes under the mutex, so the change cannot fall between the thread's test
            // of it and its going to sleep, where the notification would be lost. The join then
            // keeps the members alive until the thread has ended.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_one();
        m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    QByteArray m_fifo;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    // Atomic because fired() reads it without the mutex while the thread may still be running.
    std::atomic<bool> m_fired = false;
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. The column names
// and types given there must match the QFETCH lines, or the test aborts.
class UserFilesTest : public QObject {
    Q_OBJECT
private slots:
    void writesMeetWhatStandsThere_data();
    void writesMeetWhatStandsThere();
    void writesIntoReadOnlyFolders_data();
    void writesIntoReadOnlyFolders();
    void fullDiskGivesItsReason_data();
    void fullDiskGivesItsReason();
    void openNeverWaits_data();
    void openNeverWaits();
};

// Seven refused and five written targets for each of the seven kinds of write give 84 rows. The
// target words are more than labels: the test picks its set-up by their beginnings and endings.
void UserFilesTest::writesMeetWhatStandsThere_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("target"); // what stands at the chosen name
    QTest::addColumn<bool>("written");
    // The kinds of things a name may stand for; a link "to" one points at it.
    const QStringList refused = {"device", "link to device", "FIFO",          "link to FIFO",
                                 "socket", "folder",         "link to folder"};
    const QStringList written = {"new file", "file of mode 0640", "link to file",
                                 "link to link to file", "link to nothing"};
    for (const auto &[write, name] : kWrites) {
        for (const QString &target : refused)
            QTest::addRow("%s: %s", name, qPrintable(target)) << int(write) << target << false;
        for (const QString &target : written)
            QTest::addRow("%s: %s", name, qPrintable(target)) << int(write) << target << true;
    }
}

void UserFilesTest::writesMeetWhatStandsThere()
{
    QFETCH(int, write);
    QFETCH(QString, target);
    QFETCH(bool, written);
    const auto what = Write(write);
    Fixture f;
    ReadingListWindow *list = listFor(f, what, 5);
    QVERIFY(list);
    const QString earlier = "earlier" + suffixOf(what);
    QVERIFY(writeBytes(f.path(earlier), "an earlier file\r\n"));

    // The chosen name, and where the bytes must end up when it is written.
    const QString name = f.path("chosen" + suffixOf(what));
    QString end = name;
    // For "link to FIFO" the FIFO is made at "thing" and the chosen name becomes a link to it. For
    // plain "FIFO", thing and name are the same path.
    const bool link = target.startsWith("link to");
    const QString thing = link ? f.path("thing") : name;
    if (target.endsWith("device") && !makeDevice(thing))
        QSKIP("No device node can be made here (mknod needs root)");
    if (target.endsWith("FIFO"))
        QCOMPARE(::mkfifo(encoded(thing).constData(), 0600), 0);
    if (target.endsWith("socket"))
        QVERIFY(makeSocket(thing));
    if (target.endsWith("folder"))
        QVERIFY(QDir().mkdir(thing));
    if (target == "file of mode 0640") {
        QVERIFY(writeBytes(name, "an old file\r\n"));
        // Under the common umask of 022 a new file would get 0644, so 0640 here and 0604 below
        // show whether the write kept the old mode.
        QCOMPARE(::chmod(encoded(name).constData(), 0640), 0);
    }
    if (target == "link to file" || target == "link to link to file") {
        end = f.path(earlier);
        QCOMPARE(::chmod(encoded(end).constData(), 0604), 0);
    }
    if (target == "link to nothing")
        end = f.path("made" + suffixOf(what));
    if (target == "link to link to file") {
        // Two relative links in a row: the chosen name points to "middle", and that to the earlier
        // file, so the write has to follow the whole chain.
        QVERIFY(makeLink(earlier, f.path("middle")));
        QVERIFY(makeLink(QStringLiteral("middle"), name));
    } else if (link) {
        // Where end is still the name, the target is a refused one and the link goes to "thing".
        // Otherwise it goes to the file expected to be written: for Save, earlier.tnd, or
        // made.tnd, which does not exist yet.
        QVERIFY(makeLink(end == name ? QStringLiteral("thing") : QFileInfo(end).fileName(), name));
    }
    // Taken after the whole set-up and just before the write, so that any difference afterwards
    // comes from the write.
    const Node before = Node::at(name), thingBefore = Node::at(thing), endBefore = Node::at(end);
    const QStringList entriesBefore = entriesOf(f.dir.path());

    runWrite(f, *list, what, name);

    const QStringList problems = f.dialogs.problems;
    if (!written) {
        QCOMPARE(problems.size(), 1);
        // The message must give the name the user chose, even when the fault lies with what a link
        // points at.
        QVERIFY2(problems[0].contains(name) && problems[0].contains("It is not a regular file."),
                 qPrintable(problems[0]));
        // Nothing replaced, nothing left beside it; the device is still the device.
        QCOMPARE(Node::at(name), before);
        QCOMPARE(Node::at(thing), thingBefore);
        QCOMPARE(entriesOf(f.dir.path()), entriesBefore);
        if (target.endsWith("device")) {
            QVERIFY(S_ISCHR(Node::at(thing).type));
            QCOMPARE(Node::at(thing).device, makedev(kNullMajor, kNullMinor));
        }
        return;
    }
    QCOMPARE(problems, QStringList());
    QVERIFY2(bytes(end).startsWith(startOf(what)), bytes(end).left(16).toHex().constData());
    // A link stays the link it was; what it points at is the file written.
    if (link)
        QCOMPARE(Node::at(name), before);
    QVERIFY(S_ISREG(Node::at(end).type));
    // A file that existed keeps its mode; a new one gets what the umask leaves, for example 0666
    // and a umask of 022 make 0644.
    QCOMPARE(Node::at(end).mode, endBefore.type ? endBefore.mode : mode_t(0666 & ~currentUmask()));
    // Only the file made is new in the folder: no temporary file is left.
    QStringList expected = entriesBefore;
    // Adds a name only for "new file" and "link to nothing"; in the other cases the file written
    // was already listed.
    if (!expected.contains(QFileInfo(end).fileName()))
        expected << QFileInfo(end).fileName();
    // entriesOf() returns names in order, so the appended one has to be sorted in before
    // comparing.
    expected.sort();
    QCOMPARE(entriesOf(f.dir.path()), expected);
    // The earlier file is untouched unless it was the one written.
    if (end != f.path(earlier))
        QCOMPARE(bytes(f.path(earlier)), QByteArray("an earlier file\r\n"));
}

void UserFilesTest::writesIntoReadOnlyFolders_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<bool>("exists");
    for (const auto &[write, name] : kWrites) {
        // The folder accepts no new entry, so a temporary file cannot be made there and renamed
        // over the old one. The write can succeed only by reusing the existing file.
        QTest::addRow("%s: over a file the user may write, in place", name) << int(write) << true;
        QTest::addRow("%s: a new file, refused", name) << int(write) << false;
    }
}

void UserFilesTest::writesIntoReadOnlyFolders()
{
    QFETCH(int, write);
    QFETCH(bool, exists);
    const auto what = Write(write);
    Fixture f;
    ReadingListWindow *list = listFor(f, what, 5);
    QVERIFY(list);
    const QString folder = f.path("locked");
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + "/file" + suffixOf(what);
    if (exists) {
        QVERIFY(writeBytes(name, "an earlier file\r\n"));
        // Open to everyone, because under root the write runs as another user, who must still be
        // allowed to change this file.
        QCOMPARE(::chmod(encoded(name).constData(), 0666), 0);
    }
    // QTemporaryDir creates its folder for the owner alone. The other user needs to pass through
    // it to reach the locked one.
    QCOMPARE(::chmod(encoded(f.dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(encoded(folder).constData(), 0555), 0);

    // File modes stop nothing for root: write as another user meanwhile.
    const uid_t user = ::getuid();
    // Only the real and effective ids change. The saved id stays 0, and that is what allows the
    // return to root below.
    if (user == 0 && ::setresuid(65534, 65534, 0) != 0)
        QSKIP("Cannot write as another user here, and root may create files anywhere");
    runWrite(f, *list, what, name);
    // Root comes back before the checks, and the folder gets its write permission back next, so
    // that the temporary folder can be emptied at the end.
    if (user == 0)
        QCOMPARE(::setresuid(0, 0, 0), 0);
    ::chmod(encoded(folder).constData(), 0755);

    if (exists) {
        QCOMPARE(f.dialogs.problems, QStringList());
        QVERIFY(bytes(name).startsWith(startOf(what)));
    } else {
        QCOMPARE(f.dialogs.problems.size(), 1);
        QVERIFY2(f.dialogs.problems[0].contains("Permission denied"),
                 qPrintable(f.dialogs.problems[0]));
    }
    // Holds for both cases: the folder contains the earlier file alone or nothing, so no temporary
    // file was left in it.
    QCOMPARE(entriesOf(folder), exists ? QStringList{QFileInfo(name).fileName()} : QStringList());
}

void UserFilesTest::fullDiskGivesItsReason_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<QString>("reason");
    // The reasons are the system's texts for EFBIG and ENOSPC. The test also uses them to choose
    // which of the two shortages to set up.
    for (const auto &[write, name] : kWrites) {
        QTest::addRow("%s: file size limit", name) << int(write) << "File too large";
        QTest::addRow("%s: full disk", name) << int(write) << "No space left on device";
    }
}

void UserFilesTest::fullDiskGivesItsReason()
{
    QFETCH(int, write);
    QFETCH(QString, reason);
    const auto what = Write(write);
    Fixture f;
    // The output has to outgrow the 4096 bytes allowed below, hence 400 rows where the other write
    // tests make do with 5.
    ReadingListWindow *list = listFor(f, what, 400);
    QVERIFY(list);
    QString folder = f.dir.path();
    // Declared after the fixture, so it is destroyed before the temporary folder in which the disk
    // stands.
    std::optional<SmallDisk> disk;
    if (reason == "No space left on device") {
        // A disk of one page, taken by the earlier file.
        disk.emplace(f.path("small"), 4096);
        if (!disk->mounted())
            QSKIP(qPrintable("No small disk to fill: " + disk->problem()));
        folder = f.path("small");
    }
    const QString name = folder + "/file" + suffixOf(what);
    QVERIFY(writeBytes(name, "an earlier file\r\n"));
    const QStringList entries = entriesOf(folder);

    // As root, file modes stop nothing: a limit on the size of files does.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (reason == "File too large") {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, which the program can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the old value can be restored
        // without special rights.
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // The limit holds for every file the process writes, the test's own output included, so it is
    // lifted straight after this call and before any check can fail.
    runWrite(f, *list, what, name);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(f.dialogs.problems.size(), 1);
    const QString problem = f.dialogs.problems[0];
    QVERIFY2(problem.contains(name) && problem.contains(reason), qPrintable(problem));
    // For the printed kinds the message need not say this, but the check of the bytes below
    // applies to them as well.
    if (!printed(what))
        QVERIFY2(problem.contains("Any earlier file of that name is unchanged") ||
                     problem.contains("any earlier file of that name is unchanged"),
                 qPrintable(problem));
    QCOMPARE(bytes(name), QByteArray("an earlier file\r\n"));
    QCOMPARE(entriesOf(folder), entries);
}

void UserFilesTest::openNeverWaits_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason"); // empty: it opens
    const QString notRegular = "It is not a regular file.";
    for (const char *prefix : {"", "link to "}) {
        // The prefix becomes part of the target, so each of the six things is tested directly and
        // through a link: 12 rows.
        const QString p = QString::fromLatin1(prefix);
        QTest::addRow("%sFIFO", prefix) << p + "FIFO" << notRegular;
        QTest::addRow("%ssocket", prefix) << p + "socket" << notRegular;
        QTest::addRow("%sdevice", prefix) << p + "device" << notRegular;
        QTest::addRow("%sfolder", prefix) << p + "folder"
                                          << "It is a folder.";
        QTest::addRow("%snothing", prefix) << p + "nothing"
                                           << "No such file or directory";
        QTest::addRow("%sdata file", prefix) << p + "data file" << QString();
    }
}

void UserFilesTest::openNeverWaits()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Fixture f;
    const bool link = target.startsWith("link to ");
    const QString name = f.path("chosen.tnd");
    // For "link to nothing" no branch below creates anything here, so the link dangles.
    const QString thing = link ? f.path("thing") : name;
    if (target.endsWith("device") && !makeDevice(thing))
        QSKIP("No device node can be made here (mknod needs root)");
    if (target.endsWith("FIFO"))
        QCOMPARE(::mkfifo(encoded(thing).constData(), 0600), 0);
    if (target.endsWith("socket"))
        QVERIFY(makeSocket(thing));
    if (target.endsWith("folder"))
        QVERIFY(QDir().mkdir(thing));
    if (target.endsWith("data file"))
        QVERIFY(writeBytes(thing, "Time\tX\r\n10:00:00\t1.5\r\n"));
    if (link)
        QVERIFY(makeLink(QStringLiteral("thing"), name));

    f.dialogs.openNames.push_back(name);
    std::optional<FifoWatchdog> watchdog;
    // Started before openFile(), because an Open that waited would block this very thread, and
    // only another one could release it.
    if (target.endsWith("FIFO"))
        watchdog.emplace(thing);
    f.lists.openFile();
    const bool released = watchdog && watchdog->fired();
    // Ends the watchdog's wait early and joins its thread, so a good run does not spend the three
    // seconds. fired() has to be read before this.
    watchdog.reset();

    QVERIFY2(!released, "Open waited on the FIFO until something wrote to it");
    QVERIFY(f.line.pollRunning());
    if (reason.isEmpty()) {
        QCOMPARE(f.dialogs.problems, QStringList());
        QVERIFY(f.lists.fileList());
        // Matches the two lines written above, the heading line included.
        QCOMPARE(f.lists.fileList()->rowCount(), 2);
        return;
    }
    QCOMPARE(f.dialogs.problems.size(), 1);
    QVERIFY2(f.dialogs.problems[0].contains(name) && f.dialogs.problems[0].contains(reason),
             qPrintable(f.dialogs.problems[0]));
    // A refused Open must not leave an empty File List behind.
    QVERIFY(!f.lists.fileList());
}

// Creates the application object the widgets need and runs the slots. The .moc file included after
// it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(UserFilesTest)
#include "tst_userfiles.moc"
