// The Preferences window and the password prompt: what they show, what they
// keep (never a password), and that long values stay inside the window.
#include "passwordprompt.h"
#include "preferenceswindow.h"
#include "record.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// Returns null when no child has both that name and a type castable to T. The tests use the result
// at once, so these object names are a contract with the windows: renaming one there means
// renaming it here.
template <typename T> T *child(QWidget &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

// What of the window a user would see cut off.
QStringList cutOff(QWidget &window)
{
    QStringList faults;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // Children that are windows of their own, such as a combo box's popup, are not clipped by
        // this window. isVisibleTo() leaves out what would stay hidden even with the window shown.
        if (w->isWindow() || !w->isVisibleTo(&window))
            continue;
        // Positions are relative to each widget's parent, so they are mapped to the window before
        // being compared with its rectangle.
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!window.rect().contains(place))
            faults << w->objectName() + QLatin1Char(' ') + w->metaObject()->className();
    }
    return faults;
}

// The operator's name is left unset, which settingsShownAndKept() needs for its placeholder check.
// Host and service are both filled, so a test about one of them has to change or clear the other.
RecordsSettings labSettings()
{
    RecordsSettings s;
    s.place = RecordsSettings::Place::LabServer;
    s.server.host = QStringLiteral("db.lab.example");
    s.server.port = 5433;
    s.server.database = QStringLiteral("tintrix");
    s.server.user = QStringLiteral("bench7");
    s.server.sslMode = QStringLiteral("verify-full");
    s.server.service = QStringLiteral("tintrix-lab");
    s.stationName = QStringLiteral("Bench 7");
    return s;
}

QString settingsFileText()
{
    // sync() writes pending changes out first; without it the raw file could lag behind what was
    // just saved. A file that cannot be opened reads as empty text.
    QSettings settings(QStringLiteral("Tintrix"), QStringLiteral("Tintrix"));
    settings.sync();
    QFile f(settings.fileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class RecordsUiTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so settings saved by one test
    // cannot satisfy a load() in the next.
    void init() { QSettings(QStringLiteral("Tintrix"), QStringLiteral("Tintrix")).clear(); }
    void settingsShownAndKept();
    void serverFieldsFollowThePlace();
    void unusableSettingsRefused_data();
    void unusableSettingsRefused();
    void testConnectionAnswersLater();
    void longValuesStayInside();
    void passwordAskedOnceAndNeverStored();
};

// First compares the fields with the settings given, then edits two of them and presses OK.
// Comparing whole structs afterwards also catches a field that changed without being edited.
void RecordsUiTest::settingsShownAndKept()
{
    PreferencesWindow window(labSettings(),
                             QStringLiteral("/home/ada/.local/share/Tintrix/records.sqlite"));
    QVERIFY(child<QRadioButton>(window, "labServer")->isChecked());
    QCOMPARE(child<QLineEdit>(window, "host")->text(), QStringLiteral("db.lab.example"));
    QCOMPARE(child<QSpinBox>(window, "port")->value(), 5433);
    QCOMPARE(child<QComboBox>(window, "sslMode")->currentText(), QStringLiteral("verify-full"));
    // libpq knows six modes: disable, allow, prefer, require, verify-ca and verify-full.
    QCOMPARE(child<QComboBox>(window, "sslMode")->count(), 6);
    QCOMPARE(child<QLineEdit>(window, "localPath")->text(),
             QStringLiteral("/home/ada/.local/share/Tintrix/records.sqlite"));
    QCOMPARE(child<QLineEdit>(window, "station")->text(), QStringLiteral("Bench 7"));
    // An operator left unnamed shows who it will be.
    QCOMPARE(child<QLineEdit>(window, "operator")->text(), QString());
    QCOMPARE(child<QLineEdit>(window, "operator")->placeholderText(), defaultOperatorName());
    // The default operator name is a placeholder only. Were it returned as a value, operatorName
    // would no longer be empty and this comparison would fail.
    QCOMPARE(window.settings(), labSettings());

    child<QLineEdit>(window, "operator")->setText(QStringLiteral("Ada"));
    child<QComboBox>(window, "sslMode")->setCurrentText(QStringLiteral("require"));
    QSignalSpy chosen(&window, &PreferencesWindow::settingsChosen);
    child<QDialogButtonBox>(window, "buttons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(chosen.size(), 1);
    RecordsSettings expected = labSettings();
    expected.operatorName = QStringLiteral("Ada");
    expected.server.sslMode = QStringLiteral("require");
    // The first index picks the emission, the second its argument. The same settings must also be
    // what load() reads back, so the signal and the stored copy cannot differ.
    QCOMPARE(chosen.at(0).at(0).value<RecordsSettings>(), expected);
    QCOMPARE(RecordsSettings::load(), expected);
    QVERIFY(!settingsFileText().contains(QStringLiteral("password"), Qt::CaseInsensitive));
}

void RecordsUiTest::serverFieldsFollowThePlace()
{
    // Default settings select this PC, so the server part starts disabled and one click has to
    // switch both sides. The window need not be shown, as isEnabled() does not depend on
    // visibility.
    PreferencesWindow window(RecordsSettings{}, QStringLiteral("/tmp/records.sqlite"));
    QVERIFY(child<QRadioButton>(window, "thisPc")->isChecked());
    QVERIFY(!child<QWidget>(window, "serverFields")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "testConnection")->isEnabled());
    child<QRadioButton>(window, "labServer")->click();
    QVERIFY(child<QWidget>(window, "serverFields")->isEnabled());
    QVERIFY(child<QPushButton>(window, "testConnection")->isEnabled());
    QVERIFY(!child<QLineEdit>(window, "localPath")->isEnabled());
}

void RecordsUiTest::unusableSettingsRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("said");
    // A space ends a value in a libpq connection string, so this name would carry a second option
    // behind it. The host is usable here, which leaves the service as the reason for refusal.
    QTest::newRow("a service name that would add libpq options")
        << QStringLiteral("db") << QStringLiteral("lab sslmode=disable")
        << QStringLiteral("only letters, digits");
    QTest::newRow("another option after a semicolon")
        << QStringLiteral("db") << QStringLiteral("lab;sslmode=disable")
        << QStringLiteral("only letters, digits");
    QTest::newRow("neither host nor service")
        << QString() << QString() << QStringLiteral("Give the lab server's host");
}

void RecordsUiTest::unusableSettingsRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, service);
    QFETCH(QString, said);
    RecordsSettings s = labSettings();
    s.server.host = host;
    s.server.service = service;
    PreferencesWindow window(s, QStringLiteral("/tmp/records.sqlite"));
    // Shown before the click, because the later isVisible() check means something only for a
    // window that was open to begin with.
    window.show();
    QSignalSpy chosen(&window, &PreferencesWindow::settingsChosen);
    child<QDialogButtonBox>(window, "buttons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(chosen.size(), 0);
    QVERIFY(window.isVisible());
    QVERIFY2(window.testResult().contains(said), qPrintable(window.testResult()));
    // init() emptied the store, so load() still giving defaults shows that the refused values were
    // not saved.
    QCOMPARE(RecordsSettings::load(), RecordsSettings{}); // nothing kept
}

void RecordsUiTest::testConnectionAnswersLater()
{
    RecordsSettings s = labSettings();
    // libpq takes a host that starts with a slash as the folder of a Unix socket. A folder that
    // does not exist fails without any network, and with the service cleared the host alone names
    // the server.
    s.server.host = QStringLiteral("/nonexistent/socket-folder");
    s.server.service.clear();
    PreferencesWindow window(s, QStringLiteral("/tmp/records.sqlite"));
    window.show();
    auto *test = child<QPushButton>(window, "testConnection");
    test->click();
    // The click returns before libpq answers; the key waits for the answer.
    QVERIFY(window.testResult().startsWith(QStringLiteral("Connecting to")));
    QVERIFY(!test->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window.testResult().contains(QStringLiteral("cannot be reached")),
                             10000);
    QVERIFY(window.testResult().contains(QStringLiteral("/nonexistent/socket-folder")));
    QVERIFY(test->isEnabled());
}

void RecordsUiTest::longValuesStayInside()
{
    RecordsSettings s = labSettings();
    // The host comes to 13 + 120 = 133 characters and the path below to 6 + 150 + 36 = 192,
    // neither with a space to break at.
    s.server.host = QStringLiteral("/nonexistent/") + QString(120, QLatin1Char('h'));
    s.server.service.clear();
    s.stationName = QString(100, QLatin1Char('S'));
    const QString path = QStringLiteral("/home/") + QString(150, QLatin1Char('p')) +
                         QStringLiteral("/.local/share/Tintrix/records.sqlite");
    PreferencesWindow window(s, path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    child<QPushButton>(window, "testConnection")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.testResult().contains(QStringLiteral("cannot be reached")),
                             10000);
    // Gives the layout a few turns of the event loop to take in the new answer before anything is
    // measured.
    QTest::qWait(50);
    QVERIFY2(cutOff(window).isEmpty(), qPrintable(cutOff(window).join(u", ")));
    // Needed beside cutOff(): a window that simply grew to fit the long values would cut nothing
    // off, yet be far too wide.
    QVERIFY2(window.width() <= 700, qPrintable(QString::number(window.width())));
    // The long answer wraps inside its box instead of running out of it.
    auto *result = child<QPlainTextEdit>(window, "testResult");
    // A scroll bar maximum of 0 means that no line is wider than the visible area.
    QCOMPARE(result->horizontalScrollBar()->maximum(), 0);
}

void RecordsUiTest::passwordAskedOnceAndNeverStored()
{
    const QString secret = QStringLiteral("s3cret-of-bench-7");
    PasswordKeeper keeper;
    QSignalSpy given(&keeper, &PasswordKeeper::passwordGiven);
    // Counts visible prompts only, since a closed one may remain among the top-level widgets until
    // it is deleted. Each match adds a bool, so 0 or 1.
    const auto openPrompts = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<PasswordPrompt *>(w) && w->isVisible();
        return n;
    };
    QWidget parent;
    parent.show();

    keeper.request(&parent, QStringLiteral("bench7@db"), QStringLiteral("no password supplied"));
    QTRY_COMPARE(openPrompts(), 1);
    keeper.request(&parent, QStringLiteral("bench7@db"), QStringLiteral("again"));
    QCOMPARE(openPrompts(), 1); // one prompt at a time
    // The keeper does not hand out its prompt here, so it is looked up among the application's
    // windows by type.
    PasswordPrompt *p = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<PasswordPrompt *>(w); found && found->isVisible())
            p = found;
    QVERIFY(p);
    child<QLineEdit>(*p, "password")->setText(secret);
    child<QDialogButtonBox>(*p, "passwordButtons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.at(0).at(0).toString(), secret);
    QCOMPARE(keeper.password(), secret);
    QTRY_COMPARE(openPrompts(), 0);

    // Refused by the server: asked again; declined: not asked again this run,
    // unless the user asks (Test connection).
    keeper.request(&parent, QStringLiteral("bench7@db"), QStringLiteral("authentication failed"));
    QTRY_COMPARE(openPrompts(), 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<PasswordPrompt *>(w); found && found->isVisible())
            child<QDialogButtonBox>(*found, "passwordButtons")
                ->button(QDialogButtonBox::Cancel)
                ->click();
    QTRY_COMPARE(openPrompts(), 0);
    keeper.request(&parent, QStringLiteral("bench7@db"), QStringLiteral("no password supplied"));
    // Prompts may open through the event loop, so an immediate count of 0 would prove little. The
    // wait gives an unwanted one time to appear.
    QTest::qWait(50);
    QCOMPARE(openPrompts(), 0);
    // The last argument marks a request the user made, which overrides the earlier Cancel.
    keeper.request(&parent, QStringLiteral("bench7@db"), QStringLiteral("test"), true);
    QTRY_COMPARE(openPrompts(), 1);

    // Saved after the keeper has been given the secret, so the file has contents to search and a
    // leaked password would be among them.
    RecordsSettings s = labSettings();
    s.save();
    QVERIFY(!settingsFileText().contains(secret));
}

QTEST_MAIN(RecordsUiTest)
#include "tst_records_ui.moc"
