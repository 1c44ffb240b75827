// Data files named on the command line: read from the arguments, opened in the
// main window's File List as "Open" opens one, or, when no port was chosen, each
// in a File List window of its own, the program ending when the last one closes.
#include "commandlinefiles.h"
#include "listdialogs.h"
#include "listwindows.h"
#include "panelwindow.h"
#include "readinglistwindow.h"
#include "session.h"
#include "simulatedmeter.h"
#include "virtualclock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <deque>

namespace {

// Runs files named on the command line through parsing and through both ways of opening them, with
// real files in a scratch folder and dialogs that answer by themselves. parseCommandLine yields
// the names; CommandLineFiles then shows them either in a Session's File List or in windows of
// their own. Dialogs collects the problem messages, which the tests use to see which files failed.
// Windows open while events are processed, so the tests without a line wait for a result before
// they look at it.
const QByteArray kHeader = "Time\tX\tY\tZ\tL\ta\tb\tCab\thab\tx\ty\tRs\tGs\tBs\tDX\tDY\tDZ\tDL"
                           "\tDa\tDb\tDCab\tDEab\tDHab\tDx\tDy\tDRs\tDGs\tDBs\t\r\n";

// Answers at once where a real dialog would block the test, and keeps what it was told for later
// checks.
class Dialogs : public ListDialogs {
public:
    std::deque<QString> openNames;
    QStringList problems;
    std::optional<QString> chooseSaveName(QWidget *, const QString &) override { return {}; }
    // Hands out the queued names first in, first out; an empty queue acts as a cancelled dialog.
    std::optional<QString> chooseOpenName(QWidget *, const QString &) override
    {
        if (openNames.empty())
            return std::nullopt;
        QString name = openNames.front();
        openNames.pop_front();
        return name;
    }
    bool setUpPrinter(QWidget *, QPrinter &) override { return false; }
    void showProblem(QWidget *, const QString &text) override { problems << text; }
    bool confirmDiscard(QWidget *, const QString &) override { return true; }
};

// Two data files and a name that is no file, in a scratch folder.
struct Files {
    Files()
    {
        // Two readings under the header make three rows in a list, and 2.5 ends up in row 2,
        // column 1, counting from 0.
        write(QStringLiteral("first.tnd"), kHeader + "10:00:01\t1.5\r\n10:00:02\t2.5\r\n");
        write(QStringLiteral("second.tnd"), kHeader + "11:00:00\t9.25\r\n");
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Returns void because QVERIFY and QCOMPARE leave the function with a bare return. That ends
    // only this helper: the test is marked as failed but its caller goes on.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Removes the folder when it is destroyed, so a Files object has to outlive whatever still
    // reads from it; the tests declare it first for that reason.
    QTemporaryDir dir;
};

} // namespace

class CommandLineFilesTest : public QObject {
    Q_OBJECT
private slots:
    void parsesArguments_data();
    void parsesArguments();
    void helpNamesEveryOption();
    void openInMainWindowAsOpenDoes();
    void openWithoutLineEachInItsOwnWindow();
    void openWithoutLineNothingToShow();
};

void CommandLineFilesTest::parsesArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("unknown");
    // Relative names are expected to come back absolute, joined to the folder the test runs in.
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << QStringList{} << "";
    QTest::newRow("absolute, in order") << QStringList{"/data/b.tnd", "/data/a.tnd"}
                                        << QStringList{"/data/b.tnd", "/data/a.tnd"} << "";
    QTest::newRow("relative to the working folder")
        << QStringList{"runs/a.tnd"} << QStringList{here + "/runs/a.tnd"} << "";
    QTest::newRow("a name with spaces")
        << QStringList{"/data/run 1.tnd"} << QStringList{"/data/run 1.tnd"} << "";
    // After the double dash even --help is a file name, and the double dash itself is not in the
    // list.
    QTest::newRow("after --, a name beginning with -")
        << QStringList{"--", "-odd.tnd", "--help"}
        << QStringList{here + "/-odd.tnd", here + "/--help"} << "";
    // Only the first unknown option is reported, so -x does not appear; the file named before it
    // is kept.
    QTest::newRow("an option of nobody's")
        << QStringList{"/data/a.tnd", "--bogus", "-x"} << QStringList{"/data/a.tnd"} << "--bogus";
    QTest::newRow("a lone dash is no file") << QStringList{"-"} << QStringList{} << "-";
}

void CommandLineFilesTest::parsesArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(QString, unknown);
    // The program's own path goes first, as in a real argument list, and must not turn up among
    // the files.
    const CommandLine line = parseCommandLine(QStringList{"/usr/bin/Tintrix"} + arguments);
    QCOMPARE(line.files, files);
    QCOMPARE(line.unknownOption, unknown);
}

void CommandLineFilesTest::helpNamesEveryOption()
{
    const QString help = QString::fromLatin1(commandLineHelp());
    for (const char *option : {"-h, --help", "-v, --version", "--", "[FILE]...", "-platform"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

void CommandLineFilesTest::openInMainWindowAsOpenDoes()
{
    Files f;
    SimulatedMeter meter;
    VirtualClock clock(meter);
    // Declared before the session, which gets its address, so that it is destroyed after it.
    Dialogs dialogs;
    Session session(meter, clock, 1, QStringLiteral("COM1"), &dialogs);
    PanelWindow &panel = session.panel();
    std::string error;
    QVERIFY(session.load(&error));
    panel.show();

    // The missing file comes first, to show that a failure does not keep the next file from
    // opening.
    CommandLineFiles files({f.path("missing.tnd"), f.path("first.tnd")}, clock);
    files.openIn(session);
    ReadingListWindow *list = session.lists().fileList();
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), QStringLiteral("first.tnd"));
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->cellText(2, 1), QStringLiteral("2.5"));
    // The poll was paused for the loads only.
    QVERIFY(session.line().pollRunning());

    // The missing file got the message "Open" gives for it.
    QCOMPARE(dialogs.problems.size(), 1);
    // Queued before the key is pressed, because "Open" asks chooseOpenName for the name.
    dialogs.openNames.push_back(f.path("missing.tnd"));
    panel.pressKey(QStringLiteral("Open"));
    QCOMPARE(dialogs.problems.size(), 2);
    QCOMPARE(dialogs.problems.at(0), dialogs.problems.at(1));
    QVERIFY(dialogs.problems.at(0).contains(f.path("missing.tnd")));
}

void CommandLineFilesTest::openWithoutLineEachInItsOwnWindow()
{
    Files f;
    VirtualClock clock;
    Dialogs dialogs;
    CommandLineFiles files({f.path("first.tnd"), f.path("missing.tnd"), f.path("second.tnd")},
                           clock, &dialogs);
    QStringList opened;
    // Called once per file, the unreadable one included, hence the three entries awaited below.
    files.setListsSetUp([&opened](ListWindows &) { opened << QStringLiteral("lists"); });
    int done = 0;
    files.openWithoutLine([&done] { ++done; });
    // Processes events until the count is reached or the wait times out; a plain comparison could
    // run too early.
    QTRY_COMPARE(opened.size(), 3);

    QList<ReadingListWindow *> windows;
    // The visibility check leaves out lists that exist but are not shown, such as one for the
    // missing file.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *list = qobject_cast<ReadingListWindow *>(w); list && list->isVisible())
            windows << list;
    // topLevelWidgets promises no order, so sorting by title makes the positions below reliable.
    std::sort(windows.begin(), windows.end(),
              [](auto *a, auto *b) { return a->windowTitle() < b->windowTitle(); });
    // Comes before the at() calls, which need both windows to exist.
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.at(0)->windowTitle(), QStringLiteral("first.tnd"));
    QCOMPARE(windows.at(0)->kind(), ListKind::FileList);
    QCOMPARE(windows.at(0)->rowCount(), 3);
    QCOMPARE(windows.at(1)->windowTitle(), QStringLiteral("second.tnd"));
    QCOMPARE(windows.at(1)->cellText(1, 1), QStringLiteral("9.25"));
    QCOMPARE(dialogs.problems.size(), 1);
    QVERIFY(dialogs.problems.at(0).contains(f.path("missing.tnd")));

    // The program goes on until the last of them closes.
    QCOMPARE(done, 0);
    windows.at(1)->close();
    QCOMPARE(done, 0);
    windows.at(0)->close();
    QCOMPARE(done, 1);
    // Asked again (the port window closed twice), nothing opens again.
    files.openWithoutLine([&done] { ++done; });
    // Gives a wrongly repeated opening time to happen, so that the unchanged counts mean
    // something.
    QTest::qWait(20);
    QCOMPARE(opened.size(), 3);
    QCOMPARE(done, 1);
}

void CommandLineFilesTest::openWithoutLineNothingToShow()
{
    Files f;
    VirtualClock clock;
    Dialogs dialogs;
    // No files: the program ends at once, as it did before files could be named.
    {
        CommandLineFiles files({}, clock, &dialogs);
        int done = 0;
        files.openWithoutLine([&done] { ++done; });
        // Compared without waiting: with no files, done has to be called before openWithoutLine
        // returns.
        QCOMPARE(done, 1);
    }
    // Only files that cannot be read: it ends once their messages are read.
    {
        // A folder exists but cannot be read as a data file, so it covers another failure than the
        // missing name.
        CommandLineFiles files({f.path("missing.tnd"), f.dir.path()}, clock, &dialogs);
        int done = 0;
        files.openWithoutLine([&done] { ++done; });
        QTRY_COMPARE(done, 1);
        QCOMPARE(dialogs.problems.size(), 2);
        QVERIFY(dialogs.problems.at(0).contains(f.path("missing.tnd")));
        // The line break after the path matters: missing.tnd lies in the same folder, so its
        // message contains the folder's path too, but followed by a slash.
        QVERIFY(dialogs.problems.at(1).contains(f.dir.path() + QLatin1Char('\n')));
    }
}

// Runs under QApplication, which the panel and list windows need, unlike a test without widgets.
QTEST_MAIN(CommandLineFilesTest)
#include "tst_commandlinefiles.moc"
