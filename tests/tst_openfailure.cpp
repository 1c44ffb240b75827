// Why a port will not open: the facts read from the device node, the words made
// of them, and what the serial port adapter reports for real nodes.
#include "openfailure.h"
#include "serialbyteport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = DeviceFacts::Kind;

// A pseudo-terminal whose far end stays open while the object lives.
struct Pty {
    // A failed openpty() is not reported here: path just stays empty, so each test checks it
    // before using the terminal.
    Pty()
    {
        // openpty() writes the slave's path here without being told the buffer's size, so there is
        // ample room.
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        // -1 marks a descriptor that was never obtained, so a failed construction closes nothing.
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // Both ends are held because the slave's node disappears once the master is closed, and the
    // tests need that node on disk.
    int master = -1, slave = -1;
    QString path;
};

// Groups that this process may give a node it owns: any group for root, else
// its own groups. The process's own primary group is left out, so that a
// message naming it could not come from a default.
QList<gid_t> assignableGroups()
{
    QList<gid_t> found;
    if (::geteuid() == 0) {
        for (const char *name : {"dialout", "uucp", "plugdev", "audio", "video", "users"}) {
            // Groups this system lacks are left out, so the list may be short or empty; callers
            // check its size and skip. Only the number is kept, since getgrnam() reuses its record
            // on the next call.
            if (const group *g = ::getgrnam(name))
                found << g->gr_gid;
        }
        return found;
    }
    gid_t groups[256];
    // With more than 256 groups getgroups() returns -1; the loop then never runs and the empty
    // list makes the caller skip.
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i) {
        if (groups[i] != ::getegid())
            found << groups[i];
    }
    return found;
}

QString nameOfGroup(gid_t gid)
{
    // Precondition: gid has an entry in the group database, as each one found through getgrnam()
    // does.
    return QString::fromLocal8Bit(::getgrgid(gid)->gr_name);
}

// Tries a real open and returns the adapter's reason. A success gives "(opened)", which matches no
// expected text, so a test that wanted a refusal fails with something readable.
QString openError(const QString &device)
{
    SerialBytePort port(device, QStringLiteral("x"));
    std::string reason;
    if (port.open(&reason))
        return QStringLiteral("(opened)");
    return QString::fromStdString(reason);
}

} // namespace

// Qt Test calls initTestCase() first, then the other slots in order of declaration, running each
// test once per row of the _data slot that shares its name.
class OpenFailureTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void words_data();
    void words();
    void factsOfNodes_data();
    void factsOfNodes();
    void groupIsReadFromTheNode();
    void portReasons_data();
    void portReasons();
    void portInUse();
    void unprivilegedUserIsToldTheGroupToJoin();

private:
    // Shared by the data functions, which put their nodes here under different names. The nodes
    // must outlive those functions because the rows carry only paths; "ttyUSB9" is never created.
    QTemporaryDir m_dir;
};

void OpenFailureTest::initTestCase()
{
    // A failure here makes Qt Test skip all the other tests.
    QVERIFY(m_dir.isValid());
}

void OpenFailureTest::words_data()
{
    // The enums travel as int, which needs no metatype declaration; words() casts them back.
    // Values in a row must follow the order and types of these columns.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("userMayOpen");
    QTest::addColumn<bool>("groupMayOpen");
    QTest::addColumn<bool>("memberSinceLogin");
    QTest::addColumn<QString>("expected");
    // A word the message must not contain; an empty string means there is nothing to check.
    QTest::addColumn<QString>("absent");

    const int chr = int(Kind::CharDevice);
    const int perm = int(OpenError::Permission);
    // The error says permission, yet the kind must win: advice about groups is useless for a node
    // that is not there.
    QTest::newRow("missing, whatever the port said")
        << int(Kind::Missing) << perm << false << false << false
        << "The device /dev/ttyUSB0 does not exist. Check its name, and that the meter's "
           "adapter is plugged in."
        << "dialout";
    QTest::newRow("regular file") << int(Kind::RegularFile) << int(OpenError::NotTerminal) << true
                                  << true << false << "/dev/ttyUSB0 is a file, not a serial device."
                                  << "ioctl";
    QTest::newRow("folder") << int(Kind::Directory) << int(OpenError::Other) << true << true
                            << false << "/dev/ttyUSB0 is a folder, not a serial device."
                            << "";
    QTest::newRow("fifo") << int(Kind::Other) << int(OpenError::NotTerminal) << true << true
                          << false << "/dev/ttyUSB0 is not a serial device."
                          << "ioctl";
    QTest::newRow("device that is no terminal")
        << chr << int(OpenError::NotTerminal) << true << true << false
        << "/dev/ttyUSB0 is a device, but not a serial port."
        << "ioctl";
    // The permission rows differ only in their three flags. Here they are false, true, false: the
    // user is refused, the group has access and the user is not in it, which gives the adduser
    // advice.
    QTest::newRow("permission: join the group")
        << chr << perm << false << true << false
        << "Your user alice is not allowed to open /dev/ttyUSB0. The device belongs to the "
           "group plugdev; to join that group, run\n\n    sudo adduser alice plugdev\n\n"
           "then log out and log in again: a new group counts only from a new login."
        << "";
    QTest::newRow("permission: added, not logged in again")
        << chr << perm << false << true << true
        << "Your user alice is in the group plugdev that owns /dev/ttyUSB0, but this login "
           "began before it was added. Log out and log in again, then start Tintrix."
        << "adduser";
    // With groupMayOpen false, joining the group would not help, so no command may be offered.
    QTest::newRow("permission: only the owner")
        << chr << perm << false << false << false
        << "Your user alice is not allowed to open /dev/ttyUSB0. Only its owner (bob) may "
           "open it: its permissions give its group plugdev no access."
        << "adduser";
    // The same permission error, but userMayOpen is true: the node's mode cannot be the cause, so
    // the message blames another program.
    QTest::newRow("lock refused, the user may open it: in use")
        << chr << perm << true << true << false
        << "/dev/ttyUSB0 is in use by another program. Close that program, or choose another "
           "port."
        << "adduser";
    QTest::newRow("no port behind the node")
        << chr << int(OpenError::NotFound) << true << true << false
        << "There is no port behind /dev/ttyUSB0 (the system says: No such device)."
        << "";
    // Only the error differs from the row above; the system's own words, passed in by words(), are
    // then the whole explanation.
    QTest::newRow("anything else: the system's reason")
        << chr << int(OpenError::Other) << true << true << false
        << "/dev/ttyUSB0 could not be opened: No such device."
        << "";
}

void OpenFailureTest::words()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(bool, userMayOpen);
    QFETCH(bool, groupMayOpen);
    QFETCH(bool, memberSinceLogin);
    QFETCH(QString, expected);
    QFETCH(QString, absent);
    DeviceFacts facts;
    facts.kind = Kind(kind);
    facts.user = "alice";
    facts.owner = "bob";
    facts.group = "plugdev";
    facts.userMayOpen = userMayOpen;
    facts.groupMayOpen = groupMayOpen;
    facts.memberSinceLogin = memberSinceLogin;
    const QString text = QString::fromStdString(
        describeOpenFailure("/dev/ttyUSB0", OpenError(error), "No such device", facts));
    QCOMPARE(text, expected);
    // An empty string is contained in every text, so it has to be skipped. After the exact
    // comparison this can fail only if the expected words hold the absent one, which guards the
    // table when its wording is edited.
    if (!absent.isEmpty())
        QVERIFY(!text.contains(absent));
}

void OpenFailureTest::factsOfNodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");

    QFile file(m_dir.filePath("regular"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString fifo = m_dir.filePath("fifo");
    // mkfifo() fails on a name that exists, so this may run only once per directory.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0660), 0);

    QTest::newRow("missing") << m_dir.filePath("ttyUSB9") << int(Kind::Missing);
    // Five names of 60 characters and four slashes add 304 characters to the folder's path, while
    // each name stays within the usual limit of 255 bytes. The next row breaks that limit with a
    // single name, a different system error that must also count as missing.
    QTest::newRow("missing, 300 characters")
        << m_dir.filePath(QString(60, 'd') + '/' + QString(60, 'e') + '/' + QString(60, 'f') + '/' +
                          QString(60, 'g') + '/' + QString(60, 'h'))
        << int(Kind::Missing);
    QTest::newRow("one name of 300 characters")
        << m_dir.filePath(QString(300, 'x')) << int(Kind::Missing);
    QTest::newRow("regular file") << file.fileName() << int(Kind::RegularFile);
    QTest::newRow("folder") << m_dir.path() << int(Kind::Directory);
    QTest::newRow("fifo") << fifo << int(Kind::Other);
    QTest::newRow("/dev/null") << "/dev/null" << int(Kind::CharDevice);
}

void OpenFailureTest::factsOfNodes()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    const DeviceFacts facts = inspectDevice(path.toStdString());
    QCOMPARE(int(facts.kind), kind);
    // The user comes from the process, not the node, so it must be filled in even when the node is
    // missing.
    QCOMPARE(QString::fromStdString(facts.user),
             QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
}

void OpenFailureTest::groupIsReadFromTheNode()
{
    // The group is whatever the node says, not a usual name: give the same
    // terminal two different groups in turn.
    const QList<gid_t> groups = assignableGroups();
    // With a single group, a name that was fixed in advance could still match by luck.
    if (groups.size() < 2)
        QSKIP("needs two groups this user may give a node");
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    const QByteArray node = QFile::encodeName(pty.path);
    // Read and write for the group is what makes groupMayOpen true below.
    QCOMPARE(::chmod(node.constData(), 0660), 0);
    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    for (gid_t gid : groups.first(2)) {
        // An owner who is not root may give a node only to a group it belongs to, hence
        // assignableGroups().
        QCOMPARE(::chown(node.constData(), ::geteuid(), gid), 0);
        DeviceFacts facts = inspectDevice(node.toStdString());
        QCOMPARE(int(facts.kind), int(Kind::CharDevice));
        QCOMPARE(QString::fromStdString(facts.group), nameOfGroup(gid));
        QVERIFY(facts.groupMayOpen);
        // The owner may always open it, root anything: the kernel's refusal is
        // played here, the rest of the message comes from the node.
        facts.userMayOpen = false;
        // True would choose the advice to log in again instead of the adduser command.
        facts.memberSinceLogin = false;
        const QString text = QString::fromStdString(
            describeOpenFailure(node.toStdString(), OpenError::Permission, "", facts));
        // The four spaces and the line break are part of the check: the command must stand on a
        // line of its own, ready to copy.
        QVERIFY2(
            text.contains(QStringLiteral("    sudo adduser %1 %2\n").arg(user, nameOfGroup(gid))),
            qPrintable(text));
        // The semicolon ends the name, so "video" would not pass for a longer name that starts
        // with it.
        QVERIFY(text.contains(QStringLiteral("belongs to the group %1;").arg(nameOfGroup(gid))));
    }
}

void OpenFailureTest::portReasons_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expected");

    QFile file(m_dir.filePath("saved.tnd"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 150 + 1 + 150 makes 301 characters below the folder, with both names within the usual 255
    // byte limit.
    const QString longPath = m_dir.filePath(QString(150, 'p') + '/' + QString(150, 'q'));
    QTest::newRow("missing") << m_dir.filePath("ttyUSB9")
                             << m_dir.filePath("ttyUSB9") + " does not exist.";
    // Qt reports this one as a lock it could not take (a permission error).
    QTest::newRow("missing, 300 characters") << longPath << longPath + " does not exist.";
    QTest::newRow("regular file") << file.fileName()
                                  << file.fileName() + " is a file, not a serial device.";
    QTest::newRow("folder") << m_dir.path() << m_dir.path() + " is a folder, not a serial device.";
    QTest::newRow("/dev/null") << "/dev/null"
                               << "/dev/null is a device, but not a serial port.";
}

void OpenFailureTest::portReasons()
{
    QFETCH(QString, device);
    QFETCH(QString, expected);
    const QString text = openError(device);
    QVERIFY2(text.contains(expected), qPrintable(text));
    // None of these rows is a matter of access rights, so neither group advice nor the name of a
    // system call may show.
    QVERIFY2(!text.contains("ioctl") && !text.contains("dialout") && !text.contains("adduser"),
             qPrintable(text));
}

void OpenFailureTest::portInUse()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    // Has to stay open until openError() has returned, since it is what keeps the second open out.
    SerialBytePort first(pty.path, QStringLiteral("first"));
    QVERIFY(first.open());
    const QString text = openError(pty.path);
    // Without read and write access the refusal would be about permission, not about use, and the
    // text below would not apply.
    if (::access(QFile::encodeName(pty.path).constData(), R_OK | W_OK) != 0)
        QSKIP("this user may not open a terminal it created");
    QCOMPARE(text, pty.path + " is in use by another program. Close that program, or choose "
                              "another port.");
}

void OpenFailureTest::unprivilegedUserIsToldTheGroupToJoin()
{
    // The kernel refuses only an unprivileged user: root plays one in a child.
    if (::geteuid() != 0)
        QSKIP("needs root to play another user");
    const passwd *nobody = ::getpwnam("nobody");
    const QList<gid_t> groups = assignableGroups();
    if (!nobody || groups.isEmpty())
        QSKIP("needs the user nobody and a group to own the terminal");
    const gid_t gid = groups.first();
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    const QByteArray node = QFile::encodeName(pty.path);
    // Owner root, a chosen group and mode 0660 leave nobody with no access, while the group's bits
    // lead to the advice to join.
    QCOMPARE(::chown(node.constData(), 0, gid), 0);
    QCOMPARE(::chmod(node.constData(), 0660), 0);
    // Copied out because the passwd record lies in static storage that later lookups overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t primary = nobody->pw_gid;

    int out[2];
    QCOMPARE(::pipe(out), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves only through _exit(), so it neither returns into the test run nor removes
    // the parent's temporary folder.
    if (child == 0) {
        ::close(out[0]);
        // The order matters: setuid() comes last because the other two calls need root. Clearing
        // the extra groups keeps one inherited from root from granting access.
        if (::setgroups(0, nullptr) != 0 || ::setgid(primary) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const QByteArray text = openError(pty.path).toUtf8();
        // The message is far smaller than a pipe's buffer, so one write takes it whole even before
        // the parent reads.
        const bool written =
            ::write(out[1], text.constData(), size_t(text.size())) == ssize_t(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(out[1]);
    QByteArray got;
    char buffer[1024];
    // Reads until end of file, which comes only when every write end is closed; that is why the
    // parent closes its own first.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit code has a meaning only after a normal exit. 3 means that root's rights could not
    // be dropped, 4 that the message was not written whole.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QString text = QString::fromUtf8(got);
    const QString group = nameOfGroup(gid);
    // arg() replaces both places marked %2, so the sentence and the command must name the same
    // group.
    QCOMPARE(text, QStringLiteral("Your user nobody is not allowed to open %1. The device "
                                  "belongs to the group %2; to join that group, run\n\n"
                                  "    sudo adduser nobody %2\n\nthen log out and log in "
                                  "again: a new group counts only from a new login.")
                       .arg(pty.path, group));
}

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(OpenFailureTest)
#include "tst_openfailure.moc"
