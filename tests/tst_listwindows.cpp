// The reading list windows headless: the model, layout and placement, live
// logging's grid step, saving, opening, printing and the questions about
// unsaved rows, with the dialogs answered by a stub.
#include "colour.h"
#include "contextmenus.h"
#include "csvexport.h"
#include "filetransfer.h"
#include "listdialogs.h"
#include "listexport.h"
#include "listwindows.h"
#include "meterline.h"
#include "qtlistdialogs.h"
#include "quietport.h"
#include "reading.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "smalldisk.h"
#include "statisticswindow.h"
#include "twips.h"
#include "virtualclock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPageSize>
#include <QPrinter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the reading list windows through their toolbar keys and compares what they show, write,
// print and ask with fixed expectations. A test that needs the main window's side builds its own
// Fixture, queues answers in its StubDialogs before triggering a key, and afterwards reads back
// the names, problems and questions the stub recorded. Files go to a temporary folder and are
// checked as bytes, or by pdftotext, Python or LibreOffice. A test with a _data partner runs once
// per row of that table, and enums used as columns there need the metatype declarations below.
// Some tests change process-wide state, such as the default locale, the file size limit or the
// user id, and must restore it before a check can end the test early.
Q_DECLARE_METATYPE(ListKind)
Q_DECLARE_METATYPE(QFileDialog::AcceptMode)
Q_DECLARE_METATYPE(ListDialogs::UnsavedAnswer)
using Answer = ListDialogs::UnsavedAnswer;

namespace {

// Answers the dialogs from queues (a null name is Cancel) and records what was shown.
class StubDialogs : public ListDialogs {
public:
    // One answer is taken from the front for each dialog opened. An empty queue also counts as
    // Cancel, so a test that forgets to queue a name sees a cancelled dialog, not a hang.
    std::deque<QString> saveNames, openNames;
    // Used by confirmDiscard; when the queue is empty the answer is false, which keeps the window
    // open.
    std::deque<bool> discardAnswers;
    // Stands for the print dialog: false is Cancel, which is the default. A printing test replaces
    // it with a function that points the printer at a PDF file and returns true.
    std::function<bool(QPrinter &)> printerSetUp = [](QPrinter &) { return false; };
    // startNames collects the names proposed by the save, open and export dialogs together, in the
    // order they were opened, so its size also tells how many of them appeared. questions likewise
    // gathers the texts from both kinds of question.
    QStringList startNames, problems, questions;
    // Called while the open dialog would be on the screen, so that a test can look at the
    // program's state in the middle of openFile.
    std::function<void()> onOpenDialog;
    QList<bool> busyWhileAsked; // the hourglass showed while a save dialog was open
    std::deque<ExportChoice> exportChoices; // an empty file name is Cancel
    // The separator proposed to each export dialog, kept even when the dialog is then cancelled.
    QList<char> proposedSeparators;

    // Records the proposal and the cursor before taking an answer, so a cancelled dialog leaves
    // its trace too.
    std::optional<QString> chooseSaveName(QWidget *, const QString &startName) override
    {
        startNames << startName;
        // overrideCursor gives null when no override is set, which is how the tests tell that the
        // hourglass is off.
        busyWhileAsked << (QGuiApplication::overrideCursor() != nullptr);
        return take(saveNames);
    }
    std::optional<QString> chooseOpenName(QWidget *, const QString &startName) override
    {
        startNames << startName;
        // The hook runs before the answer is taken, with the name proposal already recorded.
        if (onOpenDialog)
            onOpenDialog();
        return take(openNames);
    }
    bool setUpPrinter(QWidget *, QPrinter &printer) override { return printerSetUp(printer); }
    // Cancel comes about in two ways: an empty queue, or a queued choice whose file name is empty.
    // The second lets a test cancel one export and accept the next.
    std::optional<ExportChoice> chooseExportFile(QWidget *, const QString &startName,
                                                 CsvFormat proposed) override
    {
        startNames << startName;
        proposedSeparators << proposed.separator;
        if (exportChoices.empty())
            return std::nullopt;
        const ExportChoice choice = exportChoices.front();
        // Removed before the name is looked at, so that a queued Cancel is used up and the
        // following dialog gets the answer after it.
        exportChoices.pop_front();
        if (choice.fileName.isEmpty())
            return std::nullopt;
        return choice;
    }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    // Save, Discard or Cancel from the queue; once it is empty, as dialogs that
    // offer no Save (confirmDiscard).
    std::deque<UnsavedAnswer> unsavedAnswers;
    // Chooses between two routes to an answer. With unsavedAnswers filled, the three-way answer is
    // given directly; otherwise the base class asks in its own way through confirmDiscard. The
    // question is recorded once on either route, so the tests can count questions without knowing
    // which was taken.
    UnsavedAnswer askAboutUnsaved(QWidget *parent, const QString &text) override
    {
        // Returns before recording, because confirmDiscard records the text itself; adding it here
        // too would count the question twice.
        if (unsavedAnswers.empty())
            return ListDialogs::askAboutUnsaved(parent, text);
        questions << text;
        const UnsavedAnswer answer = unsavedAnswers.front();
        unsavedAnswers.pop_front();
        return answer;
    }
    bool confirmDiscard(QWidget *, const QString &text) override
    {
        questions << text;
        // Nothing queued means "do not discard", the answer that loses no rows.
        if (discardAnswers.empty())
            return false;
        const bool answer = discardAnswers.front();
        discardAnswers.pop_front();
        return answer;
    }

private:
    // Turns a queue of names into dialog answers. It tests isNull, not isEmpty: QString() is
    // Cancel, while "" would be handed on as a name, so tests must queue QString() to cancel.
    static std::optional<QString> take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        const QString answer = queue.front();
        queue.pop_front();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }
};

// The main window's side: a panel to open beside, Timer1 running, the state.
struct Fixture {
    // The order of these members matters. They are built from top to bottom, so port, clock and
    // state exist before line takes them, and panel, line and dialogs before lists does. They are
    // destroyed in reverse, so the windows go while the dialogs and the line are still there.
    QWidget panel;
    QuietPort port;
    VirtualClock clock;
    MeterState state;
    MeterLine line{port, clock, state};
    StubDialogs dialogs;
    ListWindows lists{&panel, line, &dialogs};
    // A fresh folder for each Fixture, removed with its contents when the Fixture is destroyed.
    QTemporaryDir dir;

    // Gives the panel a known size and place and shows it, since the lists are placed by its
    // frame, and starts the poll, so that tests can see it stopped during a dialog and running
    // again afterwards.
    Fixture()
    {
        panel.setFixedSize(300, 400);
        panel.move(40, 30);
        panel.show();
        line.startPolling();
        // Logging stops when List closes, as the Measure command stops it.
        QObject::connect(&lists, &ListWindows::liveListClosed, [this] { state.measuring = false; });
    }
    // Only builds a name inside the temporary folder; nothing is created, so it also serves for
    // files that must not exist.
    QString path(const QString &name) const { return dir.filePath(name); }
};

// Gives an empty array both for an empty file and for one that cannot be opened. A test that must
// tell the two apart checks for the file's existence as well.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opened without text mode, so that "\r\n" and the control bytes reach the disk as given. A
// failing QVERIFY leaves only this helper: the test is marked failed, but its caller goes on.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Joins the fields with tabs in the form the windows take a row: {"1", "41.23"} becomes
// "1\t41.23". Columns not given are simply missing from the text, and the grid shows them empty.
QString row(std::initializer_list<const char *> fields)
{
    QStringList list;
    for (const char *f : fields)
        list << QString::fromLatin1(f);
    return list.join('\t');
}

// Reads a row in grid coordinates, where row 0 is the header row and column 0 the time or number;
// the model's own indexes are one lower in both directions.
QStringList cellsOf(const ReadingListWindow &window, int r)
{
    QStringList cells;
    for (int c = 0; c < window.columnCount(); ++c)
        cells << window.cellText(r, c);
    return cells;
}

// Each entry of the spy is the argument list of one windowTitleChanged signal, whose only argument
// is the new title, so this gives the captions in the order they appeared.
QStringList titlesOf(const QSignalSpy &spy)
{
    QStringList titles;
    for (const auto &args : spy)
        titles << args.at(0).toString();
    return titles;
}

// The header line as saved: 28 names with a tab after each one, the last included, then CR LF. A
// data line therefore also holds 28 tabs, which is where the counts of 24, 27 and 28 tabs in the
// tests come from. mid(4) cuts off "Time", so that the Data List's "No.s" can take its place.
const QByteArray kListHeader = "Time\tX\tY\tZ\tL\ta\tb\tCab\thab\tx\ty\tRs\tGs\tBs\tDX\tDY\tDZ\tDL"
                               "\tDa\tDb\tDCab\tDEab\tDHab\tDx\tDy\tDRs\tDGs\tDBs\t\r\n";

// A device that hands out its bytes and then fails, as a disk with a bad sector.
class FailingDevice : public QIODevice {
public:
    // Opens itself, so that it can be handed straight to loadDataFile, which is given devices that
    // are already open.
    explicit FailingDevice(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no size to consult, so what readData returns alone decides where the
    // data ends.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // The failure comes on the call after the last byte was handed out. A read asking for more
        // than is left first gets a short count, and only the next one gets -1 with the error
        // text.
        if (m_pos == m_bytes.size()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_pos);
        memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // Pure virtual in QIODevice, so it must exist; the device is opened for reading only and
    // refuses any write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    // Count of bytes already handed out, from 0 up to the size of m_bytes; reaching the size arms
    // the error.
    qint64 m_pos = 0;
};

// A reading from signed thousandths by value number (a "-0" as {i, 0} with
// negativeZero); values 1 to 13 present, the differences when diffValid.
Reading readingOf(std::initializer_list<std::pair<int, int>> values, bool diffValid,
                  std::initializer_list<int> negativeZero = {})
{
    // Values are numbered from 1, while magnitudes and sign bits are stored from 0, so value i
    // sits at index and bit i - 1. {value::A, -42501} stores magnitude 42501 and sets the bit for
    // a, which stands for -42.501.
    Reading reading;
    // 0x7FFFFFF has 27 bits set, for the 13 measured values and the 14 differences; 0x1FFF has the
    // first 13 only. Values marked present but not listed by the caller read as zero, not as
    // empty.
    reading.presentBits = diffValid ? 0x7FFFFFFu : 0x1FFFu;
    for (const auto &[i, thousandths] : values) {
        // Sign and magnitude are kept apart, so the magnitude must be stored without its sign; the
        // bit set below carries it.
        reading.magnitude[std::size_t(i - 1)] = std::uint32_t(std::abs(thousandths));
        if (thousandths < 0)
            reading.negativeBits |= 1u << (i - 1);
    }
    // Sets the sign of values whose magnitude stays 0, the one case the pairs cannot express,
    // since an int has no -0. Such a value shows as "-0.000".
    for (int i : negativeZero)
        reading.negativeBits |= 1u << (i - 1);
    return reading;
}

// Two rows from the meter (live ones with their date and time) and one from a
// file's text, in the window's grid.
void addReadingRows(ReadingListWindow &window)
{
    // Only the live list's first reading gets a date and time. The tooltip, the export's first
    // column and the proposed export name depend on it, so the tests expect them in List and not
    // in the Data List.
    const bool live = window.kind() == ListKind::List;
    // X is given the largest magnitude the tests use, 8388.607, Y a negative zero and DBs a small
    // 0.007, so that one row covers wide, signed-zero and short values. L, a, b and their
    // differences are what the computed columns need.
    Reading first = readingOf({{value::X, 8388607}, {value::L, 52345}, {value::A, -42501},
                               {value::B, 28300}, {value::DL, 345}, {value::Da, -2375},
                               {value::Db, 700}, {value::DBs, 7}},
                              true, {value::Y});
    if (live)
        first.takenAt = ReadingTime{2024, 3, 7, 9, 5, 7};
    window.appendReadingRow(gridRowText("1", first), first);
    // Without differences there is no target to compare with, so this row must leave both computed
    // columns empty.
    const Reading second = readingOf({{value::L, 50000}, {value::A, 41000}}, false);
    window.appendReadingRow(gridRowText("2", second), second);
    // The run of ten tabs skips from b to the differences: -10 stands in column 6, and ten tabs
    // plus one more reach column 17, DL. The row thus holds L 60.5, a 10, b -10, DL 1, Da -1, Db
    // 0.5 and, after an empty DCab, DEab 1.5.
    window.appendRowText(QStringLiteral("3\t\t\t\t60.5\t10\t-10%1\t1\t-1\t0.5\t\t1.5")
                             .arg(QString(10, '\t'))
                             .toStdString());
}

// Closes a menu that would hold a click up, so that a failure cannot hang.
void closePopupSoon()
{
    // The timer fires even inside the event loop of a menu that blocks its caller, which is what
    // frees a stuck test after two seconds. When the popup is already gone there is nothing to
    // close.
    QTimer::singleShot(2000, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
}

} // namespace

// Qt Test calls initTestCase once at the start and then the other private slots in the order
// declared here. A slot whose name ends in _data is not a test itself: it fills the table for the
// slot of the same name without the ending, and the two must keep matching names.
class ListWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start: context menus pop up (see contextmenus.h).
    void initTestCase() { popUpContextMenus(*qApp); }
    void modelShowsGridThroughHeaders();
    void windowLayout_data();
    void windowLayout();
    void columnWidthsFromPlaceholders();
    void opensBesidePanel();
    void loggedRowsScrollAfter24();
    void saveWritesDataFile_data();
    void saveWritesDataFile();
    void saveFailureKeepsEarlierFile_data();
    void saveFailureKeepsEarlierFile();
    void saveInFolderTakingNoNewFiles_data();
    void saveInFolderTakingNoNewFiles();
    void cancelledSaveTouchesNothing();
    void dataListSaveMayBeRefused();
    void dialogsShareLastFileName();
    void closeAsksAboutUnsavedRows_data();
    void closeAsksAboutUnsavedRows();
    void endingProgramAsksAboutUnsavedRows();
    void closeQuestionOffersSave_data();
    void closeQuestionOffersSave();
    void endingProgramOffersSave();
    void openShowsFileInFreshFileList();
    void openEdgeFiles_data();
    void openEdgeFiles();
    void openCancelledOrFailing();
    void readErrorKeepsRowsRead();
    void saveThenOpenRoundTrip();
    void allFilesListsEveryFile_data();
    void allFilesListsEveryFile();
    void printToPdf();
    void printFitsThePage_data();
    void printFitsThePage();
    void printCancelledOrFailing_data();
    void printCancelledOrFailing();

    void computedColumnsOnDemand_data();
    void computedColumnsOnDemand();
    void exactValuesInTooltips();
    void copySelection_data();
    void copySelection();
    void contextMenuLeavesTheEventLoopToTheProgram();
    void scrollBarMenuLeavesTheEventLoopToTheProgram();
    void exportWritesCsv_data();
    void exportWritesCsv();
    void exportFailureKeepsEarlierFile_data();
    void exportFailureKeepsEarlierFile();
    void exportDialogChoosesTheType_data();
    void exportDialogChoosesTheType();
    void exportProposesTheListsOwnName_data();
    void exportProposesTheListsOwnName();
    void workbookReadsBackExactly();
    void statisticsFollowTheList();
    void statisticsShowWidestFigures();
    void statisticsOfHuesAsAngles();
};

// Checks how the 28-column grid is divided between the model's cells and its headers, and that
// rows held back during a load stay invisible until published.
void ListWindowsTest::modelShowsGridThroughHeaders()
{
    ReadingTableModel model(ListKind::List);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.appendRowText(row({"12:00:00", "1.000", "2.000"}).toStdString());
    QCOMPARE(model.rowCount(), 1);
    // 27 and not 28: grid column 0 is the vertical header, so model column c shows grid column c +
    // 1.
    QCOMPARE(model.columnCount(), 27);
    // Row 0 is the horizontal header, column 0 the vertical one.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("X"));
    QCOMPARE(model.headerData(26, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("DBs"));
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(),
             QStringLiteral("12:00:00"));
    // "12:00:00" went to the row header, so "1.000" is model column 0 and "2.000" is column 1.
    // Column 2 was not in the text and reads as an empty string.
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("2.000"));
    QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QString());

    // Rows held back during a load reach the view in one insertion.
    for (int i = 0; i < 1000; ++i)
        model.appendRowTextHeldBack("t");
    // Held back rows must not show in rowCount before the insertion is announced, because a view
    // counts on the two changing together.
    QCOMPARE(model.rowCount(), 1);
    model.publishRows();
    QCOMPARE(model.rowCount(), 1001);
    // One insertion came from appendRowText and one from publishRows, however many rows that one
    // held.
    QCOMPARE(inserted.count(), 2);
    // The second and third arguments of rowsInserted are the first and last new row, both
    // inclusive: rows 1 to 1000 follow row 0, which was there already.
    QCOMPARE(inserted.last().at(1).toInt(), 1);
    QCOMPARE(inserted.last().at(2).toInt(), 1000);
}

// Expected caption, first header cell and keys for each kind of window. A key is written as object
// name, '=' and tooltip, listed in the order in which the window's actions are found, so the order
// of these strings counts too.
void ListWindowsTest::windowLayout_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstHeader");
    QTest::addColumn<QStringList>("keys"); // key=tooltip, '-' in front when hidden
    // Every list also has the computed colour differences (DataList's otherwise
    // unused "Unit" key), statistics and export; "Plot" shows in all three.
    const QStringList added{
        QString::fromUtf8("Unit=Colour differences \u0394E00 and \u0394E CMC(2:1), computed"),
        "Statistics=Statistics", QString::fromUtf8("Export=Export\u2026 (CSV for spreadsheets)")};
    QTest::newRow("List") << ListKind::List << "List" << "Time"
                          << QStringList{"Save=Save", "Plot=Plot"} + added;
    QTest::newRow("FileList") << ListKind::FileList << "File List" << " "
                              << QStringList{"Print=Print", "Plot=Graphic Plot"} + added;
    QTest::newRow("DataList") << ListKind::DataList << "Data List" << "No.s"
                              << QStringList{"Save=Save As", "Plot=Plot", "-Print=Print"} +
                                     added;
}

// Compares a fresh window of each kind with the table, then checks the measures, colours and font
// common to the three.
void ListWindowsTest::windowLayout()
{
    QFETCH(ListKind, kind);
    QFETCH(QString, caption);
    QFETCH(QString, firstHeader);
    QFETCH(QStringList, keys);
    ReadingListWindow window(kind);
    window.show();
    QCOMPARE(window.windowTitle(), caption);
    // The header row counts as a row of the window, so an empty list has one row and n readings
    // give n + 1.
    QCOMPARE(window.rowCount(), 1);
    QCOMPARE(window.columnCount(), 28);
    QCOMPARE(window.cellText(0, 0), firstHeader);
    QCOMPARE(window.cellText(0, 9), QStringLiteral("x"));
    QCOMPARE(window.cellText(0, 10), QStringLiteral("y"));
    QCOMPARE(window.cellText(0, 1), QStringLiteral("X"));
    QCOMPARE(window.cellText(0, 27), QStringLiteral("DBs"));

    // Collects the named actions in one list of strings, so that a missing, extra, renamed, hidden
    // or reordered key shows up in a single comparison.
    QStringList shown;
    for (QAction *action : window.findChildren<QAction *>()) {
        // Actions without an object name are not toolbar keys and cannot be found through
        // toolbarKey, so they are left out of the comparison.
        if (action->objectName().isEmpty())
            continue;
        shown << QString(action->isVisible() ? "" : "-") + action->objectName() + '=' +
                     action->toolTip();
        QCOMPARE(window.toolbarKey(action->objectName()), action);
    }
    QCOMPARE(shown, keys);

    // Sizes are given in twips, 1440 to the inch. The grid starts at 480 and is 6375 high, which
    // ends at 6855, the window's own height; at 5415 it is slightly wider than the window's 5385.
    QCOMPARE(window.size(), QSize(twipsToPixels(5385), twipsToPixels(6855)));
    QCOMPARE(window.grid()->geometry(), twipsRect(0, 480, 5415, 6375));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0, 128, 128));
    QCOMPARE(window.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(window.font().pointSizeF(), 8.25);
    // Neither button may be there, so the combined mask must leave no bit of the window's flags.
    QVERIFY(
        !(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

// Each column is as wide as a placeholder text in the list's own font, so the expected widths are
// measured here and not written as pixels, which would depend on the fonts installed.
void ListWindowsTest::columnWidthsFromPlaceholders()
{
    ReadingListWindow list(ListKind::List), file(ListKind::FileList), data(ListKind::DataList);
    const QFontMetricsF metrics(list.font());
    // Column widths are whole pixels while text advances are fractions, so a difference of up to
    // one pixel is accepted.
    auto near = [](int a, qreal b) { return std::abs(a - b) <= 1.0; };
    // Column 0 makes room for a time of day in List and File List, and for a short number in the
    // Data List, where it must come out narrower.
    QVERIFY(near(list.columnWidth(0), metrics.horizontalAdvance("AA:AA:AA")));
    QVERIFY(near(data.columnWidth(0), metrics.horizontalAdvance("AAAA")));
    QCOMPARE(file.columnWidth(0), list.columnWidth(0));
    QVERIFY(data.columnWidth(0) < list.columnWidth(0));
    for (int c = 1; c < 28; ++c) {
        QVERIFY(near(list.columnWidth(c), metrics.horizontalAdvance("AAAAAA")));
        QCOMPARE(file.columnWidth(c), list.columnWidth(c));
        QCOMPARE(data.columnWidth(c), list.columnWidth(c));
    }
    // The 28 columns are wider than the grid: it scrolls sideways.
    int total = 0;
    for (int c = 0; c < 28; ++c)
        total += list.columnWidth(c);
    QVERIFY(total > list.grid()->width());
}

// A list opens with its left edge against the panel's right edge and at the same height. The panel
// is moved twice to tell a window that is placed anew from one that keeps its place.
void ListWindowsTest::opensBesidePanel()
{
    Fixture f;
    f.panel.move(120, 70);
    ReadingListWindow *list = f.lists.showLiveList();
    const QRect panel = f.panel.frameGeometry();
    QCOMPARE(list->pos(), QPoint(panel.x() + panel.width(), panel.y()));
    // An open List keeps its rows and place; a new one follows the panel.
    list->appendRowText("1");
    // The panel moves while List is open. Asking for List again must return the same window with
    // its row, and only the Data List, opened after the move, goes to the new place.
    f.panel.move(10, 10);
    QCOMPARE(f.lists.showLiveList(), list);
    QCOMPARE(list->rowCount(), 2);
    ReadingListWindow *data = f.lists.showDataList();
    // QRect's right() is x + width - 1 by definition, so adding 1 names the same column as x +
    // width in the check on List above.
    QCOMPARE(data->pos(), QPoint(f.panel.frameGeometry().right() + 1, f.panel.frameGeometry().y()));
}

// Logged rows scroll the grid one row at a time once 24 are showing, and the newest one is made
// the current row.
void ListWindowsTest::loggedRowsScrollAfter24()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    for (int n = 1; n <= 30; ++n) {
        // The number is padded to two digits, giving 10:00:01 to 10:00:30, so that the newest row
        // can be recognised by its header text further down.
        f.lists.appendLoggedRow(QStringLiteral("10:00:%1\t1.000").arg(n, 2, 10, QChar('0')));
        QCOMPARE(list->currentRow(), n);
        // Up to row 24 the first row stays on top. From then on 24 rows are in view: at n = 25 the
        // top row is 2, and at n = 30 it is 7.
        QCOMPARE(list->firstVisibleRow(), n <= 24 ? 1 : n - 23);
    }
    // The scrolling keeps the newest row in view, under the fixed header row,
    // and column 0 stays beside it.
    QTableView *grid = list->grid();
    // rowCount is 31 here: one less for the header row and one less for counting from 0 give model
    // row 29.
    const int last = list->rowCount() - 2; // model row of the newest
    // The whole of the newest row must lie in the viewport: its top not above it, and its bottom
    // not below the lower edge.
    QVERIFY(grid->rowViewportPosition(last) >= 0);
    QVERIFY(grid->rowViewportPosition(last) + grid->rowHeight(last) <= grid->viewport()->height());
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    // One pixel below the row's top edge, so that the position asked about lies inside the row and
    // not on the border with the one before.
    const int newestAt =
        grid->verticalHeader()->logicalIndexAt(grid->rowViewportPosition(last) + 1);
    QCOMPARE(newestAt, last);
    QCOMPARE(list->model()->headerData(newestAt, Qt::Vertical, Qt::DisplayRole).toString(),
             QStringLiteral("10:00:30"));
    QVERIFY(grid->verticalHeader()->isVisible() && grid->horizontalHeader()->isVisible());
    QCOMPARE(list->cellText(30, 1), QStringLiteral("1.000"));
}

// The two saved files differ only in the first header name, which is why the Data List's header is
// built from List's by exchanging its first four characters.
void ListWindowsTest::saveWritesDataFile_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("caption");
    QTest::newRow("List") << ListKind::List << kListHeader << "List";
    QTest::newRow("DataList") << ListKind::DataList << "No.s" + kListHeader.mid(4) << "Data List";
}

// Follows a save from the key to the file: the name asked for, the captions while writing, the
// bytes written, and the state left behind. A second save then goes over the same file.
void ListWindowsTest::saveWritesDataFile()
{
    QFETCH(ListKind, kind);
    QFETCH(QByteArray, header);
    QFETCH(QString, caption);
    Fixture f;
    ReadingListWindow *window =
        kind == ListKind::List ? f.lists.showLiveList() : f.lists.showDataList();
    window->appendRowText(row({"1", "41.23", "-0.000", "", "7.5"}).toStdString());
    // An empty row is still a row: it must come out as a line of 28 tabs and be counted in the
    // captions.
    window->appendRowText("");
    QVERIFY(window->hasUnsavedRows());

    const QString name = f.path("readings"); // kept as chosen: no extension added
    f.dialogs.saveNames.push_back(name);
    QSignalSpy titles(window, &QWidget::windowTitleChanged);
    // Starts true and can only fall to false: every progress caption that arrives without the
    // hourglass clears it for good. The check on the first caption below makes sure that at least
    // one did arrive.
    bool busyWhileWriting = true;
    connect(window, &QWidget::windowTitleChanged, this, [&](const QString &title) {
        if (title.endsWith(" Records Completed"))
            busyWhileWriting = busyWhileWriting && QGuiApplication::overrideCursor();
    });
    window->toolbarKey("Save")->trigger();

    QCOMPARE(f.dialogs.problems, QStringList());
    // The hourglass while writing, not while the user picks the name.
    QCOMPARE(f.dialogs.busyWhileAsked, QList<bool>{false});
    QVERIFY(busyWhileWriting);
    // "7.5" is the fifth field, so four tabs stand before it and 24 follow, 28 in all. Missing
    // fields are written as empty ones, and "-0.000" keeps its sign because the cell's text is
    // saved as it is.
    QCOMPARE(readFile(name), header + "1\t41.23\t-0.000\t\t7.5" + QByteArray(24, '\t') + "\r\n" +
                                 QByteArray(28, '\t') + "\r\n");
    // The chosen file is the only one in the folder, so no temporary file is left and no extension
    // was added.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"readings"});
    const QStringList seen = titlesOf(titles);
    QCOMPARE(seen.first(), QStringLiteral("0 Records Completed"));
    // The last caption is the window's own, put back after the save, so the final count stands one
    // before it.
    QCOMPARE(seen.value(seen.size() - 2), QStringLiteral("2 Records Completed"));
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(f.state.saveFileName, name.toStdString());
    QVERIFY(!f.state.savePending);
    QVERIFY(!window->hasUnsavedRows());
    // Saving leaves the rows in the window: the header row and the two readings.
    QCOMPARE(window->rowCount(), 3);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(f.line.pollRunning());

    // Saving again over the file replaces all of it.
    window->appendRowText("2");
    f.dialogs.saveNames.push_back(name);
    window->toolbarKey("Save")->trigger();
    // The second save must hold the earlier rows and the new one, not the new one alone: four line
    // ends, one for the header and three for rows.
    QVERIFY(readFile(name).endsWith(QByteArray("\r\n2") + QByteArray(28, '\t') + "\r\n"));
    QCOMPARE(readFile(name).count('\n'), 4);
}

// Two kinds of failure: the first three targets cannot be written at all, and the last two fail
// after some bytes went out, when an earlier file would already be damaged if it were written in
// place.
void ListWindowsTest::saveFailureKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("target"); // how the target fails
    QTest::addColumn<QString>("reason"); // what the message must say
    QTest::newRow("a folder") << "folder" << "";
    QTest::newRow("in a missing folder") << "missing" << "No such file or directory";
    QTest::newRow("a pipe, not a file") << "pipe" << "It is not a regular file.";
    QTest::newRow("file size limit after some bytes") << "limit" << "File too large";
    QTest::newRow("disk full after some bytes") << "full" << "No space left on device";
}

// Whatever goes wrong, the save must report one problem with the file's name and the system's
// reason, leave the earlier file byte for byte, and keep the rows marked as unsaved.
void ListWindowsTest::saveFailureKeepsEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    // Enough text to outgrow both the 4096-byte file limit and the 8192-byte disk used below, so
    // that those two saves fail part of the way through.
    for (int i = 0; i < 400; ++i) // about 12 KB
        list->appendRowText(row({"10:00:00", "12.34", "56.78"}).toStdString());

    QString folder = f.dir.path();
    // Declared after f, so that the disk, if there is one, is destroyed before f removes the
    // temporary folder it lies in.
    std::optional<SmallDisk> disk;
    if (target == "full") {
        // A disk of two pages, one of them taken by the earlier file.
        disk.emplace(f.path("small"), 8192);
        // Where the disk cannot be set up, this row is skipped with the reason, and the others
        // still run.
        if (!disk->mounted())
            QSKIP(qPrintable("No small disk to fill: " + disk->problem()));
        folder = f.path("small");
    }
    // For "limit" and "full" this earlier file is itself the target of the save. For the other
    // rows name is changed below, and the earlier file is only a bystander that must stay
    // untouched.
    QString name = folder + "/earlier.tnd";
    const QByteArray earlier = "an earlier file\r\n";
    writeFile(name, earlier);
    if (target == "folder") {
        name = f.path("folder.tnd");
        QVERIFY(QDir(f.dir.path()).mkdir("folder.tnd"));
    } else if (target == "missing") {
        name = f.path("missing/readings.tnd");
    } else if (target == "pipe") {
        name = f.path("pipe.tnd");
        // A named pipe can be opened by name like a file but keeps nothing, so the save has to
        // look at the kind of target and refuse it. mkfifo returns 0 on success.
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    }

    // Writes past 4 KB fail as on a full disk (as root, file modes stop nothing).
    rlimit saved{};
    // Read before any change, for every target, so that the restoring call after the save always
    // has a valid value to set.
    getrlimit(RLIMIT_FSIZE, &saved);
    if (target == "limit") {
        // By default the kernel ends a process with SIGXFSZ when it writes past the limit. With
        // the signal ignored, the write fails with EFBIG instead, whose text is the "File too
        // large" expected by the table.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, which is what lets an ordinary
        // user raise the soft one again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    f.dialogs.saveNames.push_back(name);
    list->toolbarKey("Save")->trigger();
    // Restored straight after the save and before the first check, because a failing check returns
    // at once and later tests would then run under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(f.dialogs.problems.size(), 1);
    const QString problem = f.dialogs.problems.first();
    QVERIFY2(problem.contains(name), qPrintable(problem));
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    // A reason of "Unknown error" would mean that the system's error number was lost or replaced
    // on its way to the message.
    QVERIFY2(!problem.contains("Unknown error"), qPrintable(problem));
    QCOMPARE(readFile(folder + "/earlier.tnd"), earlier);
    // The folder used as a target must still be a folder, and no other target may have become one.
    QVERIFY(QFileInfo(name).isDir() == (target == "folder"));
    // Nothing half-written is left behind.
    QStringList expected{"earlier.tnd"};
    if (target == "pipe")
        expected << "pipe.tnd";
    // Pipes are listed only with QDir::System, so without that flag the pipe would be missing from
    // the list. Any other name here would be a leftover of the failed save.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), expected);
    QCOMPARE(list->rowCount(), 401);
    QVERIFY(list->hasUnsavedRows());
    // Set by the attempt and not cleared, since nothing was saved; a successful save and a
    // cancelled one both end with it false.
    QVERIFY(f.state.savePending);
    QCOMPARE(list->windowTitle(), QStringLiteral("List"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The same locked folder, with and without a writable file in it, tells the two ways of saving
// apart: a new file needs the right to write in the folder, while writing in place needs only the
// right to write the file.
void ListWindowsTest::saveInFolderTakingNoNewFiles_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("over a file the user may write: written in place") << true;
    QTest::newRow("a new file: refused with the reason") << false;
}

// Locks a folder against new files, saves into it as a user bound by file modes, and checks that
// an existing file is rewritten while a new one is refused.
void ListWindowsTest::saveInFolderTakingNoNewFiles()
{
    QFETCH(bool, exists);
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    list->appendRowText(row({"10:00:00", "12.34"}).toStdString());
    const QString folder = f.path("locked");
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + "/list.tnd";
    if (exists) {
        writeFile(name, "an earlier file\r\n");
        // Writable for everyone, because the save may run as a user who neither owns the file nor
        // belongs to its group.
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::WriteGroup |
                                                QFile::ReadOther | QFile::WriteOther));
    }
    // Reading and entering are allowed but not writing: files inside can be reached by name, yet
    // none can be created, renamed or removed.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // A temporary folder is made for its owner alone, so it has to be opened up as well, or the
    // other user could not even get as far as the locked folder.
    QVERIFY(QFile::setPermissions(f.dir.path(), readOnly | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, readOnly));

    // File modes stop nothing for root: save as another user meanwhile.
    const uid_t user = getuid();
    // The real and effective ids become 65534 while the saved id stays 0. That saved 0 is what
    // allows the process to become root again after the save.
    if (user == 0 && setresuid(65534, 65534, 0) != 0)
        QSKIP("Cannot save as another user here, and root may create files anywhere");
    f.dialogs.saveNames.push_back(name);
    list->toolbarKey("Save")->trigger();
    // Back to root before anything else is checked, so that an early return from a later check
    // cannot leave the remaining tests running as the other user.
    if (user == 0)
        QCOMPARE(setresuid(0, 0, 0), 0);
    // The folder becomes writable again, since its files could not otherwise be removed together
    // with the temporary folder.
    QFile::setPermissions(folder, readOnly | QFile::WriteOwner);

    if (exists) {
        QCOMPARE(f.dialogs.problems.join("|"), QString());
        // 27 tabs follow the second field, which with the one between the fields makes the 28 of a
        // full line.
        QCOMPARE(readFile(name), kListHeader + "10:00:00\t12.34" + QByteArray(27, '\t') + "\r\n");
        QVERIFY(!list->hasUnsavedRows());
    } else {
        QCOMPARE(f.dialogs.problems.size(), 1);
        QVERIFY2(f.dialogs.problems.first().contains("Permission denied"),
                 qPrintable(f.dialogs.problems.first()));
        QVERIFY(list->hasUnsavedRows());
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), exists ? QStringList{"list.tnd"} : QStringList());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Two answers count as Cancel: no name at all, and a path that ends in a slash and so names no
// file. Neither may show a problem, change the remembered name or leave a file behind.
void ListWindowsTest::cancelledSaveTouchesNothing()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    list->appendRowText("1");
    f.state.saveFileName = "kept";
    // Set beforehand so that the test can see it cleared: after a cancel no save is pending any
    // more, while the remembered name stays.
    f.state.savePending = true;
    f.dialogs.saveNames.push_back(QString());
    list->toolbarKey("Save")->trigger();
    f.dialogs.saveNames.push_back(f.dir.path() + "/"); // a folder, no file name
    list->toolbarKey("Save")->trigger();
    QVERIFY(!f.state.savePending);
    QCOMPARE(f.state.saveFileName, std::string("kept"));
    QVERIFY(QDir(f.dir.path()).isEmpty());
    QCOMPARE(f.dialogs.problems, QStringList());
    QVERIFY(list->hasUnsavedRows());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A refusal function can stop the Data List's save before its dialog appears. It is asked anew
// each time the key is pressed, and is not asked for List.
void ListWindowsTest::dataListSaveMayBeRefused()
{
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    data->appendRowText("1");
    bool refuse = true, hourglass = false;
    QList<ReadingListWindow *> asked;
    // Notes which window was asked about and whether the hourglass was already up, then answers
    // with the current value of refuse, which the test changes between saves.
    f.lists.setSaveRefusal([&](ReadingListWindow &w) {
        asked << &w;
        hourglass = hourglass || QGuiApplication::overrideCursor();
        return refuse;
    });
    data->toolbarKey("Save")->trigger();
    QCOMPARE(asked, QList<ReadingListWindow *>{data});
    // The question must come before the hourglass, so that a refusal has nothing to undo.
    QVERIFY(!hourglass);
    QVERIFY(f.dialogs.startNames.isEmpty()); // no dialog

    // List's key is not the download's business; an allowed save goes ahead.
    f.dialogs.saveNames.push_back(QString());
    f.lists.showLiveList()->toolbarKey("Save")->trigger();
    QCOMPARE(f.dialogs.startNames.size(), 1);
    refuse = false;
    f.dialogs.saveNames.push_back(f.path("d.tnd"));
    data->toolbarKey("Save")->trigger();
    // Two in all: the refused save and the allowed one, both for the Data List. List's save in
    // between reached its dialog without asking.
    QCOMPARE(asked.size(), 2);
    QVERIFY(QFile::exists(f.path("d.tnd")));
}

// The save and open dialogs share one remembered name, and each starts from the file the other
// used last.
void ListWindowsTest::dialogsShareLastFileName()
{
    Fixture f;
    writeFile(f.path("b.tnd"), kListHeader);
    ReadingListWindow *list = f.lists.showLiveList();
    f.dialogs.saveNames.push_back(f.path("a.tnd"));
    list->toolbarKey("Save")->trigger();
    f.dialogs.openNames.push_back(f.path("b.tnd"));
    f.lists.openFile();
    f.dialogs.saveNames.push_back(QString());
    list->toolbarKey("Save")->trigger();
    // The first dialog has nothing to propose. Opening then starts from the file just saved,
    // a.tnd, and the next save from the file just opened, b.tnd, although that one belongs to
    // another window.
    QCOMPARE(f.dialogs.startNames, (QStringList{"", f.path("a.tnd"), f.path("b.tnd")}));
}

// Covers when the question appears and what its answer does. In rows where asked is false, the
// queued discard answer is never used, and the window must close regardless of it.
void ListWindowsTest::closeAsksAboutUnsavedRows_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("saveFirst");
    QTest::addColumn<bool>("discard"); // the answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    QTest::newRow("List, unsaved, discard") << ListKind::List << 3 << false << true << true << true;
    QTest::newRow("List, unsaved, keep") << ListKind::List << 3 << false << false << true << false;
    QTest::newRow("List, no rows") << ListKind::List << 0 << false << false << false << true;
    QTest::newRow("List, saved") << ListKind::List << 3 << true << false << false << true;
    QTest::newRow("DataList, unsaved, keep")
        << ListKind::DataList << 1 << false << false << true << false;
    QTest::newRow("FileList never asks")
        << ListKind::FileList << 3 << false << false << false << true;
}

// Closes one window per row and checks the question, the signal, the logging state and whether the
// slot for that kind of window has been emptied.
void ListWindowsTest::closeAsksAboutUnsavedRows()
{
    QFETCH(ListKind, kind);
    QFETCH(int, rows);
    QFETCH(bool, saveFirst);
    QFETCH(bool, discard);
    QFETCH(bool, asked);
    QFETCH(bool, closes);
    Fixture f;
    ReadingListWindow *window = kind == ListKind::DataList ? f.lists.showDataList()
                                                           : f.lists.showLiveList();
    // A File List comes about only by opening a file, so the window under test is replaced here by
    // the one that openFile made.
    if (kind == ListKind::FileList) {
        writeFile(f.path("f.tnd"), kListHeader + "1\r\n2\r\n3\r\n");
        f.dialogs.openNames.push_back(f.path("f.tnd"));
        f.lists.openFile();
        window = f.lists.fileList();
    }
    for (int i = 0; i < rows && kind != ListKind::FileList; ++i)
        window->appendRowText("1");
    if (saveFirst) {
        f.dialogs.saveNames.push_back(f.path("saved.tnd"));
        window->toolbarKey("Save")->trigger();
    }
    // Logging is made to look active, so that the Fixture's handler for liveListClosed has
    // something to switch off. It must do so only when List itself closes, not the other lists or
    // a refused close.
    f.state.measuring = true;
    QSignalSpy closed(&f.lists, &ListWindows::liveListClosed);
    f.dialogs.discardAnswers.push_back(discard);

    // QWidget::close returns false when the close event was refused, so its result tells directly
    // whether the window gave way.
    QCOMPARE(window->close(), closes);
    QCOMPARE(f.dialogs.questions.size(), asked ? 1 : 0);
    if (asked)
        QVERIFY(f.dialogs.questions.first().contains(ReadingListWindow::caption(kind)));
    const bool listClosed = closes && kind == ListKind::List;
    QCOMPARE(closed.count(), listClosed ? 1 : 0);
    QCOMPARE(f.state.measuring, !listClosed);
    // Nothing has been written to the port: closing a list, even List while measuring, sends no
    // command.
    QVERIFY(f.port.written.empty());
    const ReadingListWindow *slot = kind == ListKind::List       ? f.lists.list()
                                    : kind == ListKind::DataList ? f.lists.dataList()
                                                                 : f.lists.fileList();
    // After a close the slot must be null, or a later request for the same kind would return the
    // closed window; after a refused close it must still be filled.
    QCOMPARE(slot != nullptr, !closes);
    if (closes && kind == ListKind::List) {
        // Opening List again lays it out afresh, with only the header row.
        ReadingListWindow *fresh = f.lists.showLiveList();
        QVERIFY(fresh != window);
        QCOMPARE(fresh->rowCount(), 1);
    }
}

// mayEndProgram goes through the lists and needs every answer to be favourable. Agreement is
// remembered only when the whole round succeeds.
void ListWindowsTest::endingProgramAsksAboutUnsavedRows()
{
    Fixture f;
    f.lists.showLiveList()->appendRowText("1");
    f.lists.showDataList()->appendRowText("1");

    // Keeping either open keeps the program running, and nothing is agreed.
    f.dialogs.discardAnswers = {true, false};
    QVERIFY(!f.lists.mayEndProgram());
    QCOMPARE(f.dialogs.questions.size(), 2);
    QVERIFY(f.lists.list() && f.lists.dataList());
    f.dialogs.discardAnswers = {false};
    QVERIFY(!f.lists.list()->close());
    QCOMPARE(f.dialogs.questions.size(), 3);

    f.dialogs.discardAnswers = {true, true};
    QVERIFY(f.lists.mayEndProgram());
    // The three questions so far and one for each window in this round make five.
    QCOMPARE(f.dialogs.questions.size(), 5);
    // Agreed once: the windows close without asking again as the program ends.
    QVERIFY(f.lists.list()->close());
    QCOMPARE(f.dialogs.questions.size(), 5);

    // Nothing unsaved: no question.
    Fixture g;
    g.lists.showLiveList();
    QVERIFY(g.lists.mayEndProgram());
    QVERIFY(g.dialogs.questions.isEmpty());
}

// The six outcomes of the three-way question. A failed save and a cancelled one end alike, with
// the window open and its rows unsaved. The texts also fix the singular for one reading ("has",
// "it") and the plural for more ("have", "them").
void ListWindowsTest::closeQuestionOffersSave_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("saveAs"); // the save dialog's answer: a name, "" to cancel
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("1 reading, saved")
        << ListKind::List << 1 << Answer::Save << "list.tnd"
        << "The List window holds 1 reading that has not been saved.\n"
           "Save it before the window closes?"
        << true << true;
    QTest::newRow("2 readings, saved")
        << ListKind::DataList << 2 << Answer::Save << "data.tnd"
        << "The Data List window holds 2 readings that have not been saved.\n"
           "Save them before the window closes?"
        << true << true;
    QTest::newRow("save cancelled: stays open")
        << ListKind::List << 3 << Answer::Save << ""
        << "The List window holds 3 readings that have not been saved.\n"
           "Save them before the window closes?"
        << false << false;
    QTest::newRow("save failed: stays open")
        << ListKind::DataList << 3 << Answer::Save << "folder.tnd"
        << "The Data List window holds 3 readings that have not been saved.\n"
           "Save them before the window closes?"
        << false << false;
    QTest::newRow("discarded") << ListKind::List << 3 << Answer::Discard << ""
                               << "The List window holds 3 readings" << true << false;
    QTest::newRow("cancelled") << ListKind::DataList << 1 << Answer::Cancel << ""
                               << "The Data List window holds 1 reading" << false << false;
}

// Queues the answer and, for Save, the save dialog's answer too, then closes the window and checks
// that question, dialog, file and window agree.
void ListWindowsTest::closeQuestionOffersSave()
{
    QFETCH(ListKind, kind);
    QFETCH(int, rows);
    QFETCH(Answer, answer);
    QFETCH(QString, saveAs);
    QFETCH(QString, question);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    Fixture f;
    ReadingListWindow *window =
        kind == ListKind::List ? f.lists.showLiveList() : f.lists.showDataList();
    for (int i = 0; i < rows; ++i)
        window->appendRowText(std::to_string(i + 1));
    // Made for every row but the target in one only: a folder by that name cannot be written as a
    // file, so that save fails.
    QVERIFY(QDir(f.dir.path()).mkdir("folder.tnd"));
    f.dialogs.unsavedAnswers.push_back(answer);
    if (answer == Answer::Save)
        f.dialogs.saveNames.push_back(saveAs.isEmpty() ? QString() : f.path(saveAs));

    QCOMPARE(window->close(), closes);
    QCOMPARE(f.dialogs.questions.size(), 1);
    // Only the beginning is compared, since some rows give just the first words and leave the
    // second line to others.
    QVERIFY2(f.dialogs.questions[0].startsWith(question), qPrintable(f.dialogs.questions[0]));
    // Save runs the list's own save, with its dialog; nothing else does.
    QCOMPARE(f.dialogs.startNames.size(), answer == Answer::Save ? 1 : 0);
    QCOMPARE(f.dialogs.problems.size(), saveAs == "folder.tnd" ? 1 : 0);
    // For an empty saveAs, f.path gives the temporary folder itself, which is no file, so the
    // check holds there as "not saved" without a case of its own.
    QCOMPARE(QFileInfo(f.path(saveAs)).isFile(), saved);
    // One line per reading and one for the header.
    if (saved)
        QCOMPARE(readFile(f.path(saveAs)).count('\n'), rows + 1);
    const ReadingListWindow *slot = kind == ListKind::List ? f.lists.list() : f.lists.dataList();
    QCOMPARE(slot != nullptr, !closes);
    if (!closes)
        QVERIFY(window->hasUnsavedRows());
}

// Saving from the question at the program's end takes effect at once for each list: what was saved
// in a round that is then cancelled stays saved.
void ListWindowsTest::endingProgramOffersSave()
{
    Fixture f;
    // showLiveList returns the open window on the second and third call, so the three rows end up
    // in the same list.
    for (int i = 0; i < 3; ++i)
        f.lists.showLiveList()->appendRowText("1");
    f.lists.showDataList()->appendRowText("1");

    // List saved, Data List kept: the program stays, List's rows are saved.
    f.dialogs.unsavedAnswers = {Answer::Save, Answer::Cancel};
    f.dialogs.saveNames.push_back(f.path("list.tnd"));
    QVERIFY(!f.lists.mayEndProgram());
    QCOMPARE(f.dialogs.questions.size(), 2);
    QVERIFY(f.dialogs.questions[0].startsWith("The List window holds 3 readings"));
    QVERIFY(f.dialogs.questions[1].startsWith("The Data List window holds 1 reading that"));
    QVERIFY(QFileInfo::exists(f.path("list.tnd")));
    QVERIFY(!f.lists.list()->hasUnsavedRows());
    QVERIFY(f.lists.dataList()->hasUnsavedRows());

    // Asked again, only the Data List asks; saved, the program may end.
    f.dialogs.unsavedAnswers = {Answer::Save};
    f.dialogs.saveNames.push_back(f.path("data.tnd"));
    QVERIFY(f.lists.mayEndProgram());
    QCOMPARE(f.dialogs.questions.size(), 3);
    QVERIFY(QFileInfo::exists(f.path("data.tnd")));
}

// Opening a file reads it into a new File List titled with the file's name, with the poll stopped
// meanwhile; a second file replaces the first window.
void ListWindowsTest::openShowsFileInFreshFileList()
{
    Fixture f;
    // The three data lines become four rows. A comma outside quotes ends a row, so "1,5" leaves 1
    // in row 2 and starts row 3 with 5, followed by the 2. In the last line the quotes keep the
    // comma inside the cell and are dropped themselves.
    writeFile(f.path("first.tnd"),
              kListHeader + "10:00:01\t1.5\t\r\n10:00:02\t1,5\t2\r\n\"a,b\"\r\n");
    writeFile(f.path("second.tnd"), kListHeader + "99\r\n");
    bool timerStoppedForDialog = false;
    // The value is taken while the dialog would be open; asking after openFile returned would only
    // show the poll already running again.
    f.dialogs.onOpenDialog = [&] { timerStoppedForDialog = !f.line.pollRunning(); };

    f.dialogs.openNames.push_back(f.path("first.tnd"));
    f.lists.openFile();
    ReadingListWindow *first = f.lists.fileList();
    QVERIFY(first);
    QVERIFY(timerStoppedForDialog);
    QVERIFY(f.line.pollRunning());
    QCOMPARE(first->windowTitle(), QStringLiteral("first.tnd"));
    QCOMPARE(first->pos(),
             QPoint(f.panel.frameGeometry().right() + 1, f.panel.frameGeometry().y()));
    QCOMPARE(first->rowCount(), 5);
    QCOMPARE(first->cellText(0, 0), QStringLiteral(" "));
    // The tab at the end of the line leaves an empty third cell, which reads the same as one that
    // was never there.
    QCOMPARE(cellsOf(*first, 1).mid(0, 3), (QStringList{"10:00:01", "1.5", ""}));
    QCOMPARE(first->cellText(2, 0), QStringLiteral("10:00:02"));
    QCOMPARE(first->cellText(2, 1), QStringLiteral("1"));
    QCOMPARE(cellsOf(*first, 3).mid(0, 3), (QStringList{"5", "2", ""}));
    QCOMPARE(first->cellText(4, 0), QStringLiteral("a,b"));
    QVERIFY(f.dialogs.problems.isEmpty());

    // A second file replaces the window and its rows.
    QPointer<ReadingListWindow> old = first;
    f.dialogs.openNames.push_back(f.path("second.tnd"));
    f.lists.openFile();
    // No event loop runs in this test, so deletions put off with deleteLater are carried out here
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QCOMPARE(f.lists.fileList()->rowCount(), 2);
    QCOMPARE(f.lists.fileList()->cellText(1, 0), QStringLiteral("99"));
    QCOMPARE(f.lists.fileList()->windowTitle(), QStringLiteral("second.tnd"));
}

// Files at the edges of the format. A load that succeeds ends with the file's name as the caption;
// one that breaks off keeps the count of the rows it managed to read, and the message names the
// cause.
void ListWindowsTest::openEdgeFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("progress"); // progress captions of the load
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("problem"); // a part of the message, if any
    QTest::newRow("empty file") << QByteArray() << 0 << QStringList{} << "edge.tnd" << "";
    QTest::newRow("header only") << kListHeader << 0 << QStringList{"0 Records Completed"}
                                 << "edge.tnd" << "";
    // The zero byte is added as an array of its own, because a string literal would be taken to
    // end there. Two good rows stand before it and must be kept.
    QTest::newRow("binary data") << kListHeader + "1\r\n2\r\n\x7f" + QByteArray(1, '\0') + "ELF"
                                 << 2 << QStringList{"2 Records Completed"}
                                 << "2 Records Completed" << "binary";
    QTest::newRow("endless line") << kListHeader + "1\r\n" + QByteArray(300000, 'x') << 1
                                  << QStringList{"1 Records Completed"} << "1 Records Completed"
                                  << "longer than 8192";
}

// Loads the same file twice: first by loadDataFile into a bare window, where the captions can be
// watched from the first one, then by the Open key with its message and final caption.
void ListWindowsTest::openEdgeFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(QStringList, progress);
    QFETCH(QString, caption);
    QFETCH(QString, problem);
    Fixture f;
    writeFile(f.path("edge.tnd"), bytes);

    // The load itself, watched from the start.
    ReadingListWindow loaded(ListKind::FileList);
    QSignalSpy titles(&loaded, &QWidget::windowTitleChanged);
    QFile file(f.path("edge.tnd"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const LoadOutcome outcome = loadDataFile(file, loaded);
    // Any status other than Done must come with a message, and Done without one, so a single
    // comparison covers both kinds of row.
    QCOMPARE(outcome.status == LoadOutcome::Status::Done, problem.isEmpty());
    QCOMPARE(loaded.rowCount(), rows + 1);
    // Small files load in one slice: the caption shows the final count only.
    QCOMPARE(titlesOf(titles), progress);

    // The same file through the Open key.
    f.dialogs.openNames.push_back(f.path("edge.tnd"));
    f.lists.openFile();
    ReadingListWindow *window = f.lists.fileList();
    QVERIFY(window);
    QCOMPARE(window->rowCount(), rows + 1);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(f.dialogs.problems.size(), problem.isEmpty() ? 0 : 1);
    if (!problem.isEmpty())
        QVERIFY2(f.dialogs.problems.first().contains(problem),
                 qPrintable(f.dialogs.problems.first()));
    // The poll must go on after a broken load as after a good one.
    QVERIFY(f.line.pollRunning());
}

// Cancel and failure are treated differently: a cancelled dialog leaves the old list standing,
// while a file that cannot be opened has already cost it its window.
void ListWindowsTest::openCancelledOrFailing()
{
    Fixture f;
    writeFile(f.path("good.tnd"), kListHeader + "1\r\n");
    f.dialogs.openNames.push_back(f.path("good.tnd"));
    f.lists.openFile();
    QPointer<ReadingListWindow> shown = f.lists.fileList();

    // Cancel changes nothing and the poll goes on.
    f.dialogs.openNames.push_back(QString());
    f.lists.openFile();
    QCOMPARE(f.lists.fileList(), shown.data());
    QVERIFY(f.line.pollRunning());
    QVERIFY(f.dialogs.problems.isEmpty());

    // A file that cannot be opened is reported; the old list is closed first.
    for (const QString &name : {f.path("nowhere.tnd"), f.dir.path()}) {
        f.dialogs.openNames.push_back(name);
        f.lists.openFile();
        QVERIFY(!f.lists.fileList());
        QVERIFY(f.line.pollRunning());
        QVERIFY(f.dialogs.problems.last().contains(name));
    }
    QCOMPARE(f.dialogs.problems.size(), 2);
}

// When the device fails after two complete rows, the rows stay in the window and the outcome
// carries the device's own error text.
void ListWindowsTest::readErrorKeepsRowsRead()
{
    ReadingListWindow window(ListKind::FileList);
    FailingDevice device(kListHeader + "1\t2\r\n3\t4\r\n");
    const LoadOutcome outcome = loadDataFile(device, window);
    QCOMPARE(outcome.status, LoadOutcome::Status::ReadError);
    QVERIFY(outcome.problem.contains("Input/output error"));
    QCOMPARE(window.rowCount(), 3);
    QCOMPARE(window.cellText(2, 1), QStringLiteral("4"));
    // The rows must also have reached the model. Rows still held back when the error came would be
    // in the table but not in the view.
    QCOMPARE(window.model()->rowCount(), 2);
    QCOMPARE(window.windowTitle(), QStringLiteral("2 Records Completed"));
}

// What List saves, File List must show cell by cell, including an empty cell between full ones, a
// negative zero, a row of empty cells and a row shorter than the grid.
void ListWindowsTest::saveThenOpenRoundTrip()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    list->appendLoggedRow(row({"08:00:00", "95.04", "100.0", "108.8", "100.0", "-0.000", "0.000",
                               "0.000", "", "0.3127", "0.3290"})
                              .toStdString());
    // 27 tabs separate 28 empty cells, so this is a full row with nothing in it, which must not be
    // dropped on the way.
    list->appendLoggedRow(std::string(27, '\t'));
    list->appendLoggedRow("08:00:05\t-1.234");
    f.dialogs.saveNames.push_back(f.path("round.tnd"));
    list->toolbarKey("Save")->trigger();
    f.dialogs.openNames.push_back(f.path("round.tnd"));
    f.lists.openFile();
    ReadingListWindow *opened = f.lists.fileList();
    QCOMPARE(opened->rowCount(), list->rowCount());
    // Starts at 1 because the header rows differ: List's first header is "Time", File List's a
    // single space.
    for (int r = 1; r < list->rowCount(); ++r)
        QCOMPARE(cellsOf(*opened, r), cellsOf(*list, r));
}

void ListWindowsTest::allFilesListsEveryFile_data()
{
    QTest::addColumn<QFileDialog::AcceptMode>("mode");
    QTest::newRow("open") << QFileDialog::AcceptOpen;
    QTest::newRow("save") << QFileDialog::AcceptSave;
}

void ListWindowsTest::allFilesListsEveryFile()
{
    // Qt's own dialog as the user sees it: the filter's two entries, and a
    // list saved without a dot in its name ("batch1") found under "All Files".
    QFETCH(QFileDialog::AcceptMode, mode);
    QTemporaryDir dir;
    for (const char *name : {"a.tnd", "b.txt", "batch1"})
        writeFile(dir.filePath(name), "x");
    // The dialog is made to start at a.tnd, so that the test can also see whether changing the
    // file type alters the chosen name.
    const std::unique_ptr<QFileDialog> dialog =
        dataFileDialog(nullptr, mode, dir.filePath("a.tnd"));
    dialog->show();
    // These object names belong to the widgets inside Qt's own file dialog; a dialog drawn by the
    // platform would not have them, and the check below would fail.
    auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
    auto *view = dialog->findChild<QListView *>("listView");
    QVERIFY(types && view);
    QStringList entries;
    for (int i = 0; i < types->count(); ++i)
        entries << types->itemText(i);
    QCOMPARE(entries, (QStringList{"Data Files (*.tnd)", "All Files (*.*)"}));
    QCOMPARE(types->currentText(), QStringLiteral("Data Files (*.tnd)"));

    // Reads the names under the folder the view shows. They are sorted because the order of the
    // entries is not what this test is about.
    auto listed = [&] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names << view->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    // Qt's dialog fills its list in the background, so the comparison is repeated until it holds
    // or the time runs out.
    QTRY_COMPARE(listed(), QStringList{"a.tnd"});
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down); // as the user picks the second entry
    QCOMPARE(types->currentText(), QStringLiteral("All Files (*.*)"));
    QTRY_COMPARE(listed(), (QStringList{"a.tnd", "b.txt", "batch1"}));
    // The chosen name stays as it was (Qt's dialog would make "a.tnd" into "a.*").
    QCOMPARE(dialog->selectedFiles(), QStringList{dir.filePath("a.tnd")});
    QTest::keyClick(types, Qt::Key_Up);
    QTRY_COMPARE(listed(), QStringList{"a.tnd"});
}

// Prints 40 rows to a small PDF and compares the text found there with the expected layout:
// header, rule and columns on the first page, and data rows alone on the second.
void ListWindowsTest::printToPdf()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f;
    QByteArray file = " \r\n";
    // The times run from 10:00:11 to 10:00:50 and the last number counts from 1 to 40, so the
    // first and last printed rows can be told by their text.
    for (int i = 1; i <= 40; ++i)
        file += QByteArray("10:00:") + QByteArray::number(10 + i) + "\t41.23\t\t-0.000\t" +
                QByteArray::number(i) + "\r\n";
    writeFile(f.path("print.tnd"), file);
    f.dialogs.openNames.push_back(f.path("print.tnd"));
    f.lists.openFile();
    ReadingListWindow *window = f.lists.fileList();

    const QString pdf = f.path("print.pdf");
    // Called in place of the print dialog. It directs the printer to a PDF file and sets a page
    // and margins whose sizes in points the measurements below rely on.
    f.dialogs.printerSetUp = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Wide enough for a line, short enough for a second page (the size as
        // given, not turned to the landscape the dialog proposes).
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageSize(QPageSize(QSizeF(720, 200), QPageSize::Point));
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point);
        return true;
    };
    QStringList titles;
    bool timerStopped = true;
    connect(window, &QWidget::windowTitleChanged, this, [&](const QString &t) {
        titles << t;
        // Stays true only if the poll was stopped at each change of the caption, the last one,
        // which restores the file's name, included.
        timerStopped = timerStopped && !f.line.pollRunning();
    });
    window->toolbarKey("Print")->trigger();

    QVERIFY(f.dialogs.problems.isEmpty());
    QCOMPARE(titles.first(), QStringLiteral("0 record(s) completed"));
    // The last caption is the file's name again, so the final count is the one before it.
    QCOMPARE(titles.value(titles.size() - 2), QStringLiteral("40 record(s) completed"));
    QCOMPARE(window->windowTitle(), QStringLiteral("print.tnd"));
    QVERIFY(timerStopped);
    QVERIFY(f.line.pollRunning());
    QVERIFY(!QGuiApplication::overrideCursor());

    // The print font's pitch, for pdftotext to place the characters exactly.
    QFont font("Lucida Console");
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(5);
    QPrinter printer(QPrinter::HighResolution);
    // The advance is measured in the printer's own dots. Times 72 and divided by the dots per inch
    // it becomes points, the unit pdftotext's -fixed option expects.
    const qreal pitch =
        QFontMetricsF(font, &printer).horizontalAdvance('M') * 72 / printer.resolution();
    QProcess run;
    run.start(pdftotext, {"-layout", "-fixed", QString::number(pitch), pdf, "-"});
    QVERIFY(run.waitForFinished(30000));
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last of
    // them empty.
    const QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split('\f');
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size()))); // two pages and the end
    QStringList lines = pages[0].split('\n');
    // The page margin indents every line alike: measure it on the rule line.
    const int ruleAt = int(lines.indexOf(QRegularExpression(" *-{198}")));
    QVERIFY(ruleAt > 0);
    // The rule itself begins with two spaces, so the page margin is what remains of its indent
    // after taking those off.
    const int indent = int(lines[ruleAt].indexOf("--")) - 2;
    auto unindent = [&](QString line) {
        return line.mid(indent).replace(QRegularExpression(" +$"), "");
    };

    QString header = QString(10, ' ');
    for (const char *h : {"X", "Y", "Z", "L", "a", "b", "Cab", "hab", "x", "y", "Rs", "Gs", "Bs",
                          "DX", "DY", "DZ", "DL", "Da", "Db", "DCab", "DEab", "DHab", "Dx", "Dy",
                          "DRs", "DGs", "DBs"})
        header += QString(7 - int(strlen(h)), ' ') + h;
    QCOMPARE(unindent(lines[ruleAt - 1]), header);
    QCOMPARE(unindent(lines[ruleAt]), QString("  ") + QString(198, '-'));
    // The fields can be counted off: two spaces and the time fill ten places, "  41.23" is X,
    // seven spaces are the empty Y, " -0.000" is Z and "      1" is L.
    QCOMPARE(unindent(lines[ruleAt + 1]), QStringLiteral("  10:00:11  41.23        -0.000      1"));
    // Five blank lines come before the header: it stands five line pitches below
    // the 10-point margin (the pitch measured from header to first data line,
    // which is two lines down).
    run.start(pdftotext, {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    QVERIFY(run.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(run.readAllStandardOutput());
    // Gives the top edge, in points, of the first word on the page that equals the text. The ">"
    // and "<" around it keep "X" from matching inside "DX". A word not found gives 0, which the
    // check after the two calls catches.
    auto top = [&](const QString &word) {
        const QRegularExpression box("yMin=\"([0-9.]+)\"[^>]*>" + QRegularExpression::escape(word) +
                                     "<");
        return box.match(boxes).captured(1).toDouble();
    };
    const double headerTop = top("X"), firstRowTop = top("10:00:11");
    QVERIFY(headerTop > 0 && firstRowTop > headerTop);
    // Header, rule and first data row stand on three successive lines, so the distance between the
    // outer two is two line pitches.
    const double pitchDown = (firstRowTop - headerTop) / 2;
    // (headerTop - 10) / pitchDown counts the lines between margin and header. It should be 5, and
    // a quarter of a line is allowed for how the boxes enclose the letters.
    QVERIFY2(std::abs((headerTop - 10) / pitchDown - 5) < 0.25, qPrintable(boxes.left(800)));

    // The second page goes on with data rows only, without a header.
    QStringList second;
    // Blank lines are dropped, so that first and last below are the first and last printed rows.
    for (const QString &line : pages[1].split('\n'))
        if (!line.trimmed().isEmpty())
            second << unindent(line);
    QVERIFY(!second.isEmpty());
    QVERIFY2(second.first().startsWith("  10:00:"), qPrintable(second.first()));
    // "DBs" occurs only in the header, so its absence shows that the header was not printed again.
    QVERIFY(!pages[1].contains("DBs"));
    QCOMPARE(second.last(), QStringLiteral("  10:00:50  41.23        -0.000     40"));
}

// Two paper sizes in both orientations; the narrowest, a portrait page, decides whether the long
// lines still fit.
void ListWindowsTest::printFitsThePage_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("size");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::newRow("A4 portrait") << QPageSize::A4 << QPageLayout::Portrait;
    QTest::newRow("A4 landscape") << QPageSize::A4 << QPageLayout::Landscape;
    QTest::newRow("Letter portrait") << QPageSize::Letter << QPageLayout::Portrait;
    QTest::newRow("Letter landscape") << QPageSize::Letter << QPageLayout::Landscape;
}

void ListWindowsTest::printFitsThePage()
{
    // Whatever page the user picks, every printed character lies on it: the last
    // column, the whole rule, and a line made longer by a text too long for its field.
    QFETCH(QPageSize::PageSizeId, size);
    QFETCH(QPageLayout::Orientation, orientation);
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    Fixture f;
    QByteArray file = " \r\n";
    // The seconds run through 10 to 59, and the decimals follow the last digit of r, so the widest
    // value, "-27.90", comes up in the last column whenever r ends in 9.
    for (int r = 1; r <= 200; ++r) { // two pages at least
        file += "10:00:" + QByteArray::number(10 + r % 50);
        for (int c = 1; c <= 27; ++c) // "-1.10" to "-27.90"
            file += "\t-" + QByteArray::number(c) + "." + QByteArray::number(r % 10) + "0";
        file += "\r\n";
    }
    // "Last" and 27 tabs in all put the long number into column 27. It has 12 characters for a
    // field of 7, so this line reaches 5 characters past the others.
    file += "Last\t" + QByteArray(26, '\t') + "12345678.123\r\n"; // 5 characters too long
    writeFile(f.path("wide.tnd"), file);
    f.dialogs.openNames.push_back(f.path("wide.tnd"));
    f.lists.openFile();
    ReadingListWindow *window = f.lists.fileList();

    const QString pdf = f.path("wide.pdf");
    QPageLayout::Orientation proposed = QPageLayout::Portrait;
    f.dialogs.printerSetUp = [&](QPrinter &printer) {
        // Read before anything is changed, as this is the orientation the program offers to the
        // print dialog.
        proposed = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(size));
        printer.setPageOrientation(orientation);
        printer.setPageMargins(QMarginsF(3.5, 3.5, 3.5, 3.5), QPageLayout::Millimeter);
        return true;
    };
    window->toolbarKey("Print")->trigger();
    QCOMPARE(f.dialogs.problems, QStringList());

    QProcess run;
    run.start(pdftotext, {"-bbox", pdf, "-"});
    QVERIFY(run.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(run.readAllStandardOutput());
    // pdftotext -bbox writes one page element with its size and one word element per word,
    // measured in points from the top left corner. The three numbers and the text captured for a
    // word are its left, right and bottom edges and its content.
    const QRegularExpression pageBox(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
    const QRegularExpression wordBox(
        R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)<)re");
    // 3.5 mm as points: divided by 25.4 mm to the inch and multiplied by 72, about 9.92.
    const double margin = 3.5 / 25.4 * 72;
    int pages = 0;
    QStringList words, outside;
    for (const QString &page : boxes.split("</page>")) {
        const auto size = pageBox.match(page);
        // What follows the last closing tag has no page element and is passed over.
        if (!size.hasMatch())
            continue;
        ++pages;
        const double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
        QCOMPARE(width > height, orientation == QPageLayout::Landscape);
        for (auto it = wordBox.globalMatch(page); it.hasNext();) {
            const auto word = it.next();
            words << word.captured(4);
            // Half a point is allowed on each side for rounding in the boxes.
            if (word.captured(1).toDouble() < margin - 0.5 ||
                word.captured(2).toDouble() > width - margin + 0.5 ||
                word.captured(3).toDouble() > height - margin + 0.5)
                outside << word.captured(4) + " at x " + word.captured(1) + " to " +
                               word.captured(2) + ", y to " + word.captured(3);
        }
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.mid(0, 5).join("; ")));
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QVERIFY(words.contains("DBs"));
    // The rule has no gaps, so it comes out as one word. Finding it in full length shows that it
    // was not cut off at the edge.
    QVERIFY(words.contains(QString(198, '-')));
    QVERIFY(words.contains("-27.90"));
    QVERIFY(words.contains("12345678.123"));
    QCOMPARE(proposed, QPageLayout::Landscape); // the dialog's proposal
}

// The second output name lies in a folder that does not exist, so the printer accepts its settings
// but cannot start.
void ListWindowsTest::printCancelledOrFailing_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("problems");
    QTest::newRow("cancelled") << false << "c.pdf" << 0;
    QTest::newRow("printer fails to start") << true << "missing/c.pdf" << 1;
}

// In both cases the caption, the cursor and the poll must be as before the key was pressed. Only
// the failure, not the cancel, is reported.
void ListWindowsTest::printCancelledOrFailing()
{
    QFETCH(bool, accept);
    QFETCH(QString, output);
    QFETCH(int, problems);
    Fixture f;
    writeFile(f.path("c.tnd"), kListHeader + "1\r\n");
    f.dialogs.openNames.push_back(f.path("c.tnd"));
    f.lists.openFile();
    ReadingListWindow *window = f.lists.fileList();
    f.dialogs.printerSetUp = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(f.path(output));
        return accept;
    };
    window->toolbarKey("Print")->trigger();
    QCOMPARE(f.dialogs.problems.size(), problems);
    QCOMPARE(window->windowTitle(), QStringLiteral("c.tnd"));
    QVERIFY(!QFile::exists(f.path(output)));
    QVERIFY(f.line.pollRunning());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void ListWindowsTest::computedColumnsOnDemand_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::newRow("List") << ListKind::List;
    QTest::newRow("FileList") << ListKind::FileList;
    QTest::newRow("DataList") << ListKind::DataList;
}

// The two computed columns appear after the meter's 27 in the model alone. The window's grid, and
// so any data file saved from it, stays at 28 columns.
void ListWindowsTest::computedColumnsOnDemand()
{
    QFETCH(ListKind, kind);
    Fixture f;
    ReadingListWindow *window = kind == ListKind::List       ? f.lists.showLiveList()
                                : kind == ListKind::DataList ? f.lists.showDataList()
                                                             : new ReadingListWindow(kind);
    // Windows from the Fixture belong to f.lists. The File List made here directly has no such
    // owner, so this pointer deletes it; for the other kinds it stays empty.
    std::unique_ptr<ReadingListWindow> fileList(kind == ListKind::FileList ? window : nullptr);
    addReadingRows(*window);
    ReadingTableModel *model = window->model();
    QCOMPARE(model->columnCount(), 27);

    window->toolbarKey("Unit")->trigger();
    QVERIFY(window->computedColumnsShown());
    QCOMPARE(model->columnCount(), 29);
    QCOMPARE(window->columnCount(), 28); // the grid itself keeps its 28 columns
    QCOMPARE(model->headerData(27, Qt::Horizontal, Qt::DisplayRole).toString(), "DE00");
    QCOMPARE(model->headerData(28, Qt::Horizontal, Qt::DisplayRole).toString(), "DEcmc");
    // Marked as computed: italic headers that say so, tinted cells.
    const QFont headerFont = model->headerData(28, Qt::Horizontal, Qt::FontRole).value<QFont>();
    QVERIFY(headerFont.italic());
    QCOMPARE(headerFont.family(), window->font().family());
    QCOMPARE(headerFont.pointSizeF(), window->font().pointSizeF());
    QVERIFY(model->headerData(27, Qt::Horizontal, Qt::ToolTipRole).toString().contains("computed"));
    // Row 1 has no differences, so its computed cell is empty, yet it is tinted like the rest: the
    // colour marks the column, not the value. The column before it, the meter's DBs, has none.
    QVERIFY(model->data(model->index(1, 27), Qt::BackgroundRole).isValid());
    QVERIFY(!model->data(model->index(1, 26), Qt::BackgroundRole).isValid());
    QCOMPARE(window->grid()->horizontalHeader()->sectionSize(27), window->columnWidth(1));
    QCOMPARE(window->grid()->horizontalHeader()->sectionSize(28), window->columnWidth(1));

    // The meter's row against the target behind its differences; none without
    // differences; a file's row from its cells.
    const ComputedDifferences first =
        computedDifferences(colourPairOf({52.345, -42.501, 28.3}, {0.345, -2.375, 0.7}));
    QCOMPARE(model->data(model->index(0, 27), Qt::DisplayRole).toString(),
             QString::number(first.de2000, 'f', 2));
    QCOMPARE(model->data(model->index(0, 28), Qt::DisplayRole).toString(),
             QString::number(first.cmc21, 'f', 2));
    QCOMPARE(model->data(model->index(0, 28), Qt::ToolTipRole).toString(),
             QString::number(first.cmc21, 'f', 4));
    QCOMPARE(model->data(model->index(1, 27), Qt::DisplayRole).toString(), QString());
    // The third row was added as text only, so these numbers have to be read from its cells.
    const ComputedDifferences third =
        computedDifferences(colourPairOf({60.5, 10, -10}, {1, -1, 0.5}));
    QCOMPARE(model->data(model->index(2, 27), Qt::DisplayRole).toString(),
             QString::number(third.de2000, 'f', 2));

    // Never in a data file: saved while shown, the lines hold the 28 cells only.
    if (kind != ListKind::FileList) {
        const QString name = f.path("shown.tnd");
        f.dialogs.saveNames.push_back(name);
        window->toolbarKey("Save")->trigger();
        const QList<QByteArray> lines = readFile(name).split('\n');
        // The header and three rows give four lines, and the split leaves an empty fifth part
        // after the last line end.
        QCOMPARE(lines.size(), 5);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(lines[i].count('\t'), 28);
        // rowText gives the 28 cells with tabs between them; the file adds a tab after the last
        // one. The CR stays on the line because the split was at LF.
        QCOMPARE(lines[1], QByteArray::fromStdString(std::string(window->table().rowText(1))) +
                               "\t\r");
    }
    window->toolbarKey("Unit")->trigger();
    QCOMPARE(model->columnCount(), 27);
}

// Cells may show fewer decimals than the meter sent. The tooltip then gives the exact thousandths,
// and stays empty when the cell already shows everything.
void ListWindowsTest::exactValuesInTooltips()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    addReadingRows(*list);
    const ReadingTableModel *model = list->model();
    // Takes the value's number, which is its grid column, and subtracts 1 for the model's column.
    auto tip = [model](int row, int column) {
        return model->data(model->index(row, column - 1), Qt::ToolTipRole).toString();
    };
    // The cell has room for two of the three decimals of 52.345; the tooltip below supplies the
    // third.
    QCOMPARE(list->cellText(1, value::L), "52.34");
    QCOMPARE(tip(0, value::L), "52.345");
    QCOMPARE(tip(0, value::A), "-42.501");
    QCOMPARE(tip(0, value::X), "8388.607");
    QCOMPARE(tip(0, value::DBs), QString()); // 0.007 is shown whole
    QCOMPARE(tip(0, value::Y), QString());   // -0.000 too
    QCOMPARE(tip(2, value::L), QString());   // a row of text has nothing more to tell
    // The row's header shows the short text "1", while its tooltip gives the reading's full date
    // and time.
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::ToolTipRole).toString(),
             "2024-03-07T09:05:07");
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
}

// The two rows differ only in the decimal sign. %1 and %2 take the computed differences, which are
// worked out in the test; the second row has none, so its last two fields are empty.
void ListWindowsTest::copySelection_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal point")
        << QLocale::c()
        << "No.s\tL\ta\tDBs\tDE00\r\n1\t52.345\t-42.501\t0.007\t%1\r\n2\t50.000\t41.000\t\t\r\n"
           "3\t60.5\t10\t\t%2\r\n";
    QTest::newRow("decimal comma")
        << QLocale(QLocale::German, QLocale::Germany)
        << "No.s\tL\ta\tDBs\tDE00\r\n1\t52,345\t-42,501\t0,007\t%1\r\n2\t50,000\t41,000\t\t\r\n"
           "3\t60,5\t10\t\t%2\r\n";
}

// Selects three separate blocks and checks that the copy covers every row and column they touch,
// with exact values in place of the shortened ones in the cells.
void ListWindowsTest::copySelection()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    addReadingRows(*data);
    data->setComputedColumnsShown(true);
    ReadingTableModel *model = data->model();
    // L* and a* of rows 1 and 2, DBs of row 1, and the computed ΔE00 of row 3:
    // every row and column touched is copied, with column 0 and the headers.
    QItemSelection selection(model->index(0, value::L - 1), model->index(1, value::A - 1));
    selection.select(model->index(0, value::DBs - 1), model->index(0, value::DBs - 1));
    selection.select(model->index(2, 27), model->index(2, 27));
    data->grid()->selectionModel()->select(selection, QItemSelectionModel::Select);

    // The default locale belongs to the whole process. It is set just for the copy and put back
    // before the comparison, because a failing check would return with the German one still in
    // force.
    QLocale::setDefault(locale);
    const QString point = locale.decimalPoint();
    const double de1 =
        computedDifferences(colourPairOf({52.345, -42.501, 28.3}, {0.345, -2.375, 0.7})).de2000;
    const double de3 = computedDifferences(colourPairOf({60.5, 10, -10}, {1, -1, 0.5})).de2000;
    // The context menu and Ctrl+C hold the copy.
    QVERIFY(data->grid()->actions().contains(data->copyAction()));
    QCOMPARE(data->copyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    QGuiApplication::clipboard()->clear();
    data->copyAction()->trigger();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(QGuiApplication::clipboard()->text(),
             expected.arg(QString::number(de1, 'f', 4).replace('.', point),
                          QString::number(de3, 'f', 4).replace('.', point)));
    // With this policy the grid's menu is made of its own actions, so adding an action to the grid
    // is enough to put it into the menu.
    QCOMPARE(data->grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(data->grid()->actions().contains(data->toolbarKey("Export")));
}

void ListWindowsTest::contextMenuLeavesTheEventLoopToTheProgram()
{
    // A right click on the grid, or on a header, returns with the grid's menu open
    // where it was asked for: a menu run in an event loop of its own would hold up
    // an exchange with the meter until it closed.
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    addReadingRows(*data);
    // The window must be on the screen before positions are turned into global ones, or the menu's
    // place could not be compared.
    QVERIFY(QTest::qWaitForWindowExposed(data));
    QTableView *grid = data->grid();
    // Both the cells and the header must open the grid's menu; the header is a widget of its own
    // with its own events.
    for (QWidget *target : {grid->viewport(), static_cast<QWidget *>(grid->horizontalHeader())}) {
        closePopupSoon();
        const QPoint at(20, 5);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        // sendEvent returns only when the event has been handled. The menu still being open on the
        // next line shows that its handler did not wait for it to close.
        QApplication::sendEvent(target, &click);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->actions(), grid->actions());
        QCOMPARE(menu->geometry().topLeft(), target->mapToGlobal(at));
        menu->close();
    }
}

// Opens the scroll bar's menu by a simulated right click, then triggers its entries one after
// another and checks where each one takes the bar.
void ListWindowsTest::scrollBarMenuLeavesTheEventLoopToTheProgram()
{
    // A scroll bar's own menu pops up too, with Qt's entries doing what Qt's do.
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    // Enough rows that the bar is visible and its range is much longer than a page, so that the
    // steps below do not run into the end.
    for (int i = 0; i < 400; ++i)
        data->appendRowText(std::to_string(i + 1));
    QVERIFY(QTest::qWaitForWindowExposed(data));
    QScrollBar *bar = data->grid()->verticalScrollBar();
    QVERIFY(bar->isVisible() && bar->maximum() > 300);
    closePopupSoon();
    // The middle of the bar, which is the place "Scroll here" has to go to.
    const QPoint at(bar->width() / 2, bar->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &click);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu && menu->isVisible());
    // At the click, moved left where the screen ends.
    QCOMPARE(menu->geometry().top(), bar->mapToGlobal(at).y());
    QVERIFY(menu->geometry().left() <= bar->mapToGlobal(at).x());
    QStringList entries;
    QList<QAction *> actions;
    for (QAction *action : menu->actions()) {
        // Separators are left out, so the numbers used below count entries only: 0 Scroll here, 1
        // Top, 2 Bottom, 4 Page down, 6 Scroll down.
        if (!action->isSeparator()) {
            entries << action->text();
            actions << action;
        }
    }
    QCOMPARE(entries, QStringList({"Scroll here", "Top", "Bottom", "Page up", "Page down",
                                   "Scroll up", "Scroll down"}));
    actions[0]->trigger(); // half way down the bar
    // A position on the bar turns into a value only roughly, because the arrows and the handle
    // take up part of its length; a tenth of the range is allowed.
    QVERIFY(qAbs(bar->value() - bar->maximum() / 2) < bar->maximum() / 10);
    // Top comes before Page down and Scroll down so that these start from a known value; the two
    // steps then add up to pageStep + singleStep.
    actions[1]->trigger();
    QCOMPARE(bar->value(), bar->minimum());
    actions[4]->trigger();
    QCOMPARE(bar->value(), bar->pageStep());
    actions[6]->trigger();
    QCOMPARE(bar->value(), bar->pageStep() + bar->singleStep());
    actions[2]->trigger();
    QCOMPARE(bar->value(), bar->maximum());
    menu->close();
}

// The separator expected in the proposal: where the comma is the decimal sign it cannot also
// separate the fields, so the semicolon is offered.
void ListWindowsTest::exportWritesCsv_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<char>("proposed");
    QTest::newRow("decimal point locale") << QLocale::c() << ',';
    QTest::newRow("decimal comma locale") << QLocale(QLocale::German, QLocale::Germany) << ';';
}

// Runs one cancelled and one accepted export under each locale. The format written is the one
// chosen in the dialog, so the file's bytes must be the same in both runs, whatever was proposed.
void ListWindowsTest::exportWritesCsv()
{
    QFETCH(QLocale, locale);
    QFETCH(char, proposed);
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    addReadingRows(*list);
    const QString name = f.path("list.csv");

    // Cancel writes nothing; the format offered first follows the locale.
    QLocale::setDefault(locale);
    f.dialogs.exportChoices.push_back({QString(), kCsvCommaPoint});
    list->toolbarKey("Export")->trigger();
    f.dialogs.exportChoices.push_back({name, kCsvSemicolonComma});
    list->toolbarKey("Export")->trigger();
    // Restored before the checks, as in copySelection; the file has been written by now.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(f.dialogs.proposedSeparators, QList<char>({proposed, proposed}));
    // The list's own name: its caption and the date of its first reading.
    QCOMPARE(f.dialogs.startNames, QStringList({"List 2024-03-07.csv", "List 2024-03-07.csv"}));
    QCOMPARE(f.dialogs.problems, QStringList());

    const QByteArray bytes = readFile(name);
    // The UTF-8 byte order mark, three bytes long, which is why the lines are split from mid(3)
    // on.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QByteArray("Time;X;Y;Z;L;a;b;Cab;hab;x;y;Rs;Gs;Bs;DX;DY;DZ;DL;Da;Db;"
                                  "DCab;DEab;DHab;Dx;Dy;DRs;DGs;DBs;DE00;DEcmc(2:1)\r"));
    // The last byte is the CR left over from splitting at LF. The line then holds 30 fields: the
    // 28 of the grid and the two computed differences, which are exported although the window does
    // not show them.
    const QList<QByteArray> first = lines[1].chopped(1).split(';');
    QCOMPARE(first.size(), 30);
    QCOMPARE(first[0], QByteArray("2024-03-07T09:05:07"));
    QCOMPARE(first[1], QByteArray("8388,607"));
    QCOMPARE(first[2], QByteArray("-0,000"));
    QCOMPARE(first[value::L], QByteArray("52,345"));
    // The row from text has no X, Y or Z, so four semicolons follow its number, and its 60.5 is
    // written with the chosen decimal comma.
    QCOMPARE(lines[3].left(8), QByteArray("3;;;;60,"));
    // The list is neither changed nor marked saved, and the next export starts
    // in the folder last chosen, with the list's own name again.
    QVERIFY(list->hasUnsavedRows());
    QCOMPARE(list->windowTitle(), QStringLiteral("List"));
    QVERIFY(!QGuiApplication::overrideCursor());
    // No choice is queued any more, so this dialog is cancelled; it is opened only to record the
    // name it proposes.
    list->toolbarKey("Export")->trigger();
    QCOMPARE(f.dialogs.startNames.last(), f.path("List 2024-03-07.csv"));
}

void ListWindowsTest::exportFailureKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason"); // what the message must say
    QTest::newRow("a folder") << "folder" << "not a regular file";
    QTest::newRow("disk full after some bytes") << "limit" << "File too large";
}

// The counterpart of saveFailureKeepsEarlierFile for exports: one message with the name and the
// reason, the earlier file unchanged, and no partly written file beside it.
void ListWindowsTest::exportFailureKeepsEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    for (int i = 0; i < 400; ++i) // about 30 KB of CSV
        data->appendRowText(row({"1", "12.34", "56.78"}).toStdString());
    QString name = f.path("earlier.csv");
    const QByteArray earlier = "an earlier export\r\n";
    writeFile(name, earlier);
    if (target == "folder") {
        name = f.path("folder.csv");
        QVERIFY(QDir(f.dir.path()).mkdir("folder.csv"));
    }
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (target == "limit") {
        // Without this, passing the limit would end the whole test program; with it, the write
        // returns an error that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    f.dialogs.exportChoices.push_back({name, kCsvCommaPoint});
    data->toolbarKey("Export")->trigger();
    // Put back before the checks, so that a failure here does not carry the limit into later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);

    QCOMPARE(f.dialogs.problems.size(), 1);
    QVERIFY2(f.dialogs.problems.first().contains(name), qPrintable(f.dialogs.problems.first()));
    QVERIFY2(f.dialogs.problems.first().contains(reason), qPrintable(f.dialogs.problems.first()));
    QCOMPARE(readFile(f.path("earlier.csv")), earlier);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"earlier.csv"});
    QVERIFY(!QGuiApplication::overrideCursor());
}

// When the type is changed in the box, the suffix of the proposed name follows it. A suffix typed
// by hand wins over the chosen type, and a name typed without one takes the type's. "All Files"
// leaves the decision to the name.
void ListWindowsTest::exportDialogChoosesTheType_data()
{
    QTest::addColumn<QString>("start");  // the name proposed
    QTest::addColumn<int>("steps");      // Down (or Up, below 0) in the type box
    QTest::addColumn<QString>("shown");  // the name shown then
    QTest::addColumn<QString>("typed");  // typed in its place, if any
    QTest::addColumn<QString>("chosen"); // the file chosen
    QTest::addColumn<int>("type");       // ',', ';' or 'x' for a workbook
    QTest::newRow("proposed CSV") << "own.csv" << 0 << "own.csv" << "" << "own.csv" << int(',');
    QTest::newRow("semicolons") << "own.csv" << 1 << "own.csv" << "" << "own.csv" << int(';');
    QTest::newRow("workbook: the name follows")
        << "own.csv" << 2 << "own.xlsx" << "" << "own.xlsx" << int('x');
    QTest::newRow("proposed workbook") << "own.xlsx" << 0 << "own.xlsx" << "" << "own.xlsx"
                                       << int('x');
    QTest::newRow("back to CSV: the name follows")
        << "own.xlsx" << -2 << "own.csv" << "" << "own.csv" << int(',');
    QTest::newRow("typed without suffix: the type's") << "own.csv" << 2 << "own.xlsx" << "day"
                                                      << "day.xlsx" << int('x');
    QTest::newRow("typed .xlsx under CSV: a workbook")
        << "own.csv" << 0 << "own.csv" << "day.xlsx" << "day.xlsx" << int('x');
    QTest::newRow("typed .csv under workbook: CSV")
        << "own.xlsx" << 0 << "own.xlsx" << "day.csv" << "day.csv" << int(',');
    QTest::newRow("all files: the name's suffix")
        << "own.csv" << 3 << "own.xlsx" << "day.csv" << "day.csv" << int(',');
}

void ListWindowsTest::exportDialogChoosesTheType()
{
    // Qt's own dialog as the user sees it, its type box worked with keys.
    QFETCH(QString, start);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(int, type);
    QTemporaryDir dir;
    QtListDialogs dialogs;
    QString seen;
    QStringList types;
    // chooseExportFile does not return until the dialog is closed, so its operation is queued
    // beforehand; the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *box = dialog ? dialog->findChild<QComboBox *>("fileTypeCombo") : nullptr;
        auto *name = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (!box || !name) {
            // If the expected parts are not found, the dialog is rejected, because otherwise the
            // call below would wait for ever.
            if (dialog)
                dialog->reject();
            return;
        }
        for (int i = 0; i < box->count(); ++i)
            types << box->itemText(i);
        box->setFocus();
        // A positive number of steps goes down the list of types and a negative one up; 0 leaves
        // the proposed type.
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(box, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        // Read before any typing, to see what the change of type alone did to the name.
        seen = name->text();
        if (!typed.isEmpty())
            name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<ExportChoice> choice =
        dialogs.chooseExportFile(nullptr, dir.filePath(start), kCsvCommaPoint);
    QCOMPARE(types, (QStringList{"CSV, comma-separated, decimal point (*.csv)",
                                 "CSV, semicolon-separated, decimal comma (*.csv)",
                                 "Excel workbook (*.xlsx)", "All Files (*)"}));
    QCOMPARE(seen, shown);
    QVERIFY(choice);
    QCOMPARE(choice->fileName, dir.filePath(chosen));
    // 'x' stands for a workbook in the table. The separator is compared only for CSV, since it has
    // no part in choosing a workbook.
    QCOMPARE(choice->workbook, type == 'x');
    if (type != 'x')
        QCOMPARE(int(choice->format.separator), type);
}

void ListWindowsTest::exportProposesTheListsOwnName_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QString>("file"); // saved to or opened from, if any
    QTest::addColumn<QString>("own");  // the name proposed
    // The Data List's rows carry no time of their own, so its name takes the current day, while
    // List takes the date of its first reading.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QTest::newRow("List of live rows") << ListKind::List << QString() << "List 2024-03-07";
    QTest::newRow("List saved") << ListKind::List << "day one.tnd" << "day one";
    QTest::newRow("Data List") << ListKind::DataList << QString() << "Data List " + today;
    QTest::newRow("Data List saved") << ListKind::DataList << "memory" << "memory";
    // Only the last suffix is dropped, so "run.3.tnd" gives "run.3"; "memory" above has no suffix
    // and stays whole.
    QTest::newRow("File List") << ListKind::FileList << "run.3.tnd" << "run.3";
}

// Brings a list into the state described by the row, then looks at the name proposed by its first
// export, and again after another list was exported elsewhere.
void ListWindowsTest::exportProposesTheListsOwnName()
{
    QFETCH(ListKind, kind);
    QFETCH(QString, file);
    QFETCH(QString, own);
    Fixture f;
    ReadingListWindow *window = nullptr;
    if (kind == ListKind::FileList) {
        writeFile(f.path(file), kListHeader + "1\r\n");
        f.dialogs.openNames.push_back(f.path(file));
        f.lists.openFile();
        window = f.lists.fileList();
    } else {
        window = kind == ListKind::List ? f.lists.showLiveList() : f.lists.showDataList();
        addReadingRows(*window);
        if (!file.isEmpty()) {
            f.dialogs.saveNames.push_back(f.path(file));
            window->toolbarKey("Save")->trigger();
        }
    }
    // The first export of the run: the list's own name as a CSV file (the dialog
    // starts in the folder last exported to in an earlier run).
    f.dialogs.exportChoices.push_back({QString(), kCsvCommaPoint});
    window->toolbarKey("Export")->trigger();
    QCOMPARE(f.dialogs.startNames.last(), own + ".csv");
    // After another list's export, into another folder as a workbook: the list's
    // own name again, not the other's, in that folder and of that type.
    ReadingListWindow *other =
        kind == ListKind::DataList ? f.lists.showLiveList() : f.lists.showDataList();
    QVERIFY(QDir(f.dir.path()).mkdir("out"));
    // The last member asks for a workbook. This export goes through, so the folder "out" and the
    // workbook type are what the next dialog should remember.
    f.dialogs.exportChoices.push_back({f.path("out/theirs.xlsx"), kCsvCommaPoint, true});
    other->toolbarKey("Export")->trigger();
    f.dialogs.exportChoices.push_back({QString(), kCsvCommaPoint});
    window->toolbarKey("Export")->trigger();
    // Three sources come together here: the folder and the type from the other list's export, and
    // the name from this list.
    QCOMPARE(f.dialogs.startNames.last(), f.path("out/" + own + ".xlsx"));
    QCOMPARE(f.dialogs.problems, QStringList());
}

// Reads a workbook back with openpyxl (Debian's python3-openpyxl), a reader
// independent of the one that wrote it.
QJsonObject readWorkbook(const QString &name)
{
    // Runs the script on the file and parses the JSON it prints. On failure an empty object is
    // returned and the script's error text is logged, so the caller's check on the number of
    // sheets fails with the cause beside it.
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TINTRIX_SOURCE_DIR "/tests/readxlsx.py"), name});
    // The first part also covers a program that could not be started, in which case there is no
    // exit code to look at.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("readxlsx.py: %s (python3-openpyxl is installed by scripts/install-deps.sh)",
                 reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// A cell as the reader gave it: "type value", or "" for an empty one.
QString cellOf(const QJsonObject &sheet, int row, int column)
{
    // QJsonArray's at gives an undefined value beyond its end, so a cell outside the sheet reads
    // like an empty one and does not crash the test.
    const QJsonValue cell = sheet["rows"].toArray().at(row).toArray().at(column);
    if (!cell.isObject())
        return {};
    return cell["type"].toString() + ' ' + cell["value"].toString();
}

// The whole cell with its format, font and note, for checks that cellOf's text cannot answer. An
// empty cell gives an empty object.
QJsonObject cellObject(const QJsonObject &sheet, int row, int column)
{
    return sheet["rows"].toArray().at(row).toArray().at(column).toObject();
}

// Converts a workbook to CSV with LibreOffice, in a profile of its own set to a
// locale (de-DE, en-US); the sheet's text, or nothing when LibreOffice is not
// installed.
std::optional<QByteArray> libreOfficeCsv(const QString &workbook, const QString &locale,
                                         const QString &folder)
{
    // Three outcomes must be kept apart: nothing when LibreOffice is not installed, which the
    // caller skips; an empty array when the conversion went wrong, which fails the caller's check;
    // otherwise the CSV text.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        return std::nullopt;
    // One profile per locale, so that the second run does not pick up the first one's settings.
    const QString profile = folder + "/profile-" + locale;
    QDir().mkpath(profile + "/user");
    QFile settings(profile + "/user/registrymodifications.xcu");
    if (!settings.open(QIODevice::WriteOnly))
        return QByteArray();
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop "
                   "oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\"><value>" +
                   locale.toUtf8() + "</value></prop></item>\n</oor:items>\n");
    // Closed before LibreOffice starts, so that the settings are completely on disk when it reads
    // them.
    settings.close();
    const QString out = folder + "/csv-" + locale;
    QProcess convert;
    // The profile has to be given as a file URL, not as a plain path.
    convert.start(office, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                           "--headless", "--convert-to", "csv", "--outdir", out, workbook});
    if (!convert.waitForFinished(120000))
        return QByteArray();
    // The converted file keeps the workbook's base name: day.xlsx becomes day.csv in the output
    // folder.
    QFile csv(out + '/' + QFileInfo(workbook).completeBaseName() + ".csv");
    return csv.open(QIODevice::ReadOnly) ? csv.readAll() : QByteArray();
}

// Exports a list as a workbook and has another program read it, so that types, formats and values
// are checked as a spreadsheet would see them. It then writes several lists into one workbook, and
// at the end lets LibreOffice show the numbers in two locales.
void ListWindowsTest::workbookReadsBackExactly()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    addReadingRows(*list);
    // A time without a date, a text, and a text that looks like a formula: three cells that must
    // not turn into numbers or be calculated.
    list->appendRowText("09:15:30\tnot a number\t=1+1");
    const QString name = f.path("day.xlsx");
    f.dialogs.exportChoices.push_back({name, kCsvSemicolonComma, true});
    list->toolbarKey("Export")->trigger();
    QCOMPARE(f.dialogs.problems, QStringList());
    QVERIFY(list->hasUnsavedRows());

    const QJsonArray sheets = readWorkbook(name)["sheets"].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    // One sheet, named after the list; the header row and the first column frozen.
    QCOMPARE(sheet["name"].toString(), QStringLiteral("List 2024-03-07"));
    // The frozen pane is named by its first moving cell: B2 keeps row 1 and column A in place.
    QCOMPARE(sheet["frozen"].toString(), QStringLiteral("B2"));
    QCOMPARE(cellOf(sheet, 0, 0), QStringLiteral("text Time"));
    QVERIFY(cellObject(sheet, 0, 0)["bold"].toBool());
    QCOMPARE(cellOf(sheet, 0, 27), QStringLiteral("text DBs"));
    // The computed columns: marked in their headers and cells.
    for (int column : {28, 29}) {
        const QJsonObject header = cellObject(sheet, 0, column);
        QCOMPARE(header["value"].toString(), column == 28 ? QStringLiteral("DE00")
                                                          : QStringLiteral("DEcmc(2:1)"));
        QVERIFY(header["italic"].toBool());
        QVERIFY(header["note"].toString().contains("Computed by Tintrix"));
        QVERIFY(header["note"].toString().contains("Not sent by the meter"));
        QVERIFY(!header["fill"].toString().isEmpty());
        QVERIFY(cellObject(sheet, 1, column)["italic"].toBool());
        QCOMPARE(cellObject(sheet, 1, column)["format"].toString(), QStringLiteral("0.0000"));
    }
    // A live row: its date and time, and the meter's exact thousandths as numbers.
    QCOMPARE(cellOf(sheet, 1, 0), QStringLiteral("datetime 2024-03-07T09:05:07"));
    QCOMPARE(cellObject(sheet, 1, 0)["format"].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    QCOMPARE(cellOf(sheet, 1, value::X), QStringLiteral("number 8388.607"));
    QCOMPARE(cellObject(sheet, 1, value::X)["format"].toString(), QStringLiteral("0.000"));
    // Readers differ in whether they keep the sign of a zero, so either form is accepted.
    QVERIFY(cellOf(sheet, 1, value::Y) == "number 0.0" || cellOf(sheet, 1, value::Y) == "number -0.0");
    QCOMPARE(cellOf(sheet, 1, value::L), QStringLiteral("number 52.345"));
    QCOMPARE(cellOf(sheet, 1, value::A), QStringLiteral("number -42.501"));
    QCOMPARE(cellOf(sheet, 1, value::Da), QStringLiteral("number -2.375"));
    QCOMPARE(cellOf(sheet, 1, value::DBs), QStringLiteral("number 0.007"));
    // The computed differences at full precision, as the program computes them.
    const ComputedDifferences first = computedDifferences(*colourPairOfRow(
        list->table(), list->model()->readings(), 1));
    QCOMPARE(cellOf(sheet, 1, 28).mid(7).toDouble(), first.de2000);
    QCOMPARE(cellOf(sheet, 1, 29).mid(7).toDouble(), first.cmc21);
    // A reading without differences: they are empty, and none are computed.
    QCOMPARE(cellOf(sheet, 2, 0), QStringLiteral("number 2.0"));
    QCOMPARE(cellOf(sheet, 2, value::L), QStringLiteral("number 50.0"));
    QCOMPARE(cellOf(sheet, 2, value::DL), QString());
    QCOMPARE(cellOf(sheet, 2, 28), QString());
    // Rows from text: plain decimals as numbers, a time of day as a time, other
    // texts as texts, a formula's text never run.
    QCOMPARE(cellOf(sheet, 3, value::L), QStringLiteral("number 60.5"));
    QCOMPARE(cellOf(sheet, 3, value::B), QStringLiteral("number -10.0"));
    QVERIFY(cellOf(sheet, 3, 28).startsWith("number "));
    QCOMPARE(cellOf(sheet, 4, 0), QStringLiteral("time 09:15:30"));
    QCOMPARE(cellOf(sheet, 4, 1), QStringLiteral("text not a number"));
    QCOMPARE(cellOf(sheet, 4, 2), QStringLiteral("text =1+1"));
    // The header row and four readings; nothing more may follow.
    QCOMPARE(sheet["rows"].toArray().size(), 5);

    // Several lists into one workbook: a sheet each, with names a spreadsheet
    // takes, told apart.
    ReadingListWindow *data = f.lists.showDataList();
    addReadingRows(*data);
    const QString both = f.path("both.xlsx");
    // exportWorkbookFile returns the problem as text, so an empty string means success. The second
    // name equals the cleaned first one but for its capital letter, and the third is longer than
    // allowed.
    QCOMPARE(exportWorkbookFile({{&list->readingList(), "Day/1: [a]?"},
                                 {&data->readingList(), "day_1_ _a__"},
                                 {&data->readingList(), QString(40, 'x')}},
                                both),
             QString());
    const QJsonArray three = readWorkbook(both)["sheets"].toArray();
    QStringList names;
    for (const QJsonValue &s : three)
        names << s["name"].toString();
    // The characters / : [ ] ? are not allowed in sheet names and become underscores. Names that
    // differ only in case count as the same, so the second gets " (2)", and 40 characters are cut
    // to the limit of 31.
    QCOMPARE(names, (QStringList{"Day_1_ _a__", "day_1_ _a__ (2)", QString(31, 'x')}));
    QCOMPARE(cellOf(three[1].toObject(), 1, value::L), QStringLiteral("number 52.345"));

    // The same in any locale: LibreOffice, where installed, shows the numbers in
    // its locale's way, which it does only with numbers.
    for (const auto &[locale, x] : {std::pair{QStringLiteral("de-DE"), QByteArray("8388,607")},
                                    std::pair{QStringLiteral("en-US"), QByteArray("8388.607")}}) {
        const std::optional<QByteArray> csv = libreOfficeCsv(name, locale, f.dir.path());
        // LibreOffice is missing for one locale as for the other, so the loop ends here without a
        // failure.
        if (!csv)
            break;
        const QList<QByteArray> lines = csv->split('\n');
        QVERIFY2(lines.size() > 2, csv->constData());
        QVERIFY2(lines[1].startsWith("2024-03-07 09:05:07"), lines[1].constData());
        QVERIFY2(lines[1].contains(x), lines[1].constData());
    }
}

// The statistics window sums in the background, so its results are awaited with QTRY. The test
// lets it follow a new row, a selection and a set of tolerances, and finally close with its list.
void ListWindowsTest::statisticsFollowTheList()
{
    Fixture f;
    ReadingListWindow *list = f.lists.showLiveList();
    addReadingRows(*list);
    list->toolbarKey("Statistics")->trigger();
    StatisticsWindow *stats = list->statisticsWindow();
    QVERIFY(stats && stats->isVisible());
    // On the screen, whatever room the list leaves beside it.
    const QRect screen = list->screen()->availableGeometry();
    const QRect placed = stats->frameGeometry();
    QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(placed.x())
                                                     .arg(placed.y())
                                                     .arg(placed.width())
                                                     .arg(placed.height())));
    QTRY_VERIFY(!stats->summing());
    QCOMPARE(stats->scopeText(), "All 3 rows");
    // Three rows have an L: 52.345, 50.000 and 60.5. Only the first and third have differences, so
    // DE00 counts two.
    QCOMPARE(stats->statistics().column(value::L).count, 3LL);
    QCOMPARE(stats->statistics().column(value::L).max, 60.5);
    QCOMPARE(stats->statistics().column(numericcolumn::kDe2000).count, 2LL);
    QVERIFY(stats->judgementText().contains("Cal"));

    // A live row joins the sum as it arrives.
    Reading more = readingOf({{value::L, 61000}}, false);
    f.lists.appendLoggedReading(more, gridRowText("09:06:00", more));
    QTRY_COMPARE(stats->statistics().column(value::L).count, 4LL);
    QCOMPARE(stats->statistics().column(value::L).max, 61.0);
    // A row of this table is one value, counted from 0; its columns are count, mean, SD, least,
    // greatest and range.
    QCOMPARE(stats->table()->item(value::L - 1, 0)->text(), "4");
    QCOMPARE(stats->table()->item(value::L - 1, 4)->text(), "61.0000");

    // Several rows selected: only they count. One cell alone counts as no choice.
    ReadingTableModel *model = list->model();
    QItemSelectionModel *selection = list->grid()->selectionModel();
    selection->select(QItemSelection(model->index(0, 0), model->index(1, 0)),
                      QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(stats->scopeText(), "The 2 selected rows");
    QCOMPARE(stats->statistics().column(value::L).count, 2LL);
    QCOMPARE(stats->statistics().column(value::L).mean, (52.345 + 50.0) / 2);
    // A click on a cell makes it the selection without the user wanting statistics of that one
    // row, so the window goes back to all rows.
    selection->select(model->index(3, 5), QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(stats->scopeText(), "All 4 rows");

    // Tolerances read with "Cal" judge the rows: row 1 fails on its Δa*, row 3
    // warns (ΔL* and Δa* past 80 % of their limits).
    Tolerances tolerances;
    // Row 1 has Da -2.375, beyond the limit of 1, and fails. Row 3 has Da -1, which reaches the
    // limit without passing it but lies above the warning mark of 0.8. Rows 2 and 4 came without
    // differences and are not judged.
    tolerances.lPlus = tolerances.lMinus = 1.5;
    tolerances.aPlus = tolerances.aMinus = tolerances.bPlus = tolerances.bMinus = 1;
    tolerances.eab = 2;
    tolerances.warningPercent = 80;
    f.lists.setTolerances(tolerances);
    QTRY_VERIFY(!stats->summing());
    QCOMPARE(stats->judgementText(),
             "Against the meter's tolerances: 0 pass, 1 warn, 1 fail; 2 without differences.");
    // Windows opened later know them too.
    QCOMPARE(f.lists.showDataList()->statisticsWindow(), nullptr);
    f.lists.dataList()->toolbarKey("Statistics")->trigger();
    QTRY_VERIFY(!f.lists.dataList()->statisticsWindow()->summing());
    QVERIFY(f.lists.dataList()->statisticsWindow()->judgementText().startsWith("Against"));

    // It closes with its list.
    QPointer<StatisticsWindow> gone(stats);
    // The list still has unsaved rows, so the close asks, and without this answer it would stay
    // open.
    f.dialogs.discardAnswers.push_back(true);
    list->close();
    QTRY_VERIFY(!gone);
}

// Fills a list with the largest values of both signs and checks that each figure fits its cell,
// the longest row name its header, and the table its window.
void ListWindowsTest::statisticsShowWidestFigures()
{
    // The widest figures fit their cells: every value at its largest magnitude,
    // once positive and once negative (range 16777.214).
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    std::initializer_list<std::pair<int, int>> none{};
    Reading high = readingOf(none, true), low = readingOf(none, true);
    for (int i = 1; i <= 27; ++i) {
        // 8388607 thousandths with every value present; low has the same magnitudes with all 27
        // sign bits set.
        high.magnitude[std::size_t(i - 1)] = low.magnitude[std::size_t(i - 1)] = 8388607;
        low.negativeBits |= 1u << (i - 1);
    }
    // Equal numbers of both readings give the greatest spread: the least value is -8388.607, the
    // greatest 8388.607 and the range twice that, 16777.214.
    for (int n = 0; n < 3; ++n) {
        data->appendReadingRow(gridRowText("1", high), high);
        data->appendReadingRow(gridRowText("2", low), low);
    }
    StatisticsWindow *stats = data->showStatistics();
    QTRY_VERIFY(!stats->summing());
    QTableWidget *table = stats->table();
    QCOMPARE(table->item(value::X - 1, 5)->text(), "16777.2140");
    QCOMPARE(table->item(value::X - 1, 3)->text(), "-8388.6070");
    const QFontMetrics metrics(table->font());
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString text = table->item(r, c)->text();
            // Four pixels are kept free beside the text.
            QVERIFY2(metrics.horizontalAdvance(text) + 4 <= table->columnWidth(c),
                     qPrintable(text));
            const QRect cell = table->visualItemRect(table->item(r, c));
            // The rows must all be in view without scrolling, so each cell has to end inside the
            // viewport.
            QVERIFY(cell.bottom() < table->viewport()->height());
        }
    }
    QVERIFY(table->verticalHeader()->width() >=
            metrics.horizontalAdvance(QStringLiteral("DEcmc(2:1)")));
    QVERIFY(stats->rect().contains(table->geometry()));
}

void ListWindowsTest::statisticsOfHuesAsAngles()
{
    // Hues 359.5 and 0.5 lie 1 degree apart about 0; 10 and 190 are opposite, with
    // no mean hue. L* holds the same numbers and keeps its plain figures.
    Fixture f;
    ReadingListWindow *data = f.lists.showDataList();
    // Thousandths of a degree: 359.5, 0.5, 10 and 190. The same number goes into L, so both ways
    // of summing can be compared on equal input.
    for (int hue : {359500, 500, 10000, 190000}) {
        const Reading r = readingOf({{value::Hab, hue}, {value::L, hue}}, false);
        data->appendReadingRow(gridRowText("1", r), r);
    }
    StatisticsWindow *stats = data->showStatistics();
    const auto figures = [stats](int column) {
        QStringList texts;
        for (int c = 0; c < stats->table()->columnCount(); ++c)
            texts << stats->table()->item(column - 1, c)->text();
        return texts.join(' ');
    };
    // Takes row numbers as the user counts them, first and last included, and turns them into the
    // model's rows from 0. Selecting one cell of a row is enough for the row to count.
    const auto selectRows = [data](int first, int last) {
        ReadingTableModel *model = data->model();
        data->grid()->selectionModel()->select(
            QItemSelection(model->index(first - 1, 0), model->index(last - 1, 0)),
            QItemSelectionModel::ClearAndSelect);
    };
    selectRows(1, 2);
    QTRY_COMPARE(stats->scopeText(), "The 2 selected rows");
    QTRY_VERIFY(!stats->summing());
    // Taken as angles, the two hues lie half a degree on either side of 0, so the mean is 0, the
    // lowest is 359.5, the highest 0.5 and the range 1.
    QCOMPARE(figures(value::Hab), "2 0.0000 0.5000 359.5000 0.5000 1.0000");
    // Taken as plain numbers, the same values have the mean 180, and each lies 179.5 from it: the
    // SD is the root of 2 * 179.5 * 179.5 / 1, or 253.8513.
    QCOMPARE(figures(value::L), "2 180.0000 253.8513 0.5000 359.5000 359.0000");
    selectRows(3, 4);
    // Opposite directions cancel out, which leaves no direction for a mean or a spread about it.
    // The last three cells are empty, hence the three spaces at the end of the joined text.
    QTRY_COMPARE(figures(value::Hab), "2 undefined undefined   ");
    // The note says how the hue's figures are made, inside the window.
    const auto *note = stats->findChild<QLabel *>(QStringLiteral("AngleNote"));
    QVERIFY(note && note->isVisible());
    QVERIFY(note->text().startsWith("hab: circular mean and circular SD"));
    QVERIFY(stats->rect().contains(note->geometry()));
}

// Supplies main with a QApplication, which the widgets need. The generated moc code is included
// after it because the class with Q_OBJECT stands in this source file and not in a header.
QTEST_MAIN(ListWindowsTest)
#include "tst_listwindows.moc"
