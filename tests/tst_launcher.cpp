// The installer launcher: its item-by-item read of the driver file, the choice of
// installer, its window, and the two click handlers against stand-in installers in
// a temporary working directory.

#include "installers.h"
#include "mainform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using launcher::DriverAction;

namespace {

// What the driver file is before a click.
enum class DriverFile { Absent, Directory, WithContent };

enum class Answer { None, Yes, No };

// One message shown to the user, kept for comparison after the click. Questions and failure
// messages share this shape but go into separate lists.
struct Asked {
    QString title;
    QString text;
};

} // namespace

class LauncherTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data, which runs first and
    // supplies the rows. Renaming one without the other breaks the pair.
    void lastItemLength_data();
    void lastItemLength();
    void readLastItemLength();
    void chooseDriverAction_data();
    void chooseDriverAction();
    void installerPaths();

    void windowLayout();
    void meterSoftwareStartsSetup();
    void usbDriverClick_data();
    void usbDriverClick();
    void driverFileOfTheProgramIsAbsentHere();
    void failedReadThenFreshTest();
    void repeatedClicksStartFurtherInstances();
    void startFailureIsReported_data();
    void startFailureIsReported();
    void questionBoxIsYesNoTitledStart();
    void failureBoxNamesTheFile();

private:
    void makeStandIn(const QString &path, const QString &record, bool executable = true);
    void makeDriverFile(DriverFile kind, const QByteArray &content = {});
    QPushButton *button(const char *name) const;
    QStringList runs(const QString &record) const;
    // Counts this process's open descriptors on a file, to show that the driver file is closed
    // again after it was read.
    int descriptorsOpenOn(const QString &path) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    QString m_driverFile;
    // Declared after the directory and before the spy, so that even implicit destruction, which
    // runs in reverse order, drops the spy first and the directory last.
    std::unique_ptr<MainForm> m_form;
    std::unique_ptr<QSignalSpy> m_started;
    // The question box callback reads this at the moment of the click, so a test may set it at any
    // point after init() and before clicking.
    Answer m_answer = Answer::None;
    QList<Asked> m_asked;
    QList<Asked> m_failures;
};

// Runs before each test and each data row. The order matters: the working directory has to be in
// place before the driver file path is derived from it, and the callbacks have to be in place
// before anything is clicked.
void LauncherTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Saved before the switch, because cleanup() has to return there before the temporary
    // directory is deleted.
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // An absolute path inside the temporary directory. Neither the file nor its drivers folder
    // exists yet, so a test that makes no driver file starts with the absent case.
    m_driverFile = QDir::current().filePath(QStringLiteral("drivers/ser2pl.sys"));
    m_answer = Answer::None;
    m_asked.clear();
    m_failures.clear();

    m_form = std::make_unique<MainForm>();
    m_form->setDriverFile(m_driverFile);
    // Replaces the modal box: a real one would block the click until somebody answered it. The
    // callback records what was asked and answers from m_answer.
    m_form->setQuestionBox([this](const QString &title, const QString &text) {
        m_asked.append({title, text});
        return m_answer == Answer::Yes;
    });
    // Records failures in place of a modal box, so a test can also check that none was reported.
    m_form->setFailureBox([this](const QString &title, const QString &text) {
        m_failures.append({title, text});
    });
    // Has to exist before the first click, since a spy records only the signals emitted after its
    // construction.
    m_started = std::make_unique<QSignalSpy>(m_form.get(), &MainForm::installerStarted);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Tears down in reverse: the spy refers to the window, so it goes first, and the working directory
// is restored before the temporary one is removed, so the process is not left standing in a
// deleted directory.
void LauncherTest::cleanup()
{
    m_started.reset();
    m_form.reset();
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// A stand-in installer: a script that appends its working directory to record
// (a path relative to that directory) each time it runs.
void LauncherTest::makeStandIn(const QString &path, const QString &record, bool executable)
{
    // Creates the folder the installer sits in, such as Software for Software/Setup.exe. mkpath
    // also succeeds if the folder is already there.
    QVERIFY(QDir().mkpath(QFileInfo(QDir::current().filePath(path)).path()));
    QFile script(QDir::current().filePath(path));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Appending gives one line per run, so the lines count the runs. The record path is relative,
    // so it lands in the directory the installer was started in, and pwd -P writes that directory
    // with symbolic links resolved.
    script.write(QStringLiteral("#!/bin/sh\npwd -P >> %1\n").arg(record).toUtf8());
    // Closed before it can be started: the text must have left the buffer, and Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Without the execute bit the file exists but cannot be started, which is how the "Permission
    // denied" case is produced.
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QVERIFY(script.setPermissions(permissions));
}

void LauncherTest::makeDriverFile(DriverFile kind, const QByteArray &content)
{
    // The folder is made for the absent case too, so there it is the file alone that is missing.
    QVERIFY(QDir().mkpath(QStringLiteral("drivers")));
    switch (kind) {
    case DriverFile::Absent:
        break;
    case DriverFile::Directory: // exists, but cannot be opened as a file
        QVERIFY(QDir().mkpath(m_driverFile));
        break;
    case DriverFile::WithContent: {
        // The braces end the file object's life inside this case. Its destructor flushes and
        // closes the file, so the content is on disk before the click and the test itself holds no
        // descriptor on it.
        QFile file(m_driverFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        break;
    }
    }
}

// Looks a button up by its object name, not its caption. The result is null if the window has no
// such button.
QPushButton *LauncherTest::button(const char *name) const
{
    return m_form->findChild<QPushButton *>(QString::fromLatin1(name));
}

// The working directories the stand-in recorded, one per run; empty while it
// has not run.
QStringList LauncherTest::runs(const QString &record) const
{
    QFile file(QDir::current().filePath(record));
    // A missing record means the script has not run yet. Returning an empty list, not failing,
    // lets callers poll with QTRY_COMPARE until the record appears.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The script ends each line with a newline, so splitting leaves an empty piece at the end.
    // Skipping it makes two runs give two entries, not three.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Walks the links in /proc/self/fd, which Linux keeps for each open descriptor, and counts those
// that point to the given file.
int LauncherTest::descriptorsOpenOn(const QString &path) const
{
    // The links name resolved paths, so the argument is resolved as well. For a path that does not
    // exist the result is empty, and the count is then 0.
    const QString target = QFileInfo(path).canonicalFilePath();
    int open = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (!target.isEmpty() && QFile::symLinkTarget(fds.filePath(fd)) == target)
            ++open;
    return open;
}

void LauncherTest::lastItemLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one item") << "ser2pl" << 6;
    // A line end closes its line and does not open another item: the last item is still "ser2pl",
    // 6 characters. Compare the blank line row below, where a second line end closes an empty line
    // and the length is 0.
    QTest::newRow("line end closes the last line") << "ser2pl\r\n" << 6;
    QTest::newRow("last of several, commas") << "a,bb,ccc" << 3;
    // Covers the three kinds of line end in one text. If the lone carriage return did not
    // separate, the last item would be "c\rdddd" with 6 characters instead of 4.
    QTest::newRow("last of several, lines") << "aaaa\r\nbb\nc\rdddd" << 4;
    QTest::newRow("leading blanks skipped") << "abc, \t xy" << 2;
    QTest::newRow("trailing blanks kept") << "xy  " << 4;
    // The comma between the quotes belongs to the item, and the quotes are not counted: b, comma,
    // blank and c make 4.
    QTest::newRow("quoted item keeps commas") << "a,\"b, c\"" << 4;
    // Inside quotes a line end is content, and its two characters both count: b, CR, LF and c make
    // 4.
    QTest::newRow("quoted item runs across a line end") << "\"b\r\nc\"" << 4;
    QTest::newRow("after the closing quote dropped") << "\"ab\"cdef" << 2;
    QTest::newRow("unclosed quote runs to the end") << "x,\"abc" << 3;
    // The item before it is not empty, so a reader that wrongly fell back to "abc" would give 3
    // and fail here.
    QTest::newRow("empty quoted item") << "abc,\"\"" << 0;
    QTest::newRow("last item empty: trailing comma") << "ser2pl," << 0;
    QTest::newRow("last item empty: comma, line end") << "ser2pl,\r\n" << 0;
    QTest::newRow("last item empty: blank line") << "ser2pl\r\n\r\n" << 0;
    // Leading blanks are skipped and nothing follows them, so the item after the line end is
    // empty. Blanks that follow text do count, as the row with trailing blanks shows.
    QTest::newRow("last item empty: blanks only") << "ser2pl\n   " << 0;
    QTest::newRow("only a line end") << "\n" << 0;
}

void LauncherTest::lastItemLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    // QCOMPARE wants both sides to have the same type, hence the conversion of the int column.
    QCOMPARE(launcher::lastItemLength(text), qsizetype(length));
}

void LauncherTest::readLastItemLength()
{
    // init() only sets the path, so the file does not exist here. A missing file gives no value,
    // which is different from a length of 0.
    QCOMPARE(launcher::readLastItemLength(m_driverFile), std::nullopt);
    makeDriverFile(DriverFile::WithContent, "MZ\x90\x00\xff,ab\xe9\r\n");
    QCOMPARE(launcher::readLastItemLength(m_driverFile), std::optional<qsizetype>(3));
    QCOMPARE(descriptorsOpenOn(m_driverFile), 0);
    // The name has to be free before the next step can create a directory under it.
    QVERIFY(QFile::remove(m_driverFile));
    makeDriverFile(DriverFile::Directory);
    QCOMPARE(launcher::readLastItemLength(m_driverFile), std::nullopt);
    QCOMPARE(descriptorsOpenOn(m_driverFile), 0);
}

// The whole decision: no value starts the installer, 0 does nothing, and a positive length asks
// first. The last row uses 1, the smallest length that has to lead to the question.
void LauncherTest::chooseDriverAction_data()
{
    QTest::addColumn<std::optional<qsizetype>>("lastLength");
    QTest::addColumn<DriverAction>("action");

    QTest::newRow("absent or unreadable")
        << std::optional<qsizetype>() << DriverAction::StartInstaller;
    QTest::newRow("empty last item") << std::optional<qsizetype>(0) << DriverAction::Nothing;
    QTest::newRow("text") << std::optional<qsizetype>(1) << DriverAction::AskFirst;
}

void LauncherTest::chooseDriverAction()
{
    QFETCH(std::optional<qsizetype>, lastLength);
    QFETCH(DriverAction, action);
    QCOMPARE(launcher::chooseDriverAction(lastLength), action);
}

// The driver path is a fixed Windows path, compared as it stands. The installer paths go through
// platformPath, so they are expected with the separator of the system the test runs on.
void LauncherTest::installerPaths()
{
    QCOMPARE(QString::fromLatin1(launcher::kDriverFile),
             QStringLiteral("C:\\WINDOWS\\system32\\drivers\\ser2pl.sys"));
    const QString sep = QDir::separator();
    QCOMPARE(launcher::platformPath(QString::fromLatin1(launcher::kMeterInstaller)),
             "Software" + sep + "Setup.exe");
    QCOMPARE(launcher::platformPath(QString::fromLatin1(launcher::kDriverInstaller)),
             "USBDriver" + sep + "Install.exe");
}

void LauncherTest::windowLayout()
{
    // The layout is given in twips, 1440 to the inch, and scaled by the screen's logical
    // resolution. At 96 dpi a pixel is 15 twips, so the window of 2550 by 735 becomes 170 by 49
    // pixels.
    const auto x = [this](int twips) { return qRound(twips * m_form->logicalDpiX() / 1440.0); };
    const auto y = [this](int twips) { return qRound(twips * m_form->logicalDpiY() / 1440.0); };

    QCOMPARE(m_form->objectName(), QStringLiteral("MainForm"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Installation"));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(m_form->size(), QSize(x(2550), y(735)));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QVERIFY(!m_form->windowIcon().isNull());

    QCOMPARE(m_form->findChildren<QPushButton *>().size(), 2);
    QPushButton *usb = button("CmdUSB");
    QPushButton *meter = button("CmdMeter");
    QVERIFY(usb && meter);
    QCOMPARE(usb->text(), QStringLiteral("USB Driver"));
    QCOMPARE(meter->text(), QStringLiteral("Meter Software"));
    QCOMPARE(usb->geometry(), QRect(x(120), y(120), x(1095), y(495)));
    QCOMPARE(meter->geometry(), QRect(x(1320), y(120), x(1095), y(495)));
    for (QPushButton *b : {usb, meter}) { // the caption is not clipped
        QStyleOptionButton option;
        option.initFrom(b);
        // Asks the style for the area inside the button's frame, since the caption has less room
        // than the button's full width.
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) <= room.width(),
                 qPrintable(b->text()));
    }

    // "USB Driver" has the focus at start; Tab goes to "Meter Software" and back.
    m_form->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below have to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(QApplication::focusWidget(), usb);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), meter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), usb);
}

void LauncherTest::meterSoftwareStartsSetup()
{
    makeStandIn(QStringLiteral("Software/Setup.exe"), QStringLiteral("setup.runs"));
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));

    QTest::mouseClick(button("CmdMeter"), Qt::LeftButton);

    QCOMPARE(m_started->size(), 1);
    QCOMPARE(m_started->at(0).at(0).toString(),
             QDir::current().filePath(QStringLiteral("Software/Setup.exe")));
    // The canonical form matches what pwd -P writes. The plain path could differ if the temporary
    // folder is reached through a symbolic link.
    const QString here = QDir::current().canonicalPath();
    // The script runs as a separate process and may finish after the click has returned, so its
    // record is polled for.
    QTRY_COMPARE(runs(QStringLiteral("setup.runs")), QStringList{here});
    QVERIFY(m_asked.isEmpty());
    QVERIFY(m_failures.isEmpty());
    QCOMPARE(runs(QStringLiteral("install.runs")), QStringList());
}

// Each row gives the state of the driver file and the answer, then whether a question is expected
// and how often the driver installer should run. Rows that expect no question use Answer::None.
void LauncherTest::usbDriverClick_data()
{
    QTest::addColumn<DriverFile>("driverFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("installerRuns");

    QTest::newRow("absent: installer without asking")
        << DriverFile::Absent << QByteArray() << Answer::None << false << 1;
    QTest::newRow("unreadable: installer without asking")
        << DriverFile::Directory << QByteArray() << Answer::None << false << 1;
    QTest::newRow("with text, Yes")
        << DriverFile::WithContent << QByteArray("ser2pl") << Answer::Yes << true << 1;
    QTest::newRow("with text, No")
        << DriverFile::WithContent << QByteArray("ser2pl") << Answer::No << true << 0;
    // The last item is "last", 4 characters long, so the question comes up although the file has
    // several lines and a quoted comma.
    QTest::newRow("with lines of items, Yes")
        << DriverFile::WithContent << QByteArray("a,\"b,c\"\r\nlast\r\n") << Answer::Yes << true
        << 1;
    QTest::newRow("empty: nothing")
        << DriverFile::WithContent << QByteArray() << Answer::None << false << 0;
    QTest::newRow("last item empty: nothing")
        << DriverFile::WithContent << QByteArray("ser2pl,") << Answer::None << false << 0;
    QTest::newRow("last line empty: nothing")
        << DriverFile::WithContent << QByteArray("ser2pl\r\n\r\n") << Answer::None << false << 0;
}

void LauncherTest::usbDriverClick()
{
    QFETCH(DriverFile, driverFile);
    QFETCH(QByteArray, content);
    QFETCH(Answer, answer);
    QFETCH(bool, asked);
    QFETCH(int, installerRuns);
    makeStandIn(QStringLiteral("Software/Setup.exe"), QStringLiteral("setup.runs"));
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));
    // Must come before the click, because the file is examined while the click is handled.
    makeDriverFile(driverFile, content);
    m_answer = answer;

    QTest::mouseClick(button("CmdUSB"), Qt::LeftButton);

    QCOMPARE(m_asked.size(), asked ? 1 : 0);
    if (asked) {
        // Title and text are compared exactly, including the lone carriage return between the two
        // sentences.
        QCOMPARE(m_asked[0].title, QStringLiteral("Start"));
        QCOMPARE(m_asked[0].text, QStringLiteral("The USB to RS232 driver already exits.\r"
                                                 "Do you want to install the driver again?"));
    }
    QVERIFY(m_failures.isEmpty());
    QCOMPARE(descriptorsOpenOn(m_driverFile), 0);
    // The start is synchronous: whatever was started is in the spy by now.
    QCOMPARE(m_started->size(), installerRuns);
    for (const QList<QVariant> &started : *m_started)
        QCOMPARE(started.at(0).toString(),
                 QDir::current().filePath(QStringLiteral("USBDriver/Install.exe")));
    const QString here = QDir::current().canonicalPath();
    // The expected list holds the directory once per run. With 0 runs it is empty and matches at
    // once, so in those rows it is the spy count above that shows nothing was started.
    QTRY_COMPARE(runs(QStringLiteral("install.runs")), QStringList(installerRuns, here));
    QCOMPARE(runs(QStringLiteral("setup.runs")), QStringList());
}

// Without a test's driver file the window looks at the fixed Windows path, which
// is absent here, so the driver installer starts without a question.
void LauncherTest::driverFileOfTheProgramIsAbsentHere()
{
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));
    // A separate window, because the one from init() has already been given a test path. It also
    // needs its own question callback and its own spy.
    MainForm form;
    // Answers No, so if a question did come up the installer would not start and the checks below
    // would fail twice over.
    form.setQuestionBox([this](const QString &title, const QString &text) {
        m_asked.append({title, text});
        return false;
    });
    QSignalSpy started(&form, &MainForm::installerStarted);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("CmdUSB")), Qt::LeftButton);

    QVERIFY(m_asked.isEmpty());
    QCOMPARE(started.size(), 1);
    QTRY_COMPARE(runs(QStringLiteral("install.runs")).size(), 1);
}

// The driver file is looked at again on each click: a read that failed on the first click must not
// decide the second.
void LauncherTest::failedReadThenFreshTest()
{
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));
    makeDriverFile(DriverFile::Directory);
    // Has no effect on the first click, which asks nothing. On the second it declines, so the
    // number of starts has to stay at 1.
    m_answer = Answer::No;

    QTest::mouseClick(button("CmdUSB"), Qt::LeftButton);
    QCOMPARE(m_started->size(), 1);
    QVERIFY(m_asked.isEmpty());
    QCOMPARE(descriptorsOpenOn(m_driverFile), 0);

    QVERIFY(QDir().rmdir(m_driverFile));
    makeDriverFile(DriverFile::WithContent, "ser2pl");
    QTest::mouseClick(button("CmdUSB"), Qt::LeftButton);
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_started->size(), 1);
    QCOMPARE(descriptorsOpenOn(m_driverFile), 0);
    QTRY_COMPARE(runs(QStringLiteral("install.runs")).size(), 1);
}

// The window neither blocks nor counts earlier starts. The expected total is 3 for the meter
// software, 2 without a driver file and 2 after Yes, which makes 7.
void LauncherTest::repeatedClicksStartFurtherInstances()
{
    makeStandIn(QStringLiteral("Software/Setup.exe"), QStringLiteral("setup.runs"));
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button("CmdMeter"), Qt::LeftButton);
    QTRY_COMPARE(runs(QStringLiteral("setup.runs")).size(), 3);

    // Driver file absent: each click starts the driver installer.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(button("CmdUSB"), Qt::LeftButton);
    QTRY_COMPARE(runs(QStringLiteral("install.runs")).size(), 2);

    // Driver file present: each Yes starts another one.
    makeDriverFile(DriverFile::WithContent, "ser2pl");
    m_answer = Answer::Yes;
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(button("CmdUSB"), Qt::LeftButton);
    QCOMPARE(m_asked.size(), 2);
    // The record keeps growing across both phases: 2 runs from before plus 2 after Yes.
    QTRY_COMPARE(runs(QStringLiteral("install.runs")).size(), 4);

    QCOMPARE(m_started->size(), 7);
    QVERIFY(m_failures.isEmpty());
}

void LauncherTest::startFailureIsReported_data()
{
    QTest::addColumn<QByteArray>("buttonName");
    QTest::addColumn<QString>("standIn"); // the installer there is, not executable; or none
    QTest::addColumn<DriverFile>("driverFile");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("file"); // named in the message
    QTest::addColumn<QString>("reason");

    QTest::newRow("meter installer missing")
        << QByteArray("CmdMeter") << QString() << DriverFile::Absent << Answer::None
        << "Software/Setup.exe"
        << "No such file or directory";
    QTest::newRow("meter installer not executable")
        << QByteArray("CmdMeter") << "Software/Setup.exe" << DriverFile::Absent << Answer::None
        << "Software/Setup.exe"
        << "Permission denied";
    QTest::newRow("driver installer missing, driver file absent")
        << QByteArray("CmdUSB") << QString() << DriverFile::Absent << Answer::None
        << "USBDriver/Install.exe"
        << "No such file or directory";
    QTest::newRow("driver installer missing, after Yes")
        << QByteArray("CmdUSB") << QString() << DriverFile::WithContent << Answer::Yes
        << "USBDriver/Install.exe"
        << "No such file or directory";
}

void LauncherTest::startFailureIsReported()
{
    QFETCH(QByteArray, buttonName);
    QFETCH(QString, standIn);
    QFETCH(DriverFile, driverFile);
    QFETCH(Answer, answer);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    if (!standIn.isEmpty())
        makeStandIn(standIn, QStringLiteral("runs"), false);
    // The content matters only for rows with DriverFile::WithContent; makeDriverFile ignores it
    // for the other kinds.
    makeDriverFile(driverFile, "ser2pl");
    m_answer = answer;

    QTest::mouseClick(button(buttonName.constData()), Qt::LeftButton);

    QCOMPARE(m_asked.size(), answer == Answer::None ? 0 : 1);
    QCOMPARE(m_started->size(), 0);
    // One message, even where the start is tried twice.
    QCOMPARE(m_failures.size(), 1);
    QCOMPARE(m_failures[0].title, QStringLiteral("Start"));
    // The message has to give the absolute path, which tells the user where the installer was
    // looked for.
    QVERIFY2(m_failures[0].text.contains(QDir::current().filePath(file)),
             qPrintable(m_failures[0].text));
    QVERIFY2(m_failures[0].text.contains(reason), qPrintable(m_failures[0].text));
}

// The window's own question box, not the test's: titled "Start", the fixed
// text, Yes and No.
void LauncherTest::questionBoxIsYesNoTitledStart()
{
    makeStandIn(QStringLiteral("USBDriver/Install.exe"), QStringLiteral("install.runs"));
    makeDriverFile(DriverFile::WithContent, "ser2pl");
    // No question callback is set on this window, so a click opens the real message box.
    MainForm form;
    form.setDriverFile(m_driverFile);
    QSignalSpy started(&form, &MainForm::installerStarted);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // No comes before Yes because the spy is shared by both rounds: the count is 0 after the first
    // and 1 after the second.
    for (const auto &[choice, starts] : {std::pair{QMessageBox::No, 0}, {QMessageBox::Yes, 1}}) {
        // Declared inside the loop, so the second round cannot pass on values left over from the
        // first.
        QString title, text;
        QMessageBox::StandardButtons buttons;
        // Queued before the click because the click does not return while the modal box is open;
        // the timer fires in the box's own event loop. The copy of choice is needed since a
        // structured binding cannot be captured directly before C++20.
        QTimer::singleShot(0, [&, choice = choice] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // Clicking the chosen button closes the box, which lets the blocked mouseClick below
            // return.
            box->button(choice)->click();
        });
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("CmdUSB")), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Start"));
        QCOMPARE(text, QStringLiteral("The USB to RS232 driver already exits.\r"
                                      "Do you want to install the driver again?"));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(started.size(), starts);
    }
    QTRY_COMPARE(runs(QStringLiteral("install.runs")).size(), 1);
}

void LauncherTest::failureBoxNamesTheFile()
{
    MainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString title, text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });

    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("CmdMeter")), Qt::LeftButton);

    QCOMPARE(title, QStringLiteral("Start"));
    QVERIFY2(text.contains(QDir::current().filePath(QStringLiteral("Software/Setup.exe"))),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("No such file or directory")), qPrintable(text));
}

// Creates the QApplication that the widgets need. The moc output is included after it because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(LauncherTest)
#include "tst_launcher.moc"
