// The way to the user guide and the About box: a sixth key beside the meter's
// five, F1, and a guide whose pictures and links are all inside the program.
#include "help.h"
#include "panelwindow.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

struct Fixture {
    MeterState state;
    PanelWindow panel{state, QStringLiteral("COM3")};

    Fixture()
    {
        addHelpKey(panel, *panel.toolbar());
        panel.show();
    }
    QToolBar *toolbar() const { return panel.findChild<QToolBar *>(QStringLiteral("Toolbar1")); }
    QTextBrowser *guide() const
    {
        return panel.findChild<QTextBrowser *>(QStringLiteral("GuideText"));
    }
};

} // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void helpKeyAtTheRightEnd();
    void helpMenuLeavesTheEventLoopToTheProgram();
    void f1ShowsOneGuide();
    void escapeClosesTheGuide();
    void guideHasItsPicturesAndPlaces();
    void aboutNamesVersionLicenceAndLibraries();
    void everyLinkedQtModuleIsNamed();
};

void HelpTest::helpKeyAtTheRightEnd()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    QStringList keys;
    for (QAction *action : f.toolbar()->actions()) {
        if (!action->objectName().isEmpty())
            keys << action->objectName();
    }
    // The meter's five keys as they were, in their order; Help after them.
    QCOMPARE(keys, QStringList({"Measure", "Open", "Cal", "Memory", "Buttons", "Help"}));
    QAction *help = f.panel.findChild<QAction *>(QStringLiteral("Help"));
    QCOMPARE(help->toolTip(), QStringLiteral("Help (F1)"));
    QCOMPARE(f.panel.toolbarKey("Buttons")->toolTip(), QStringLiteral("Control Panel"));

    QWidget *buttons = f.toolbar()->widgetForAction(f.panel.toolbarKey("Buttons"));
    auto *helpButton = qobject_cast<QToolButton *>(f.toolbar()->widgetForAction(help));
    QVERIFY(helpButton && helpButton->isVisible());
    const QRect helpRect(helpButton->mapTo(&f.panel, QPoint(0, 0)), helpButton->size());
    QVERIFY2(f.panel.rect().contains(helpRect), "the Help key lies inside the window");
    // At the right end, well apart from the meter's keys.
    QVERIFY(helpRect.right() >= f.panel.width() - 2 * helpRect.width());
    QVERIFY(helpRect.left() >
            buttons->mapTo(&f.panel, QPoint(buttons->width(), 0)).x() + helpRect.width());

    QStringList entries;
    for (QAction *entry : help->menu()->actions())
        entries << entry->text();
    QCOMPARE(entries, QStringList({"User Guide\tF1", "About Tintrix"}));
}

void HelpTest::helpMenuLeavesTheEventLoopToTheProgram()
{
    // Pressing the Help key returns with its menu open: a menu run in an event
    // loop of its own would hold up an exchange with the meter until it closed.
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    QAction *help = f.panel.findChild<QAction *>(QStringLiteral("Help"));
    QMenu *menu = help->menu();
    QWidget *button = f.toolbar()->widgetForAction(help);
    // Closes a menu that would hold the press up, so that a failure cannot hang.
    QTimer::singleShot(2000, menu, [menu] { menu->hide(); });
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(menu->isVisible());
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    QCOMPARE(menu->geometry().top(), buttonRect.bottom() + 1);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The entries still do what they say.
    menu->actions().first()->trigger();
    QTRY_VERIFY(f.guide() && f.guide()->window()->isVisible());
    menu->hide();
}

void HelpTest::f1ShowsOneGuide()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    QVERIFY(!f.guide());
    QTest::keyClick(&f.panel, Qt::Key_F1);
    QTRY_VERIFY(f.guide() && f.guide()->window()->isVisible());
    QCOMPARE(f.guide()->window()->windowTitle(), QStringLiteral("Tintrix User Guide"));
    QCOMPARE(f.guide()->documentTitle(), QStringLiteral("Tintrix User Guide"));
    // Asked again, from the menu this time: the same window comes forward.
    QWidget *first = f.guide()->window();
    f.panel.findChild<QAction *>(QStringLiteral("UserGuide"))->trigger();
    QCOMPARE(f.panel.findChildren<QTextBrowser *>().size(), 1);
    QCOMPARE(f.guide()->window(), first);
}

void HelpTest::escapeClosesTheGuide()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    showGuide(&f.panel);
    QTRY_VERIFY(f.guide() && f.guide()->window()->isVisible());
    QPointer<QWidget> guide = f.guide()->window();
    guide->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), guide.data());
    // Where the keyboard is in the guide: its text, scrolled by the keys.
    QWidget *focus = QApplication::focusWidget();
    QCOMPARE(focus, f.guide());
    QTest::keyClick(focus, Qt::Key_Escape);
    // Closed and gone; the main window stays.
    QTRY_VERIFY(!guide);
    QVERIFY(f.panel.isVisible());
}

void HelpTest::guideHasItsPicturesAndPlaces()
{
    Fixture f;
    showGuide(&f.panel);
    QTextBrowser *browser = f.guide();
    QVERIFY(browser);
    const QTextDocument *doc = browser->document();
    const QString html = doc->toHtml();

    // Every picture is built into the program and loads.
    const QRegularExpression image(QStringLiteral("<img src=\"([^\"]+)\""));
    QStringList pictures;
    for (auto it = image.globalMatch(html); it.hasNext();)
        pictures << it.next().captured(1);
    QCOMPARE(pictures.size(), 12);
    for (const QString &name : pictures) {
        const QVariant picture = browser->loadResource(QTextDocument::ImageResource, QUrl(name));
        QVERIFY2(!picture.value<QImage>().isNull() || !picture.value<QPixmap>().isNull() ||
                     !picture.toByteArray().isEmpty(),
                 qPrintable(name));
    }

    // Every link of the contents leads to a place in the guide.
    const QRegularExpression link(QStringLiteral("<a href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString anchor = it.next().captured(1);
        QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(anchor)), qPrintable(anchor));
    }
    QCOMPARE(links, 10);

    // What a user looks for when something is wrong, in the program's own words.
    const QString text = doc->toPlainText();
    for (const char *words : {"No COM", "No device found, try again!", "sudo adduser",
                              "log out and log in again", "Simulator"})
        QVERIFY2(text.contains(QLatin1String(words)), words);
}

void HelpTest::aboutNamesVersionLicenceAndLibraries()
{
    const QString text = aboutText();
    QVERIFY(text.contains(QStringLiteral("Tintrix " TINTRIX_VERSION)));
    QVERIFY(text.contains(QStringLiteral("Licence: MIT")));
    // The Qt in use now, which may be newer than the one built against.
    QVERIFY(text.contains(QStringLiteral("Qt %1 (").arg(qVersion())));
}

void HelpTest::everyLinkedQtModuleIsNamed()
{
    // The Qt modules the built program links, as the system's loader sees them.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TINTRIX_PROGRAM_PATH)});
    QVERIFY(ldd.waitForFinished(10000));
    QCOMPARE(ldd.exitCode(), 0);
    QStringList modules;
    const QRegularExpression qtLibrary(QStringLiteral("libQt6(\\w+)\\.so"));
    for (auto it = qtLibrary.globalMatch(QString::fromLocal8Bit(ldd.readAllStandardOutput()));
         it.hasNext();)
        modules << it.next().captured(1);
    modules.removeDuplicates();
    QVERIFY2(modules.contains(QStringLiteral("Widgets")), qPrintable(modules.join(' ')));

    // Named as a reader knows them: "Print Support", "OpenGL Widgets", "SVG".
    const QHash<QString, QString> spelled = {{QStringLiteral("DBus"), QStringLiteral("D-Bus")},
                                             {QStringLiteral("Svg"), QStringLiteral("SVG")},
                                             {QStringLiteral("Sql"), QStringLiteral("SQL")}};
    const auto name = [&spelled](QString module) {
        if (spelled.contains(module))
            return spelled.value(module);
        static const QRegularExpression word(QStringLiteral("(?<=[A-Za-z])(?=[A-Z][a-z])"));
        return module.replace(word, QStringLiteral(" "));
    };
    QFile copyright(QStringLiteral(TINTRIX_SOURCE_DIR "/packaging/copyright.in"));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    // The file's lines are wrapped: compare with single spaces.
    const QString copyrightText =
        QString::fromUtf8(copyright.readAll()).simplified().remove(QStringLiteral(" . "));
    const QString about = aboutText();
    for (const QString &module : std::as_const(modules)) {
        const QString named = name(module);
        QVERIFY2(about.contains(named), qPrintable(named + " is missing from the About box"));
        QVERIFY2(copyrightText.contains(named),
                 qPrintable(named + " is missing from the copyright file"));
    }
    // Qt Charts is under the GPL: the About box says what that makes of the whole.
    if (modules.contains(QStringLiteral("Charts"))) {
        QVERIFY(about.contains(QStringLiteral("Qt Charts, which is under the GNU GPL version 3 "
                                              "or later: the program as a whole")));
        QVERIFY(copyrightText.contains(QStringLiteral("Qt Charts (libqt6charts6): GPL-3+.")));
        QVERIFY(copyrightText.contains(QStringLiteral("is distributed under the terms of the "
                                                      "GNU GPL version 3 or later")));
    }
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
