// What Tintrix remembers between runs: the port that last opened is proposed in
// the port window, and the file dialogs start in the folders they used last.
#include "eventloopclock.h"
#include "listdialogs.h"
#include "panelwindow.h"
#include "qtlistdialogs.h"
#include "startup.h"
#include "userchoices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

namespace {

// Answers the next modal file dialog: records the folder it shows, then picks
// the file (again, until the dialog takes it: an open dialog may refuse a name
// until it has read its folder).
class DialogAnswer {
public:
    explicit DialogAnswer(const QString &pick)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, pick] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!m_seen)
                shownFolder = dialog->directory().absolutePath();
            m_seen = true;
            // Typed into the name box: an open dialog's selection waits for its
            // folder to be read.
            // A name the dialog started with stays selected in its list unless
            // the selection is cleared: that one would be taken instead.
            if (auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
                view->clearSelection();
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(pick);
            static_cast<QDialog *>(dialog)->accept(); // as the Save or Open key
        });
        m_timer.start();
    }
    QString shownFolder;

private:
    QTimer m_timer;
    bool m_seen = false;
};

} // namespace

class RememberedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void portWindowProposesLastPort_data();
    void portWindowProposesLastPort();
    void onlyAPortThatOpensIsRemembered();
    void fileDialogsStartInTheirLastFolders();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
    EventLoopClock m_clock;
};

void RememberedTest::initTestCase()
{
    // Never the real user's settings, whoever runs the test.
    QVERIFY(m_config.isValid() && m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void RememberedTest::init()
{
    QSettings(QStringLiteral("Tintrix"), QStringLiteral("Tintrix")).clear();
}

void RememberedTest::portWindowProposesLastPort_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    // The list: "COM1".."COM16", the system's ports, "Simulator".
    QTest::newRow("nothing yet: COM1") << ""
                                       << "COM1" << 0;
    QTest::newRow("numbered port") << "COM5"
                                   << "COM5" << 4;
    QTest::newRow("system port") << "/dev/ttyUSB3"
                                 << "/dev/ttyUSB3" << 17;
    QTest::newRow("simulator") << "Simulator"
                               << "Simulator" << 18;
    QTest::newRow("device not in today's list") << "/tmp/meter"
                                                << "/tmp/meter" << 0;
}

void RememberedTest::portWindowProposesLastPort()
{
    QFETCH(QString, remembered);
    QFETCH(QString, text);
    QFETCH(int, index);
    if (!remembered.isEmpty())
        userchoices::rememberPort(remembered);
    Startup startup(m_clock, {"/dev/ttyACM0", "/dev/ttyUSB3"});
    QComboBox *box = startup.portWindow().portBox();
    QCOMPARE(box->currentText(), text);
    QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->count(), 19);
    QCOMPARE(box->itemText(0), QStringLiteral("COM1"));
    QCOMPARE(box->itemText(18), QStringLiteral("Simulator"));
}

void RememberedTest::onlyAPortThatOpensIsRemembered()
{
    int master = -1, slave = -1;
    char name[256] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString device = QString::fromLocal8Bit(name);
    {
        Startup startup(m_clock, {});
        startup.setFailureBox([](const QString &, const QString &) {});
        startup.choose(device);
        QVERIFY(startup.panel());
    }
    QCOMPARE(userchoices::lastPort(), device);
    {
        // A port that does not open leaves the last good one in place.
        Startup startup(m_clock, {});
        QCOMPARE(startup.portWindow().portBox()->currentText(), device);
        startup.setFailureBox([](const QString &, const QString &) {});
        startup.choose(m_dir.filePath(QStringLiteral("ttyUSB9")));
        QVERIFY(!startup.panel());
    }
    QCOMPARE(userchoices::lastPort(), device);
    {
        Startup startup(m_clock, {});
        startup.choose(QStringLiteral("Simulator"));
        QVERIFY(startup.panel());
    }
    QCOMPARE(userchoices::lastPort(), QStringLiteral("Simulator"));
    ::close(master);
    ::close(slave);
}

void RememberedTest::fileDialogsStartInTheirLastFolders()
{
    QtListDialogs dialogs;
    const QString saveFolder = m_dir.filePath(QStringLiteral("saved"));
    const QString openFolder = m_dir.filePath(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(saveFolder) && QDir().mkpath(openFolder));
    QFile existing(openFolder + QStringLiteral("/old.tnd"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    {
        DialogAnswer answer(saveFolder + QStringLiteral("/Data1.tnd"));
        QCOMPARE(dialogs.chooseSaveName(nullptr, {}), saveFolder + QStringLiteral("/Data1.tnd"));
        QVERIFY(answer.shownFolder != saveFolder);
    }
    {
        // The open dialog keeps its own folder.
        DialogAnswer answer(existing.fileName());
        QCOMPARE(dialogs.chooseOpenName(nullptr, {}), existing.fileName());
        QVERIFY(answer.shownFolder != saveFolder);
    }
    QCOMPARE(userchoices::lastFolder(userchoices::Folder::Save), saveFolder);
    QCOMPARE(userchoices::lastFolder(userchoices::Folder::Open), openFolder);

    // As in a later run: each dialog starts in its own folder of last time.
    struct Case {
        bool save;
        QString startName;
        QString folder;
    } cases[] = {
        {true, {}, saveFolder},
        {false, {}, openFolder},
        {true, QStringLiteral("Data2.tnd"), saveFolder},
        // A name chosen earlier in the run keeps its own folder.
        {true, existing.fileName(), openFolder},
    };
    for (const Case &c : cases) {
        const QString pick = c.save ? c.folder + QStringLiteral("/new.tnd") : existing.fileName();
        DialogAnswer answer(pick);
        const auto name = c.save ? dialogs.chooseSaveName(nullptr, c.startName)
                                 : dialogs.chooseOpenName(nullptr, c.startName);
        QCOMPARE(name, pick);
        QCOMPARE(answer.shownFolder, c.folder);
    }

    // Exports and chart pictures start where data files were saved, until the
    // first of them; then where that one went.
    const QString exportFolder = m_dir.filePath(QStringLiteral("exported"));
    QVERIFY(QDir().mkpath(exportFolder));
    // Each answers its dialog with a file in a folder; gives the name taken and
    // the folder the dialog showed first.
    const auto exportTo = [&](const QString &folder) {
        DialogAnswer answer(folder + QStringLiteral("/list.csv"));
        const auto choice = dialogs.chooseExportFile(nullptr, {}, kCsvCommaPoint);
        return std::pair(choice ? choice->fileName : QString(), answer.shownFolder);
    };
    const auto pictureTo = [&](const QString &folder) {
        DialogAnswer answer(folder + QStringLiteral("/plane.png"));
        const auto name = dialogs.chooseImageFile(nullptr, QStringLiteral("plane.png"));
        return std::pair(name.value_or(QString()), answer.shownFolder);
    };
    const auto in = [](const QString &folder, const char *name, const QString &shown) {
        return std::pair(folder + QLatin1Char('/') + QLatin1String(name), shown);
    };
    const QString savedLast = userchoices::lastFolder(userchoices::Folder::Save);
    QCOMPARE(savedLast, openFolder); // the last case above saved there
    QCOMPARE(pictureTo(saveFolder), in(saveFolder, "plane.png", openFolder));
    QCOMPARE(exportTo(exportFolder), in(exportFolder, "list.csv", saveFolder));
    QCOMPARE(exportTo(exportFolder), in(exportFolder, "list.csv", exportFolder));
    QCOMPARE(pictureTo(exportFolder), in(exportFolder, "plane.png", exportFolder));
    QCOMPARE(userchoices::lastFolder(userchoices::Folder::Save), savedLast);
}

QTEST_MAIN(RememberedTest)
#include "tst_remembered.moc"
