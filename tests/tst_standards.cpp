// The library of standards: verdicts by tolerance rules (every quantity, the
// limits and the warning level at their edges), revisions and the verdicts made
// with them, standards made from "Cal" (against the simulated meter, and judging
// as the meter's own judgement does) and from readings, the rule notation and
// the stored definition, CGATS and CSV files and the faults they may hold.
#include "librarycgats.h"
#include "librarycsv.h"
#include "livelymodel.h"
#include "makestandard.h"
#include "meterbytes.h"
#include "metertolerances.h"
#include "readingtable.h"
#include "rownumbers.h"
#include "ruletext.h"
#include "settingsexchange.h"
#include "simulatedmeter.h"
#include "standarddefinition.h"
#include "standardjudge.h"
#include "standardlibrary.h"
#include "statistics.h"
#include "virtualclock.h"

#include "standardeditor.h"
#include "standardstablemodel.h"
#include "standardswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <random>

// Puts Outcome within reach of QVariant, which the test tables need: verdicts_data declares a
// column of this type and verdicts fetches it back with QFETCH. The macro has to stand outside any
// namespace and ahead of the first addColumn<Outcome>.
Q_DECLARE_METATYPE(Outcome)

class StandardsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
    // _data is not a test itself: it is called first and fills the table from which its namesake
    // runs once per row. A new test must be declared among these slots, or it compiles and is not
    // run.
    void verdicts_data();
    void verdicts();
    void negativeZeroIsZero();
    void samplesFromRowCells();
    void editedStandardKeepsEarlierVerdicts();
    void libraryStoreFaults();
    void calStandardFromSimulatedMeter();
    void calStandardJudgesAsTheMeter();
    void standardFromReading();
    void ruleText_data();
    void ruleText();
    void ruleProblems_data();
    void ruleProblems();
    void definitionRoundTrip();
    void libraryRoundTrips_data();
    void libraryRoundTrips();
    void libraryFilesReadByPython_data();
    void libraryFilesReadByPython();
    void cgatsFromAnotherProgram();
    void csvFromASpreadsheet();
    void csvFormulaTextsStayTexts();
    void hostileFiles_data();
    void hostileFiles();

    // From here on the tests drive real widgets, so they need the application object that
    // QTEST_MAIN makes and a platform on which windows can be shown.
    void windowMakesAndEditsStandards();
    void windowMakesFromCal();
    void windowImportsAndExports();
    void windowFitsLongNamesAndManyRules();
};

namespace {

// The brick red tile of the simulated meter: L* 52, a* 42.5, b* 28.3.
Standard brickRed(const QString &rules)
{
    Standard s;
    // A fixed id, so that two calls with different rules make the same standard as far as identity
    // goes, and a verdict's standardId can be compared with a known value.
    s.id = QUuid::fromString(QStringLiteral("6f1c1f52-7a1d-4c1e-9a55-2f7f3b6d9a10"));
    s.revision = 1;
    s.name = "Brick red";
    // All quantities are held as whole thousandths: 52000 is L* 52.000. The rows of verdicts_data
    // rely on this target, so changing it changes each expected outcome there.
    s.L = 52000, s.a = 42500, s.b = 28300;
    std::string error;
    // A mistake in the rules of a test is a mistake of the test itself. The helper returns a
    // value, so it cannot use QVERIFY, which returns from a void function; qFatal ends the whole
    // run with the parser's reason instead.
    const auto parsed = parseRulesText(rules.toStdString(), &error);
    if (!parsed)
        qFatal("rules in a test do not parse: %s", error.c_str());
    s.rules = *parsed;
    return s;
}

// "L=52.600 a=43.100 b=27.700 Y=29.000": the values named, the others absent.
Sample sampleFrom(const QString &text)
{
    // Starts with no value present. Values that the text does not name stay that way, and this is
    // what the "not judged" rows depend on: absent is something other than 0.
    Sample s;
    for (const QString &pair : text.split(' ', Qt::SkipEmptyParts)) {
        // value(1) gives an empty string where a pair has no "=", whereas parts[1] would run out
        // of range. A pair without a number thus goes to the parser like other text. An unknown
        // name is recognised by the value number 0.
        const QStringList parts = pair.split('=');
        const int i = valueNumber(parts[0].toStdString());
        const auto v = parseThousandths(parts.value(1).toStdString());
        if (i == 0 || !v)
            qFatal("a sample in a test does not parse: %s", qPrintable(pair));
        s.set(i, static_cast<std::int32_t>(*v));
    }
    return s;
}

// Joins the outcomes in the order of the rules, with a comma and no space, so expected texts must
// be written the same way: three rules may give "pass,warn,not judged". The blank inside "not
// judged" belongs to the word.
QString outcomesText(const Verdict &v)
{
    QStringList words;
    for (const RuleResult &r : v.rules)
        words << QString::fromLatin1(outcomeText(r.outcome).data());
    return words.join(',');
}

// A reading from signed thousandths by value number; the others 0.
Reading readingOf(std::initializer_list<std::pair<int, int>> values, bool diffValid = true)
{
    // Goes by way of the meter's own block format: the values are written into a block and decoded
    // again, so that a test gets a Reading with the presence and sign bits the decoder sets, not
    // one filled in by hand.
    sim::MeasurementBlockBuilder block;
    // Magnitude and sign travel apart in a block: -12 becomes 12 with the sign set. An int has no
    // negative zero, so a reading of -0.000 cannot be asked for here; the tests that need one set
    // the bit in negativeBits afterwards.
    for (const auto &[i, thousandths] : values)
        block.value(i, std::abs(thousandths), thousandths < 0);
    // With false the block marks its differences as not valid. calStandardJudgesAsTheMeter uses
    // this for the row that the meter does not judge.
    block.diffValid(diffValid);
    return decodeMeasurementBlock(block.bytes());
}

// A library in memory whose clock moves a second at each look.
struct LibraryFixture {
    // The order of these members matters: they are initialised from top to bottom, and the library
    // is given the store and a clock that reads and advances now. Both must exist before it and
    // outlive it.
    MemoryStandardStore store;
    std::int64_t now = 1714554307000; // 2024-05-01 09:05:07 UTC
    // Each look at the clock adds 1000 ms before it answers, so two revisions made in a row cannot
    // bear the same time. editedStandardKeepsEarlierVerdicts compares the two times with ">" and
    // would fail by chance with a real clock.
    StandardLibrary library{store, "anna", [this] { return now += 1000; }};
};

// A few standards as a lab keeps them: every kind of rule, revisions, values
// known by some and not others, names that need care in a file.
std::vector<Standard> sampleLibrary()
{
    // The order is part of the contract: brick red, its second revision, navy, grey. Other tests
    // change entries by index, such as library[2] for navy, and the import tests count four
    // entries but three standards, since the first two share an id.
    std::vector<Standard> all;
    Standard brick = brickRed("DE00(1:1:1) max 1.000 warn 80 critical; "
                              "DL* min -1.000 max 0.800 warn 75 informative");
    brick.createdAtMs = 1714554307123;
    brick.createdBy = "anna";
    // Known values are kept in thousandths as well: Y 20.100, x 0.400 and y 0.350. Only this
    // standard and its copy have just these three; a file with one column per value must leave the
    // others empty and bring them back as unknown, not as 0.
    brick.setKnownValue(value::Y, 20100);
    brick.setKnownValue(value::SmallX, 400);
    brick.setKnownValue(value::SmallY, 350);
    all.push_back(brick);
    // The copy keeps the id, which makes it a later revision of the same standard and not another
    // one. It is a day younger (86400000 ms), and its ΔE00 limit goes from 1.000 to 1.200, so the
    // two also differ in what they judge.
    Standard brick2 = brick;
    brick2.revision = 2;
    brick2.createdAtMs += 86400000;
    brick2.rules[0].upper = 1200;
    all.push_back(brick2);

    Standard navy;
    navy.id = QUuid::fromString(QStringLiteral("0b4e9c1a-3d2f-4e5a-8b7c-9d0e1f2a3b4c"));
    // Double quotes, a comma and a per cent sign in one name: the quotes and the comma each mean
    // something in a CSV row, and the quotes also end a text in CGATS, so both writers have to
    // mark them and both readers to undo that.
    navy.name = "Navy \"Deep\", 5% gloss";
    navy.L = 20125, navy.a = -1500, navy.b = -35999;
    navy.createdAtMs = 1700000000000;
    // A user name that a spreadsheet would take for a formula. csvFormulaTextsStayTexts looks for
    // it behind an apostrophe, which shows that names of standards are not the only texts guarded.
    navy.createdBy = "=cmd|' /C calc'!A0";
    // Fills each value but L*, a* and b*, which are the target and have fields of their own. The
    // formula gives each value number another figure and changes sign on the way: 4 gives -0.556,
    // 5 gives 0.555. Two columns exchanged in a file would therefore show.
    for (int i = 1; i <= kStandardValues; ++i)
        if (i < value::L || i > value::B)
            navy.setKnownValue(i, i * 1111 - 5000);
    // Eleven rules, each of another quantity, formula or set of factors, with lower limits, upper
    // limits and both. The warning levels include 0, 100 and 255, and the last rule has factors
    // that are not whole numbers, so whatever drops or rounds a part of a rule breaks a round
    // trip.
    navy.rules = *parseRulesText(
        "DE*ab max 2.000 warn 80 critical; DE94(1,graphic-arts) max 1.500 warn 70 critical; "
        "DE94(2,textiles) max 1.500 warn 70 informative; DEcmc(2:1) max 1.000 warn 80 "
        "critical; Da* min -0.500 warn 80 critical; Db* max 0.500 warn 80 critical; DC* min "
        "-1.000 max 1.000 warn 0 informative; DH* min -0.750 max 0.250 warn 100 critical; "
        "value(Y) min 2.000 max 6.000 warn 90 informative; value(Rs) min 10.000 warn 80 "
        "informative; DE00(2:1.5:0.75) max 3.000 warn 255 critical");
    all.push_back(navy);

    // The standard of small and empty things: a* exactly 0, b* at -0.001, the smallest negative
    // step, a time of 0 (the start of 1970) and no user name. A reader that takes 0 or an empty
    // text for "missing" would not give it back as it was.
    Standard grey;
    grey.id = QUuid::fromString(QStringLiteral("9a8b7c6d-5e4f-4a3b-2c1d-0e9f8a7b6c5d"));
    grey.name = "Grau – neutral 50 ✓";
    grey.L = 50000, grey.a = 0, grey.b = -1;
    grey.createdAtMs = 0;
    grey.createdBy = "";
    grey.rules = defaultRules();
    all.push_back(grey);
    return all;
}

// The library window's dialogs, answered at once: file names set beforehand,
// messages recorded.
struct AnsweringDialogs : StandardsDialogs {
    // An empty name stands for a user who cancels: chooseImportFile then does not call back at
    // all. The same goes for exportChoice while it holds nothing.
    QString importName;
    std::optional<LibraryExportChoice> exportChoice;
    struct Message {
        QMessageBox::Icon icon;
        QString text, detail;
    };
    // Messages are collected and not cleared, so a test that presses several buttons finds them by
    // position or takes the last.
    QList<Message> messages;

    // Calls back before it returns. The whole import has therefore run by the time press() comes
    // back, and a test may look at the rows and messages at once, without waiting. A window opened
    // by the real dialog would answer later.
    void chooseImportFile(QWidget *, const QString &,
                          std::function<void(const QString &)> chosen) override
    {
        if (!importName.isEmpty())
            chosen(importName);
    }
    void chooseExportFile(QWidget *, const QString &,
                          std::function<void(const LibraryExportChoice &)> chosen) override
    {
        if (exportChoice)
            chosen(*exportChoice);
    }
    void showMessage(QWidget *, QMessageBox::Icon icon, const QString &text,
                     const QString &detail) override
    {
        messages.append({icon, text, detail});
    }
};

// A shown library window on a store in memory. The members are in the order they need: the window
// takes the store and the dialogs, and the spy the window. Destruction goes the other way round,
// so the window is gone before what it was given.
struct WindowFixture {
    MemoryStandardStore store;
    AnsweringDialogs dialogs;
    StandardsWindow window{store, "anna", &dialogs};
    QSignalSpy changed{&window, &StandardsWindow::libraryChanged};

    WindowFixture() { window.show(); }
    // Finds the button by its object name, so the names in the window are part of what these tests
    // rely on. click() does nothing on a disabled button; a test that presses one sees the missing
    // effect, not an error.
    void press(const char *key) { window.findChild<QPushButton *>(key)->click(); }
    QString cell(int row, int column) const
    {
        // Asks the model for its display text and not the view, so sorting and formatting are
        // checked as shown. The columns used below are 0 for the name, 1 for the revision, 2 to 4
        // for L*, a* and b*, and 5 for the rules.
        return window.model()->index(row, column).data().toString();
    }
    int rows() const { return window.model()->rowCount(); }
};

// The editor keeps a widget in each cell of its rule table. The tests use column 0 for the
// quantity (a combo box), 2 and 3 for the lower and upper limit (line edits), 4 for the warning
// level (a spin box) and 5 for a holder with the "critical" check box. Callers cast without
// asking, so a column that moves must be changed here and there.
QWidget *ruleCell(StandardEditor *editor, int row, int column)
{
    return editor->findChild<QTableWidget *>("RulesTable")->cellWidget(row, column);
}

// What of a window a user would see cut off: a visible control outside it, or
// a label whose text does not fit.
QStringList cutOff(QWidget &window)
{
    // Collects all faults instead of stopping at the first, so that one failing run names each
    // control to be mended. An empty list means that nothing is cut off.
    QStringList faults;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // A child that is a window of its own, such as an open editor, has its own place on the
        // screen and is checked by a separate call. isVisibleTo leaves out what is hidden on
        // purpose, whatever the state of the window itself.
        if (w->isWindow() || !w->isVisibleTo(&window))
            continue;
        // Controls in a scrolled table lie outside it on purpose.
        bool scrolled = false;
        // Climbs from the parent up to the window and notes whether a scroll area lies between. It
        // starts at the parent, not at the control, so a scroll area itself is still checked for
        // lying inside the window; just its contents are let off.
        for (QWidget *p = w->parentWidget(); p && p != &window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p);
        if (scrolled)
            continue;
        // mapTo turns the control's own origin into the window's coordinates, in which
        // window.rect() begins at 0, 0. A control nested in several layouts can thus be compared
        // directly.
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!window.rect().contains(place))
            faults << w->objectName() + " " + w->metaObject()->className() + " outside";
        const auto *label = qobject_cast<const QLabel *>(w);
        // A label's text shows without the "&" that marks its shortcut.
        const QString shown = label ? QString(label->text()).remove('&') : QString();
        // The width of one line tells whether a label is cut only if its text is shown as one
        // line. Labels that wrap are left out for that reason, and rich text because its tags
        // would be measured along with its words.
        if (label && !label->wordWrap() && label->textFormat() != Qt::RichText &&
            !shown.isEmpty() &&
            label->fontMetrics().horizontalAdvance(shown) > label->contentsRect().width())
            faults << label->objectName() + " \"" + label->text() + "\" cut";
        const auto *button = qobject_cast<const QPushButton *>(w);
        // The size hint of a push button covers its text and its frame, so a button narrower than
        // its hint has less room than it asks for, even when it lies wholly inside the window.
        if (button && button->sizeHint().width() > button->width())
            faults << button->objectName() + " narrower than its text";
    }
    return faults;
}

} // namespace

void StandardsTest::verdicts_data()
{
    // Each row gives a rule text, a sample, the outcome of each rule, the verdict and the index of
    // the rule that decided it. The index counts from 0 over all the rules, informative ones
    // included.
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("outcomes"); // each rule's, in order
    QTest::addColumn<Outcome>("verdict");
    QTest::addColumn<int>("deciding");

    const QString target = QStringLiteral("L=52.000 a=42.500 b=28.300");
    // The sample of most rows, worked out apart from this code: ΔE*ab 1.039230,
    // ΔE00 0.789875, ΔE00 (2:1:1) 0.601851, CMC (2:1) 0.692568, CMC (1:1)
    // 0.835697, ΔE94 0.764194 (graphic arts) and 0.571946 (textiles), ΔC*
    // 0.173617, ΔH* -0.830576.
    const QString s1 = QStringLiteral("L=52.600 a=43.100 b=27.700");
    // Short names for the table below. F and W are decided by thousandths, so the rows mostly come
    // in pairs: one exactly on an edge and one a single thousandth past it, which pins the
    // comparison as "greater than" and the place of the edge too.
    const auto P = Outcome::Pass, W = Outcome::Warn, F = Outcome::Fail, N = Outcome::NotJudged;

    // Each formula exactly at its limit (the quantity rounded to the thousandth)
    // passes; against a limit a thousandth lower it fails.
    QTest::newRow("ΔE*ab 1.039 at 1.039")
        << "DE*ab max 1.039 warn 100 critical" << s1 << "pass" << P << 0;
    // The differences are +0.600, +0.600 and -0.600, so ΔE*ab is the root of 1.08, 1.039230.
    // Unrounded it would lie over 1.039 as well and the row above could not pass; the two rows
    // together show that the quantity is rounded to 1.039 before it meets the limit.
    QTest::newRow("ΔE*ab 1.039 over 1.038")
        << "DE*ab max 1.038 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔE00 0.790 at 0.790")
        << "DE00(1:1:1) max 0.790 warn 100 critical" << s1 << "pass" << P << 0;
    QTest::newRow("ΔE00 0.790 over 0.789")
        << "DE00(1:1:1) max 0.789 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔE00 2:1:1 0.602 at 0.602")
        << "DE00(2:1:1) max 0.602 warn 100 critical" << s1 << "pass" << P << 0;
    // The factors of a rule reach the formula: with a lightness factor of 2 the same sample falls
    // from 0.790 to 0.602. A judge that ignored the factors would fail this row by far.
    QTest::newRow("ΔE00 2:1:1 0.602 over 0.601")
        << "DE00(2:1:1) max 0.601 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("CMC 2:1 0.693 at 0.693")
        << "DEcmc(2:1) max 0.693 warn 100 critical" << s1 << "pass" << P << 0;
    QTest::newRow("CMC 2:1 0.693 over 0.692")
        << "DEcmc(2:1) max 0.692 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("CMC 1:1 0.836 at 0.836")
        << "DEcmc(1:1) max 0.836 warn 100 critical" << s1 << "pass" << P << 0;
    QTest::newRow("CMC 1:1 0.836 over 0.835")
        << "DEcmc(1:1) max 0.835 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔE94 graphic arts 0.764 at 0.764")
        << "DE94(1,graphic-arts) max 0.764 warn 100 critical" << s1 << "pass" << P << 0;
    QTest::newRow("ΔE94 graphic arts 0.764 over 0.763")
        << "DE94(1,graphic-arts) max 0.763 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔE94 textiles 0.572 at 0.572")
        << "DE94(2,textiles) max 0.572 warn 100 critical" << s1 << "pass" << P << 0;
    QTest::newRow("ΔE94 textiles 0.572 over 0.571")
        << "DE94(2,textiles) max 0.571 warn 100 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔC* +0.174 at +0.174")
        << "DC* min -0.100 max 0.174 warn 80 critical" << s1 << "warn" << W << 0;
    // Chroma goes from 51.060 (42.5 and 28.3) to 51.234 (43.1 and 27.7), so ΔC* is +0.174. It is
    // held against the upper limit because it is positive; the lower limit of -0.100 has no say.
    // In the row above it meets its limit but lies beyond 80 % of it, 0.139, and so warns.
    QTest::newRow("ΔC* +0.174 over +0.173")
        << "DC* min -0.100 max 0.173 warn 80 critical" << s1 << "fail" << F << 0;
    QTest::newRow("ΔH* -0.831 at -0.831")
        << "DH* min -0.831 max 0.100 warn 80 critical" << s1 << "warn" << W << 0;
    QTest::newRow("ΔH* -0.831 under -0.830")
        << "DH* min -0.830 max 0.100 warn 80 critical" << s1 << "fail" << F << 0;
    // The same -0.831 without a lower limit. The side it lies on is open, so it can neither fail
    // nor warn there, however large it grows.
    QTest::newRow("ΔH* -0.831 within its upper limit alone")
        << "DH* max 0.100 warn 80 critical" << s1 << "pass" << P << 0;

    // The warning share of the limit: exactly at it does not warn, a
    // thousandth beyond it does. 80 % of 1.300 is 1.040; 79 % of 0.790 is 0.6241.
    QTest::newRow("ΔE*ab 1.039 under 80 % of 1.300")
        << "DE*ab max 1.300 warn 80 critical" << s1 << "pass" << P << 0;
    // 80 % of 1.298 is 1.0384, and 1.039 is beyond it. The edge is not rounded to a thousandth
    // first in a way that hides this: the row above has its edge at 1.040 and passes.
    QTest::newRow("ΔE*ab 1.039 over 80 % of 1.298")
        << "DE*ab max 1.298 warn 80 critical" << s1 << "warn" << W << 0;
    QTest::newRow("ΔE00 0.790 exactly 79 % of 1.000")
        << "DE00(1:1:1) max 1.000 warn 79 critical" << s1 << "pass" << P << 0;
    // The edge is now 0.780, a hundredth below the 0.790 of the sample. Beside the row above,
    // where 79 % of 1.000 is exactly 0.790, it shows that a warning needs more than the share
    // itself. Such products are seldom exact in binary fractions, so equality here is a matter of
    // how the sum is done.
    QTest::newRow("ΔE00 0.790 over 78 % of 1.000")
        << "DE00(1:1:1) max 1.000 warn 78 critical" << s1 << "warn" << W << 0;
    // Per axis, asymmetric: ΔL* from -1.000 to +0.800, warning at 80 %: +0.640
    // and -0.800 are the warning edges.
    const QString box = QStringLiteral("DL* min -1.000 max 0.800 warn 80 critical");
    QTest::newRow("ΔL* +0.800 at its upper limit") << box << "L=52.800 a=42.500 b=28.300"
                                                   << "warn" << W << 0;
    QTest::newRow("ΔL* +0.801 beyond it") << box << "L=52.801 a=42.500 b=28.300"
                                          << "fail" << F << 0;
    QTest::newRow("ΔL* -1.000 at its lower limit") << box << "L=51.000 a=42.500 b=28.300"
                                                   << "warn" << W << 0;
    QTest::newRow("ΔL* -1.001 beyond it") << box << "L=50.999 a=42.500 b=28.300"
                                          << "fail" << F << 0;
    QTest::newRow("ΔL* +0.640 at the warning edge") << box << "L=52.640 a=42.500 b=28.300"
                                                    << "pass" << P << 0;
    QTest::newRow("ΔL* +0.641 past it") << box << "L=52.641 a=42.500 b=28.300"
                                        << "warn" << W << 0;
    QTest::newRow("ΔL* -0.800 at the lower warning edge") << box << "L=51.200 a=42.500 b=28.300"
                                                          << "pass" << P << 0;
    // -0.801 only warns, while +0.801 failed above: each side has its own limit and takes its
    // warning share from that limit, 0.800 below (80 % of 1.000) and 0.640 above (80 % of 0.800).
    QTest::newRow("ΔL* -0.801 past it") << box << "L=51.199 a=42.500 b=28.300"
                                        << "warn" << W << 0;
    QTest::newRow("ΔL* 0: the target passes") << box << target << "pass" << P << 0;
    QTest::newRow("Δa* +1.000 at a one-sided limit") << "Da* max 1.000 warn 80 critical"
                                                     << "L=52.000 a=43.500 b=28.300"
                                                     << "warn" << W << 0;
    // A rule with just an upper limit says nothing about the other direction. -5.000 is five times
    // the size of the limit and still passes, since sizes are not compared without their sign.
    QTest::newRow("Δa* -5.000 with no lower limit") << "Da* max 1.000 warn 80 critical"
                                                    << "L=52.000 a=37.500 b=28.300"
                                                    << "pass" << P << 0;
    QTest::newRow("Δb* -0.501 below a one-sided limit") << "Db* min -0.500 warn 80 critical"
                                                        << "L=52.000 a=42.500 b=27.799"
                                                        << "fail" << F << 0;
    // Warning levels at their ends: 0 % warns at any difference, 100 % and
    // more never.
    QTest::newRow("warning at 0 %, difference 0.001") << "Da* min -1.000 max 1.000 warn 0 critical"
                                                      << "L=52.000 a=42.501 b=28.300"
                                                      << "warn" << W << 0;
    // At 0 % the warning edge is 0 itself. No difference is not beyond it, so the target passes
    // even the strictest level, while the 0.001 of the row above warns.
    QTest::newRow("warning at 0 %, no difference")
        << "Da* min -1.000 max 1.000 warn 0 critical" << target << "pass" << P << 0;
    QTest::newRow("warning at 100 %, at the limit") << "Da* min -1.000 max 1.000 warn 100 critical"
                                                    << "L=52.000 a=43.500 b=28.300"
                                                    << "pass" << P << 0;
    // 255 % puts the warning edge at 2.550, outside the limit of 1.000. The limit is still what
    // fails a value: 1.001 gives a fail, not a pass on account of the far edge.
    QTest::newRow("warning at 255 %, beyond the limit")
        << "Da* min -1.000 max 1.000 warn 255 critical"
        << "L=52.000 a=43.501 b=28.300"
        << "fail" << F << 0;

    // A value's own range: Y from 20 to 30 at 80 % warns beyond 21 and 29.
    const QString range = QStringLiteral("value(Y) min 20.000 max 30.000 warn 80 critical");
    QTest::newRow("Y 29.000 at the warning edge") << range << s1 + " Y=29.000"
                                                  << "pass" << P << 0;
    QTest::newRow("Y 29.001 past it") << range << s1 + " Y=29.001"
                                      << "warn" << W << 0;
    QTest::newRow("Y 30.000 at the upper limit") << range << s1 + " Y=30.000"
                                                 << "warn" << W << 0;
    QTest::newRow("Y 30.001 beyond it") << range << s1 + " Y=30.001"
                                        << "fail" << F << 0;
    // A range is measured from its middle: 25 with 5 to each side, of which 80 % is 4. Y 20.999
    // lies 4.001 below the middle, past the warning edge at 21 but still above the limit of 20.
    // Taking 80 % of the limits themselves would give other edges.
    QTest::newRow("Y 20.999 near the lower limit") << range << s1 + " Y=20.999"
                                                   << "warn" << W << 0;
    QTest::newRow("Y 19.999 below it") << range << s1 + " Y=19.999"
                                       << "fail" << F << 0;
    QTest::newRow("Y absent: not judged") << range << s1 << "not judged" << N << 0;
    // With one side open there is no middle to measure from, hence no warning edge: the value
    // passes up to the limit, here exactly on it, and fails beyond it.
    QTest::newRow("Y at least 20, open above: never warns")
        << "value(Y) min 20.000 warn 80 critical" << s1 + " Y=20.000"
        << "pass" << P << 0;
    QTest::newRow("a range of the meter's DEab")
        << "value(DEab) max 2.000 warn 80 critical" << s1 + " DEab=-0.000"
        << "pass" << P << 0;

    // A sample the meter measured against this very target is placed by the
    // meter's own differences, and its DEab is the ΔE*ab: the meter worked it
    // out from finer figures than the thousandths it sent.
    QTest::newRow("the meter's DEab against this target")
        << "DE*ab max 1.038 warn 100 critical" << s1 + " DL=0.600 Da=0.600 Db=-0.600 DEab=1.038"
        << "pass" << P << 0;
    // The sample's DL says +0.500, but 52.600 against this target is +0.600, so its differences
    // were taken against some other target. Its DEab of 0.980 is then set aside and ΔE*ab is
    // worked out from L*, a* and b*: 1.039, over the limit. In the row above the three differences
    // fit, and the DEab of 1.038 is taken.
    QTest::newRow("differences against another target")
        << "DE*ab max 1.038 warn 100 critical" << s1 + " DL=0.500 Da=0.600 Db=-0.600 DEab=0.980"
        << "fail" << F << 0;

    // The verdict is the worst of the critical rules, named by the first of them
    // with that outcome; informative rules are reported and decide nothing.
    QTest::newRow("informative rule fails, critical passes")
        << "DE00(1:1:1) max 1.000 warn 80 critical; DL* min -0.100 max 0.100 warn 80 informative"
        << s1 << "pass,fail" << P << 0;
    // ΔE*ab 1.039 is under its warning edge of 1.600. Δb* -0.600 is beyond 80 % of -0.700, which
    // is -0.560, and warns. Δa* and ΔL*, both +0.600, are over 0.500 and fail. The worst outcome
    // occurs at 2 and 3, and the first of them is named.
    QTest::newRow("the first critical rule with the worst outcome decides")
        << "DE*ab max 2.000 warn 80 critical; Db* min -0.700 warn 80 critical; Da* max 0.500 warn "
           "80 critical; DL* max 0.500 warn 80 critical"
        << s1 << "pass,warn,fail,fail" << F << 2;
    QTest::newRow("warn over pass, the first warning decides")
        << "DE*ab max 2.000 warn 80 critical; Da* max 0.700 warn 80 critical; DL* max 0.700 warn "
           "80 critical"
        << s1 << "pass,warn,warn" << W << 1;
    // The deciding index is 1 although both rules pass: the rule at 0 is informative and cannot be
    // named as the one that decided.
    QTest::newRow("all pass: the first critical rule")
        << "DL* max 1.000 warn 80 informative; DE*ab max 2.000 warn 80 critical" << s1
        << "pass,pass" << P << 1;
    // Missing values: no verdict rather than a pass, unless a rule already fails.
    QTest::newRow("no L*a*b*: not judged") << "DE00(1:1:1) max 1.000 warn 80 critical"
                                           << "Y=20.000"
                                           << "not judged" << N << 0;
    // "Not judged" ranks above a pass, so a sample without the value of a critical rule cannot
    // slip through on the strength of the others. The verdict names the rule that lacks its value,
    // 1.
    QTest::newRow("a critical rule without its value")
        << "DE00(1:1:1) max 1.000 warn 80 critical; value(Rs) min 100.000 max 200.000 warn 80 "
           "critical"
        << s1 << "pass,not judged" << N << 1;
    // A fail ranks above "not judged": whatever the missing Rs might be, the sample cannot pass
    // any more. The deciding rule is the failing one at 1, not the first critical rule.
    QTest::newRow("a critical fail stands without another's value")
        << "value(Rs) min 100.000 warn 80 critical; DE00(1:1:1) max 0.500 warn 80 critical" << s1
        << "not judged,fail" << F << 1;
    QTest::newRow("an informative rule without its value")
        << "DE00(1:1:1) max 1.000 warn 80 critical; value(Rs) min 100.000 warn 80 informative" << s1
        << "pass,not judged" << P << 0;
}

void StandardsTest::verdicts()
{
    QFETCH(QString, rules);
    QFETCH(QString, sample);
    QFETCH(QString, outcomes);
    QFETCH(Outcome, verdict);
    QFETCH(int, deciding);
    const Standard standard = brickRed(rules);
    // The judge is meant for usable standards, so a row whose rules parse but make no sense is
    // stopped here with the reason, before its outcomes could be mistaken for a fault of the
    // judge.
    QVERIFY2(!standardProblem(standard), standardProblem(standard).value_or("").c_str());
    const StandardJudge judge(standard);

    const Verdict v = judge.judge(sampleFrom(sample));

    QCOMPARE(outcomesText(v), outcomes);
    QCOMPARE(v.outcome, verdict);
    QCOMPARE(v.decidingRule, deciding);
    // A verdict carries the id and revision it was made with. That is what lets an old verdict be
    // traced to the standard as it then was, after later edits.
    QCOMPARE(v.standardId, standard.id);
    QCOMPARE(v.revision, 1);
}

void StandardsTest::negativeZeroIsZero()
{
    // The meter can send -0.000; against a target of 0 it is no difference at
    // all, on either side, and its hue is that of +0.
    Standard grey = brickRed("Da* max 0.000 warn 0 critical; Db* min 0.000 warn 0 critical; "
                             "DH* min 0.000 max 0.000 warn 0 critical; DE*ab max 0.000 warn 0 "
                             "critical");
    // The limits here are all 0 with a warning level of 0, so there is no slack at all: a
    // difference of a single thousandth in either direction would fail a rule. a* of 0 is the
    // value whose sign is then varied.
    grey.a = 0, grey.b = 3000;
    const Reading negativeZero = readingOf({{value::L, 52000}, {value::A, 0}, {value::B, 3000}});
    Reading flagged = negativeZero;
    // Value number i has its flag in bit i - 1. The magnitude stays 0, so the reading now says
    // -0.000, which readingOf cannot make from an int.
    flagged.negativeBits |= 1u << (value::A - 1);
    QVERIFY(flagged.negative(value::A));
    const StandardJudge judge(grey);

    for (const Reading &reading : {negativeZero, flagged}) {
        const Verdict v = judge.judge(sampleOf(reading));
        QCOMPARE(outcomesText(v), QStringLiteral("pass,pass,pass,pass"));
        QCOMPARE(v.outcome, Outcome::Pass);
    }
    // The same from a row's cell "-0.000", and a limit written "-0.000".
    RowNumbers cells;
    // Here the zero is a double, -0.0, which compares equal to 0.0 but keeps its sign; an arc
    // tangent, for one, can tell them apart. The sample holds whole thousandths, in which there is
    // just one zero.
    for (const auto &[i, x] : {std::pair{value::L, 52.0}, {value::A, -0.0}, {value::B, 3.0}}) {
        cells.values[std::size_t(i - 1)] = x;
        cells.presentBits |= 1u << (i - 1);
    }
    QCOMPARE(judge.judge(sampleOf(cells, true)).outcome, Outcome::Pass);
    // The limit side of the same rule: thousandths are whole numbers, so the text "-0.000" comes
    // out as plain 0 and a limit written that way behaves like "0.000".
    QCOMPARE(parseThousandths("-0.000"), std::optional<Thousandths>(0));
    QCOMPARE(judge.judge(sampleOf(cells, false)).rules[0].quantity, Thousandths(0));
}

void StandardsTest::samplesFromRowCells()
{
    // A row's numbers come to the nearest thousandth; beyond the meter's range
    // a value counts as absent.
    RowNumbers n;
    // Sets a value and its presence bit together. A number without its bit would count as absent,
    // whatever stands in the array.
    const auto set = [&n](int i, double x) {
        n.values[std::size_t(i - 1)] = x;
        n.presentBits |= 1u << (i - 1);
    };
    set(value::L, 52.345);
    set(value::A, -0.0004);
    set(value::B, 28.3006);
    set(value::Y, 99999.0);
    const Sample s = sampleOf(n, false);
    // The rounding cases: -0.0004 is less than half a thousandth and comes to 0, and 28.3006 goes
    // up to 28.301. Y was set, bit and all, but 99999 is out of range and must not be cut to the
    // largest value, which would be judged as if measured. X was not set at all; both count as
    // absent alike.
    QCOMPARE(s[value::L], 52345);
    QCOMPARE(s[value::A], 0);
    QCOMPARE(s[value::B], 28301);
    QVERIFY(!s.present(value::Y));
    QVERIFY(!s.present(value::X));
}

void StandardsTest::editedStandardKeepsEarlierVerdicts()
{
    LibraryFixture f;
    // Adding goes through the library and not the store: the library stamps revision, time and
    // user, and the checks that follow look at those stamps.
    const auto first = f.library.addNew(brickRed("DE00(1:1:1) max 1.000 warn 80 critical"));
    QVERIFY2(first.standard, first.error.c_str());
    QCOMPARE(first.standard->revision, 1);
    QCOMPARE(first.standard->createdBy, std::string("anna"));
    const Sample sample = sampleFrom("L=52.600 a=43.100 b=27.700"); // ΔE00 0.790
    const Verdict before = StandardJudge(*first.standard).judge(sample);
    QCOMPARE(before.outcome, Outcome::Pass);

    // Tightened to 0.750: a new revision of the same standard fails the sample.
    Standard edited = *first.standard;
    // The sample's ΔE00 of 0.790 lies between the new limit of 0.750 and the old one of 1.000, so
    // the edit turns the verdict and the two revisions cannot be confused below.
    edited.rules[0].upper = 750;
    const auto second = f.library.addRevision(edited);
    QVERIFY2(second.standard, second.error.c_str());
    QCOMPARE(second.standard->id, first.standard->id);
    QCOMPARE(second.standard->revision, 2);
    QVERIFY(second.standard->createdAtMs > first.standard->createdAtMs);
    const Verdict after = StandardJudge(*second.standard).judge(sample);
    QCOMPARE(after.outcome, Outcome::Fail);
    QCOMPARE(after.revision, 2);

    // The earlier verdict still names revision 1, which the library still holds
    // as it was: judged by it again, the verdict is the same.
    QCOMPARE(before.revision, 1);
    QCOMPARE(before.standardId, first.standard->id);
    // Looked up by id and revision together; the id alone would not say which of the two is meant.
    // The result is a null pointer for a revision the library does not hold, hence the check
    // before it is used.
    const Standard *old = f.library.find(before.standardId, before.revision);
    QVERIFY(old);
    QCOMPARE(*old, *first.standard);
    QCOMPARE(StandardJudge(*old).judge(sample).outcome, before.outcome);
    // The history holds both revisions, while current() has one entry per standard, its latest.
    // The store has a row for each revision: an edit adds a row and does not overwrite one.
    QCOMPARE(f.library.history(first.standard->id).size(), std::size_t(2));
    QCOMPARE(f.library.current().size(), std::size_t(1));
    QCOMPARE(f.library.current().front().revision, 2);
    QCOMPARE(f.store.rows().size(), std::size_t(2));

    // An edit that changes nothing makes no revision.
    const auto same = f.library.addRevision(*second.standard);
    // Without this, opening an editor and closing it with OK would pile up revisions that judge
    // alike. The caller learns of it by the flag, which is neither an added standard nor a
    // failure.
    QVERIFY(same.unchanged);
    QCOMPARE(f.library.history(first.standard->id).size(), std::size_t(2));

    // Another library on the same store reads both revisions back.
    StandardLibrary again(f.store, "ben");
    QVERIFY(again.reload());
    QCOMPARE(again.revisions(), f.library.revisions());
}

void StandardsTest::libraryStoreFaults()
{
    LibraryFixture f;
    const auto stored = f.library.addNew(brickRed("DE*ab max 1.000 warn 80 critical"));
    QVERIFY(stored.standard);

    // A store that is gone: nothing is added, and the reason is given.
    f.store.setFailure("the database does not answer");
    Standard edited = *stored.standard;
    edited.name = "Brick red, matt";
    const auto failed = f.library.addRevision(edited);
    QVERIFY(!failed.standard);
    QCOMPARE(failed.error, std::string("the database does not answer"));
    // The library in memory must not run ahead of the store: after a failed add it still holds one
    // revision. The failed reload below keeps that one too, so a lost connection does not empty
    // the list in front of the user.
    QCOMPARE(f.library.revisions().size(), std::size_t(1));
    std::string error;
    QVERIFY(!f.library.reload(&error));
    QCOMPARE(f.library.revisions().size(), std::size_t(1));
    f.store.setFailure(std::nullopt);

    // A resend of a stored revision is harmless; another with the same number
    // is a conflict (two stations edited the same revision).
    QCOMPARE(f.store.add(*stored.standard).outcome, StandardStore::Added::AlreadyThere);
    Standard clash = *stored.standard;
    clash.rules[0].upper = 2000;
    QCOMPARE(f.store.add(clash).outcome, StandardStore::Added::Conflict);

    // A standard that is not usable is refused before the store sees it.
    Standard unnamed = *stored.standard;
    // Blanks do not make a name. The count of rows after it shows that the refusal comes from the
    // library, and that the conflicting and repeated adds above left no rows behind either.
    unnamed.name = "  ";
    QVERIFY(!f.library.addRevision(unnamed).standard);
    QCOMPARE(f.store.rows().size(), std::size_t(1));

    // A damaged row makes the whole load fail, with the reason.
    f.store.insertRow({QUuid::createUuid(), 1, "Broken", 0, "x", "{\"format\": 1, \"id\": 5"});
    QVERIFY(!f.library.reload(&error));
    QVERIFY2(error.find("\"Broken\" cannot be read") != std::string::npos, error.c_str());
}

void StandardsTest::calStandardFromSimulatedMeter()
{
    // "Cal" against the simulated meter: the target with its signs, Y, x, y and
    // the tolerances come through to the thousandth.
    SimulatedMeter meter;
    VirtualClock clock(meter);
    // The script says what the simulated meter will answer. The numbers are chosen all different,
    // so that a value read from the wrong place gives a wrong figure and not a lucky one.
    sim::MeterSettingsScript script;
    script.settingNumber = 7;
    // The frame holds magnitudes, and the signs come apart from them in flags: the target a* of
    // 12005 with this flag is -12.005.
    script.signFlags = sim::MeterSettingsScript::kANegative;
    script.targets = {52345, 12005, 0, 20123, 401, 329};
    // Two per axis, upper before lower, for ΔL*, Δa* and Δb*, then ΔE*ab: 1500 and 1001 become
    // "min -1.001 max 1.500". Lower tolerances are sent as magnitudes and turn negative as limits.
    // 16777215 is the largest 24-bit number, and the 0 beside it has to come out as "0.000",
    // without a sign.
    script.tolerances = {1500, 1001, 2000, 999, 16777215, 0, 2345};
    script.warningLevel = 73;
    meter.setSettings(script);
    MeterState state;
    const SettingsRead read = readSettings(meter, clock, state);
    QCOMPARE(read.status, LinkStatus::Ok);

    const Standard s = standardFromSettings(read.settings);

    QCOMPARE(s.name, std::string("Meter target No. 7"));
    QCOMPARE(s.L, Thousandths(52345));
    QCOMPARE(s.a, Thousandths(-12005));
    QCOMPARE(s.b, Thousandths(0));
    QCOMPARE(s.knownValue(value::Y), std::optional<Thousandths>(20123));
    QCOMPARE(s.knownValue(value::SmallX), std::optional<Thousandths>(401));
    QCOMPARE(s.knownValue(value::SmallY), std::optional<Thousandths>(329));
    // "Cal" gives Y, x and y but no X, so X must be unknown. A standard that said X is 0 would
    // state a figure that nobody measured.
    QVERIFY(!s.knownValue(value::X));
    // Compared as rule text, which shows all the parts of four rules at once. One warning level
    // serves all of them, and all are critical, as the meter lets each of its tolerances decide.
    QCOMPARE(QString::fromStdString(rulesText(s.rules)),
             QStringLiteral("DL* min -1.001 max 1.500 warn 73 critical; "
                            "Da* min -0.999 max 2.000 warn 73 critical; "
                            "Db* min 0.000 max 16777.215 warn 73 critical; "
                            "DE*ab max 2.345 warn 73 critical"));
    QVERIFY2(!standardProblem(s), standardProblem(s).value_or("").c_str());
}

void StandardsTest::calStandardJudgesAsTheMeter()
{
    // The meter's own judgement (judge() with the tolerances: ΔL*, Δa*, Δb*
    // against the limit on their side, ΔE*ab against its limit, the warning
    // level as a share) and a standard made from the same "Cal" give the same
    // verdict for every row, live (with its reading) or from a file (its cut
    // texts): readings of the simulated meter around its target, and readings
    // placed on every limit and warning edge and a thousandth to each side, for
    // tolerances and warning levels whose products are not exact in binary
    // (0.7 at 70 % is not 0.49).
    struct Case {
        std::array<unsigned, 7> tolerances;
        std::uint8_t warning;
    };
    // The sets differ in what they strain: equal limits at 80 %, uneven ones at 70 %, limits of 0
    // with a warning level of 0, a level of exactly 100 %, and a level of 255 % with limits as
    // narrow as 0.010.
    const Case cases[] = {{{1500, 1500, 1000, 1000, 1000, 1000, 2000}, 80},
                          {{1100, 700, 300, 1100, 900, 100, 1100}, 70},
                          {{800, 1000, 0, 2500, 1300, 1300, 1000}, 0},
                          {{1000, 1000, 1000, 1000, 1000, 1000, 1000}, 100},
                          {{333, 667, 1234, 4321, 10, 20, 555}, 255}};
    std::mt19937 random(28);
    long long compared = 0;
    for (const Case &c : cases) {
        sim::MeterSettingsScript script = sim::LivelyModel::defaultSettings();
        script.tolerances = c.tolerances;
        script.warningLevel = c.warning;
        MeterSettings settings;
        // Two frames fill the one settings object, the target first and the tolerances after it.
        // Both judges are then made from this object, so a difference between them cannot come
        // from their input.
        decodeTargetFrame(sim::targetFrame(script), settings);
        decodeToleranceFrame(sim::toleranceFrame(script), settings);
        const Tolerances tolerances = tolerancesOf(settings);
        Standard standard = standardFromSettings(settings);
        const StandardJudge standardJudge(standard);

        std::vector<Reading> readings;
        // The count of comparisons so far differs from case to case and is the same on each run,
        // so every case gets readings of its own and a failure can be repeated.
        sim::LivelyModel model{static_cast<unsigned>(compared)};
        for (const Bytes &block : model.records(3000, script))
            readings.push_back(decodeMeasurementBlock(block));
        // On and next to each edge: ΔL*, Δa*, Δb* alone, then ΔE*ab along a
        // 3-4-5 direction (its differences and ΔE*ab are then exact).
        const auto t = settings.targetThousandths;
        // Each of the seven tolerances gives its limit and its warning edge, with a thousandth to
        // either side. 700 at 70 % gives 699, 700, 701 and 489, 490, 491. The division drops a
        // remainder: 555 at 255 % is 1415.25 and gives 1414 to 1416, which still encloses the true
        // edge.
        std::vector<int> edges;
        for (const unsigned tol : c.tolerances)
            for (const long long edge : {(long long)tol, tol * c.warning / 100LL})
                for (int step : {-1, 0, 1})
                    edges.push_back(int(edge) + step);
        // All edges are tried on all three axes and in both directions, not just where they
        // belong. That also puts values well inside and well outside the limits of the other axes.
        for (const int d : edges) {
            for (int axis = 0; axis < 3; ++axis) {
                for (int sign : {1, -1}) {
                    // One axis alone is moved, so ΔE*ab is the size of that one difference and can
                    // be given exactly. Otherwise its rounding could decide the outcome at an
                    // edge.
                    int dv[3] = {0, 0, 0};
                    dv[axis] = sign * d;
                    readings.push_back(readingOf({{value::L, t[0] + dv[0]},
                                                  {value::A, t[1] + dv[1]},
                                                  {value::B, t[2] + dv[2]},
                                                  {value::DL, dv[0]},
                                                  {value::Da, dv[1]},
                                                  {value::Db, dv[2]},
                                                  {value::DEab, std::abs(dv[axis])}}));
                }
            }
            // Only multiples of 5 split into whole thousandths along this direction. 1000 gives
            // ΔL* +600 and Δa* -800, and the root of 360000 + 640000 is exactly 1000. Here ΔE*ab
            // reaches its limit while both differences are smaller than it.
            if (d % 5 == 0) {
                const int dl = d / 5 * 3, da = -d / 5 * 4;
                readings.push_back(readingOf({{value::L, t[0] + dl},
                                              {value::A, t[1] + da},
                                              {value::B, t[2]},
                                              {value::DL, dl},
                                              {value::Da, da},
                                              {value::Db, 0},
                                              {value::DEab, std::abs(d)}}));
            }
        }
        // Rows without differences are judged by neither.
        readings.push_back(readingOf({{value::L, t[0]}, {value::A, t[1]}}, false));

        // Each reading as a live row (its Reading kept) and as a row of an
        // opened file (its cut texts only).
        ReadingTable table(ListKind::FileList);
        // "kept" holds the decoded reading for each row and "none" stays empty, as after opening a
        // file. The same table is then judged twice, once with the full figures at hand and once
        // from the texts of its cells.
        RowReadings kept, none;
        for (const Reading &reading : readings) {
            table.appendRowText(gridRowText(" ", reading));
            // The reading is filed under the index of the row just appended, so the append has to
            // come first. If the two got out of step, a live row would be judged by another row's
            // reading.
            kept.add(table.rowCount() - 1, reading);
        }
        for (const RowReadings *rowReadings : {&kept, &none}) {
            for (int row = 1; row < table.rowCount(); ++row) {
                const auto meter = ::judge(rowNumbers(table, *rowReadings, row), tolerances);
                // The meter judges only readings with their differences.
                const Verdict v = standardJudge.judge(sampleOfRow(table, *rowReadings, row));
                // Where the meter gives no judgement, the standard's verdict is set aside and the
                // pair counts as agreeing: the meter needs the differences, while a standard can
                // work them out itself from L*, a* and b*.
                const Outcome mine = meter ? v.outcome : Outcome::NotJudged;
                const Outcome theirs = !meter                      ? Outcome::NotJudged
                                       : *meter == Judgement::Pass ? Outcome::Pass
                                       : *meter == Judgement::Warn ? Outcome::Warn
                                                                   : Outcome::Fail;
                // Stops at the first disagreement and shows the row's text with both judgements.
                // With tens of thousands of comparisons, that row is what is needed to work the
                // case out by hand.
                if (mine != theirs)
                    QFAIL(qPrintable(
                        QStringLiteral("%1 row \"%2\": the meter's judgement %3, "
                                       "the standard's %4")
                            .arg(rowReadings == &kept ? "Live" : "File")
                            .arg(QString::fromLatin1(table.rowText(row).data(),
                                                     qsizetype(table.rowText(row).size())))
                            .arg(outcomeText(theirs).data())
                            .arg(outcomeText(mine).data())));
                ++compared;
            }
        }
    }
    // Five cases, two kinds of row and more than 3000 readings each make over 30000. The count
    // guards the test itself: loops that ran over an empty table would agree on everything and
    // pass.
    QVERIFY(compared > 30000);
}

void StandardsTest::standardFromReading()
{
    // L* comes with a DL of 0.345 and a DEab of 0.999, which belong to whatever target the meter
    // had at the time. They must have no influence on the standard made here, or on the verdict at
    // the end.
    Reading reading = readingOf({{value::X, 25123},
                                 {value::Y, 20100},
                                 {value::L, 52345},
                                 {value::A, -12},
                                 {value::B, 0},
                                 {value::Rs, 200000},
                                 {value::DL, 345},
                                 {value::DEab, 999}});
    reading.negativeBits |= 1u << (value::B - 1); // -0.000
    const Standard s = ::standardFromReading(reading, "Sample 12");
    QCOMPARE(s.name, std::string("Sample 12"));
    QCOMPARE(s.L, Thousandths(52345));
    QCOMPARE(s.a, Thousandths(-12));
    QCOMPARE(s.b, Thousandths(0));
    QCOMPARE(s.knownValue(value::X), std::optional<Thousandths>(25123));
    QCOMPARE(s.knownValue(value::Rs), std::optional<Thousandths>(200000));
    // Z was not named above, but the block has a place for each value and readingOf leaves the
    // others 0. It was therefore sent as 0.000 and is known, unlike the X of a standard made from
    // "Cal".
    QCOMPARE(s.knownValue(value::Z), std::optional<Thousandths>(0));
    QCOMPARE(QString::fromStdString(rulesText(s.rules)),
             QStringLiteral("DE00(1:1:1) max 1.000 warn 80 critical"));
    // The reading judged by its own standard passes with no difference at all.
    const Verdict v = StandardJudge(s).judge(sampleOf(reading));
    // The reading's own differences do not fit the new target, since L* less itself is 0 and not
    // 0.345. The quantity is worked out anew and is exactly 0, the minus sign of b*
    // notwithstanding.
    QCOMPARE(v.outcome, Outcome::Pass);
    QCOMPARE(v.rules[0].quantity, Thousandths(0));
}

void StandardsTest::ruleText_data()
{
    // Two texts per rule: the notation kept in files, which must come back letter for letter, and
    // the summary meant for people.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // ruleSummary
    QTest::newRow("ΔE00") << "DE00(1:1:1) max 1.000 warn 80 critical"
                          << "ΔE00 (1:1:1) ≤ 1.000";
    QTest::newRow("ΔE00 weighted") << "DE00(2:1.5:0.75) max 3.000 warn 255 informative"
                                   << "ΔE00 (2:1.5:0.75) ≤ 3.000";
    QTest::newRow("CMC") << "DEcmc(2:1) max 1.000 warn 80 critical"
                         << "ΔE CMC (2:1) ≤ 1.000";
    QTest::newRow("ΔE94 graphic arts") << "DE94(1,graphic-arts) max 1.500 warn 70 critical"
                                       << "ΔE94 (graphic arts) ≤ 1.500";
    QTest::newRow("ΔE94 textiles") << "DE94(2,textiles) max 1.500 warn 70 critical"
                                   << "ΔE94 (textiles) ≤ 1.500";
    // The summary names kL for textiles only where it is not the usual 2: the row above, with 2,
    // shows "textiles" alone. Graphic arts with its 1 is likewise shown without it.
    QTest::newRow("ΔE94 textiles, kL 1") << "DE94(1,textiles) max 1.500 warn 70 critical"
                                         << "ΔE94 (textiles, kL 1) ≤ 1.500";
    QTest::newRow("ΔE*ab") << "DE*ab max 2.000 warn 0 critical"
                           << "ΔE*ab ≤ 2.000";
    QTest::newRow("ΔL* asymmetric") << "DL* min -1.000 max 0.800 warn 80 critical"
                                    << "ΔL* -1.000 to +0.800";
    QTest::newRow("Δa* lower only") << "Da* min -0.500 warn 80 critical"
                                    << "Δa* ≥ -0.500";
    QTest::newRow("Δb* upper only") << "Db* max 0.500 warn 80 informative"
                                    << "Δb* ≤ +0.500";
    QTest::newRow("ΔC*") << "DC* min -1.000 max 1.000 warn 80 critical"
                         << "ΔC* -1.000 to +1.000";
    QTest::newRow("ΔH*") << "DH* min -0.750 max 0.250 warn 100 critical"
                         << "ΔH* -0.750 to +0.250";
    QTest::newRow("Y range") << "value(Y) min 20.000 max 30.000 warn 80 critical"
                             << "Y 20.000 to 30.000";
    QTest::newRow("x at most") << "value(x) max 0.450 warn 80 critical"
                               << "x ≤ 0.450";
    // Limits of a plain value have no plus sign, "-2.000 to 2.000", while those of a difference
    // do, "-1.000 to +1.000". Here DHab is a value that the meter sent, not the ΔH* that the rules
    // work out.
    QTest::newRow("DHab range") << "value(DHab) min -2.000 max 2.000 warn 80 critical"
                                << "DHab -2.000 to 2.000";
}

void StandardsTest::ruleText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    std::string error;
    const auto rules = parseRulesText(text.toStdString(), &error);
    QVERIFY2(rules && rules->size() == 1, error.c_str());
    // Reading and writing back must give the very same text, which makes the notation canonical:
    // limits with three decimals, factors without needless zeros, and the parts in the order min,
    // max, warn and critical or informative.
    QCOMPARE(QString::fromStdString(::ruleText(rules->front())), text);
    QCOMPARE(QString::fromStdString(ruleSummary(rules->front())), shown);
    QVERIFY2(!ruleProblem(rules->front()), ruleProblem(rules->front()).value_or("").c_str());
}

void StandardsTest::ruleProblems_data()
{
    QTest::addColumn<QString>("text");
    // Two kinds of fault share this table. A text that does not parse has its message in
    // "problem". One that parses but makes no sense leaves that column empty and has the reason
    // from ruleProblem in "sense".
    QTest::addColumn<QString>(
        "problem"); // empty: reads, but ruleProblem objects; else the parse error
    QTest::addColumn<QString>("sense");
    QTest::newRow("unknown quantity") << "DE2000 max 1.000 warn 80 critical"
                                      << "rule 1: \"DE2000\" is no quantity"
                                      << "";
    QTest::newRow("unknown value") << "value(Q) max 1.000 warn 80 critical"
                                   << "rule 1: \"value(Q)\" is no quantity"
                                   << "";
    // A comma is refused rather than read as a decimal or a thousands mark. Guessing could turn a
    // limit of 1.000 into 1000 without anyone noticing.
    QTest::newRow("a comma for a point") << "DE*ab max 1,000 warn 80 critical"
                                         << "rule 1: its max \"1,000\" is no number"
                                         << "";
    QTest::newRow("no warning level") << "DE*ab max 1.000 critical"
                                      << "rule 1: its warning level is missing"
                                      << "";
    QTest::newRow("warning beyond 255") << "DE*ab max 1.000 warn 256 critical"
                                        << "rule 1: its warning level \"256\" is no percentage"
                                        << "";
    // The rules are counted from 1 in messages, and the fault in the second one is reported as
    // "rule 2". A repeated limit is refused, since taking the first or the last of them would be a
    // guess.
    QTest::newRow("second rule, limit twice")
        << "DE*ab max 1.000 warn 80 critical; DL* max 1 max 2 warn 80 critical"
        << "rule 2: its max \"2\" comes twice"
        << "";
    QTest::newRow("critical twice") << "DE*ab max 1.000 warn 80 critical critical"
                                    << "rule 1: it says twice whether it is critical"
                                    << "";
    QTest::newRow("a word too many") << "DE*ab max 1.000 warn 80 critical please"
                                     << "rule 1: \"please\" is not understood"
                                     << "";
    // A semicolon separates rules and does not end them, so one at the end opens a second, empty
    // rule.
    QTest::newRow("an empty rule") << "DE*ab max 1.000 warn 80 critical;"
                                   << "rule 2: it is empty"
                                   << "";
    QTest::newRow("ΔE with a lower limit") << "DE*ab min 0.100 max 1.000 warn 80 critical"
                                           << ""
                                           << "A colour difference has only an upper limit.";
    QTest::newRow("ΔE without a limit") << "DE00(1:1:1) warn 80 critical"
                                        << ""
                                        << "A colour difference needs an upper limit.";
    // The target differs from itself by 0, and 0 is below 0.200: a standard with such a rule would
    // fail its own target.
    QTest::newRow("ΔL* not around 0")
        << "DL* min 0.200 max 0.800 warn 80 critical"
        << ""
        << "The lower limit of a difference must be 0 or below, so that the target passes.";
    QTest::newRow("a range upside down") << "value(Y) min 30.000 max 20.000 warn 80 critical"
                                         << ""
                                         << "Its lower limit lies above its upper limit.";
    QTest::newRow("no limit at all") << "Db* warn 80 critical"
                                     << ""
                                     << "It needs a lower limit, an upper limit or both.";
    // In the formula the factors divide the parts of the difference, so a factor of 0 has no
    // result.
    QTest::newRow("a weight of 0") << "DEcmc(0:1) max 1.000 warn 80 critical"
                                   << ""
                                   << "Its factors must lie between 0.001 and 100.";
}

void StandardsTest::ruleProblems()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QFETCH(QString, sense);
    std::string error;
    const auto rules = parseRulesText(text.toStdString(), &error);
    // Ends the test for texts that must not parse. What follows would otherwise look into rules
    // that do not exist.
    if (!problem.isEmpty()) {
        QVERIFY(!rules);
        QCOMPARE(QString::fromStdString(error), problem);
        return;
    }
    QVERIFY2(rules && rules->size() == 1, error.c_str());
    QCOMPARE(QString::fromStdString(ruleProblem(rules->front()).value_or("")), sense);
}

void StandardsTest::definitionRoundTrip()
{
    for (const Standard &s : sampleLibrary()) {
        const std::string text = standardDefinition(s);
        std::string error;
        const auto back = standardFromDefinition(text, &error);
        QVERIFY2(back, error.c_str());
        QCOMPARE(*back, s);
        // Writing the standard once more must give the same text. Equal standards thus have equal
        // definitions, whatever way they went, which a comparison of the objects alone would not
        // show.
        QCOMPARE(standardDefinition(*back), text);
    }
    // A definition that is not one is refused with its reason.
    std::string error;
    // Sound JSON, but a list and not an object. The next one is an object whose format number is
    // unknown: it is refused for that number, and not for all the fields that it lacks.
    QVERIFY(!standardFromDefinition("[1, 2]", &error));
    QVERIFY(!standardFromDefinition("{\"format\": 2}", &error));
    QCOMPARE(error, std::string("written in a format this version does not know"));
}

void StandardsTest::libraryRoundTrips_data()
{
    QTest::addColumn<bool>("cgats");
    QTest::newRow("CGATS") << true;
    QTest::newRow("CSV") << false;
}

void StandardsTest::libraryRoundTrips()
{
    QFETCH(bool, cgats);
    const std::vector<Standard> library = sampleLibrary();
    // The CGATS text contains the program's name and a time, so both are given here as fixed
    // values; the comparison of the two texts further down would otherwise depend on the clock.
    const std::string text =
        cgats ? libraryCgatsText(library, "Tintrix 7.0", 1714554307000) : libraryCsvText(library);
    const LibraryRead read = cgats ? readLibraryCgats(text) : readLibraryCsv(text);
    QVERIFY2(read.ok, read.message().c_str());
    // The files carry id and revision, and keepsIdentity says so. Passed on to import(), it makes
    // the difference between bringing standards back and making new ones out of them. No notes
    // means that nothing had to be assumed while reading.
    QVERIFY(read.keepsIdentity);
    QVERIFY(read.notes.empty());
    QCOMPARE(read.standards.size(), library.size());
    for (std::size_t i = 0; i < library.size(); ++i)
        QCOMPARE(read.standards[i], library[i]);
    // Written again, the same text.
    QCOMPARE(cgats ? libraryCgatsText(read.standards, "Tintrix 7.0", 1714554307000)
                   : libraryCsvText(read.standards),
             text);

    // Imported into a library: everything once, and a second time nothing new.
    LibraryFixture f;
    const auto outcome = f.library.import(read.standards, read.keepsIdentity);
    // Four, not three: revisions are counted, and both of the brick red are added.
    QCOMPARE(outcome.added, 4);
    QVERIFY(outcome.problems.empty());
    // The library keeps its revisions by id and then by revision, while the file has them in the
    // order of writing. The expected list is sorted the same way here before the two are compared.
    QCOMPARE(f.library.revisions(), [&] {
        std::vector<Standard> sorted = library;
        std::sort(sorted.begin(), sorted.end(), [](const Standard &x, const Standard &y) {
            return x.id != y.id ? x.id < y.id : x.revision < y.revision;
        });
        return sorted;
    }());
    // The same id, revision and content are recognised, so importing a file twice does no harm.
    const auto again = f.library.import(read.standards, true);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.alreadyThere, 4);
}

void StandardsTest::libraryFilesReadByPython_data()
{
    QTest::addColumn<bool>("cgats");
    QTest::newRow("CGATS") << true;
    QTest::newRow("CSV") << false;
}

void StandardsTest::libraryFilesReadByPython()
{
    // Other programs find each standard's name and target in the files: here
    // Python's csv module, and for CGATS a reader of a dozen lines that knows
    // only the format's keywords and quoted texts (shlex).
    QFETCH(bool, cgats);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    std::vector<Standard> library = sampleLibrary();
    // The full name, with its double quotes, is covered by libraryRoundTrips, where both ends
    // agree on how to write one.
    library[2].name = "Navy, 5% gloss"; // no double quote: CGATS has no common way to write one
    QTemporaryDir dir;
    const QString name = dir.filePath(cgats ? "library.txt" : "library.csv");
    {
        // The inner block closes the stream, and so writes the file out, before Python opens it.
        // Binary mode keeps the line ends as the writers made them.
        std::ofstream out(name.toStdString(), std::ios::binary);
        out << (cgats ? libraryCgatsText(library, "Tintrix 7.0", 1714554307000)
                      : libraryCsvText(library));
    }
    // Finds the columns by their header names, not by position, as another program would.
    // "utf-8-sig" drops a byte order mark at the start if there is one; left in, it would become a
    // part of the first column's name.
    const char *csvReader =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    rows = [[r['name'], r['L'], r['a'], r['b']] for r in csv.DictReader(f)]\n"
        "print(json.dumps(rows))\n";
    // Knows the blocks by their keywords and pairs field names with words. shlex keeps a quoted
    // text together as one word and drops what follows a "#" outside quotes. Unknown fields are
    // passed over by not asking for them.
    const char *cgatsReader =
        "import json, shlex, sys\n"
        "fields, rows, part = [], [], None\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    words = shlex.split(line, comments=True)\n"
        "    if not words: continue\n"
        "    if words[0] in ('BEGIN_DATA_FORMAT', 'BEGIN_DATA'): part = words[0]\n"
        "    elif words[0] in ('END_DATA_FORMAT', 'END_DATA'): part = None\n"
        "    elif part == 'BEGIN_DATA_FORMAT': fields += words\n"
        "    elif part == 'BEGIN_DATA':\n"
        "        r = dict(zip(fields, words))\n"
        "        rows.append([r['SAMPLE_NAME'], r['LAB_L'], r['LAB_A'], r['LAB_B']])\n"
        "print(json.dumps(rows))\n";
    QProcess process;
    process.start(python, {"-c", QString::fromLatin1(cgats ? cgatsReader : csvReader), name});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), qsizetype(library.size()));
    for (std::size_t i = 0; i < library.size(); ++i) {
        const QJsonArray row = rows[qsizetype(i)].toArray();
        const Standard &s = library[i];
        QCOMPARE(row[0].toString(), QString::fromStdString(s.name));
        // The file has decimal texts and the standard whole thousandths: "20.125" times 1000 must
        // give 20125. QCOMPARE allows doubles a tiny relative difference, which takes up the
        // rounding of that product.
        QCOMPARE(row[1].toString().toDouble() * 1000, double(s.L));
        QCOMPARE(row[2].toString().toDouble() * 1000, double(s.a));
        QCOMPARE(row[3].toString().toDouble() * 1000, double(s.b));
    }
}

void StandardsTest::cgatsFromAnotherProgram()
{
    // A measurement file as colour tools write them: no Tintrix fields, values
    // with more decimals, a comment, fields Tintrix does not use.
    const char *text = "CGATS.17\n"
                       "ORIGINATOR \"Some instrument software\"\n"
                       "# measured under D65/10\n"
                       "NUMBER_OF_FIELDS 7\n"
                       "BEGIN_DATA_FORMAT\n"
                       "SAMPLE_ID SAMPLE_NAME XYZ_X XYZ_Y LAB_L LAB_A LAB_B\n"
                       "END_DATA_FORMAT\n"
                       "NUMBER_OF_SETS 2\n"
                       "BEGIN_DATA\n"
                       "1 \"Red 032\" 41.2461 21.2673 53.2408 80.0925 67.2032\n"
                       "2\tBlue\t18.0437\t7.2169\t32.2970\t79.1875\t-107.8602 # a comment\n"
                       "END_DATA\n";
    const LibraryRead read = readLibraryCgats(text);
    QVERIFY2(read.ok, read.message().c_str());
    // Without the fields for id and revision the file cannot say which standards these are. The
    // single note tells that something was assumed in reading it.
    QVERIFY(!read.keepsIdentity);
    QCOMPARE(read.notes.size(), std::size_t(1));
    QCOMPARE(read.standards.size(), std::size_t(2));
    const Standard &red = read.standards[0];
    QCOMPARE(red.name, std::string("Red 032"));
    // Further decimals are rounded, not cut: 53.2408 becomes 53.241 and 80.0925 becomes 80.093.
    // Cutting would give 53.240 and 80.092.
    QCOMPARE(red.L, Thousandths(53241));
    QCOMPARE(red.a, Thousandths(80093));
    QCOMPARE(red.b, Thousandths(67203));
    QCOMPARE(red.knownValue(value::X), std::optional<Thousandths>(41246));
    QCOMPARE(red.knownValue(value::Y), std::optional<Thousandths>(21267));
    QCOMPARE(red.rules, defaultRules());
    // The second set has tabs for blanks, a name without quotes and a comment at its end. Its b*
    // of -107.860 shows that none of this moved or spoiled the last value.
    QCOMPARE(read.standards[1].name, std::string("Blue"));
    QCOMPARE(read.standards[1].b, Thousandths(-107860));

    // Imported: new standards, made now by the user.
    LibraryFixture f;
    // With false the standards get new ids and the importing user's name. Importing such a file
    // twice would thus find nothing to compare by, unlike a file that keeps identity.
    const auto outcome = f.library.import(read.standards, false);
    QCOMPARE(outcome.added, 2);
    QCOMPARE(f.library.current().front().createdBy, std::string("anna"));
    QVERIFY(!f.library.current().front().id.isNull());
}

void StandardsTest::csvFromASpreadsheet()
{
    // Columns in another order, a column Tintrix does not know, CR LF and LF,
    // a quoted name with a comma, a blank line.
    const char *text = "L,b,a,name,note\r\n"
                       "52.5,28.3,42.5,\"Brick, matt\",from the lab\r\n"
                       "\n"
                       "20,-36,-1.5,Navy,\n";
    const LibraryRead read = readLibraryCsv(text);
    QVERIFY2(read.ok, read.message().c_str());
    QVERIFY(!read.keepsIdentity);
    // The blank line is no row: it is skipped, and not refused for having too few fields. The rows
    // around it end in different ways, the first with CR LF and the last with LF.
    QCOMPARE(read.standards.size(), std::size_t(2));
    QCOMPARE(read.standards[0].name, std::string("Brick, matt"));
    // b stands before a in this header, so a reader going by position would exchange them; the
    // columns are found by name. "52.5" and "-36" need no fixed number of decimals.
    QCOMPARE(read.standards[0].L, Thousandths(52500));
    QCOMPARE(read.standards[1].b, Thousandths(-36000));
    QCOMPARE(read.standards[1].rules, defaultRules());
}

void StandardsTest::csvFormulaTextsStayTexts()
{
    // Texts that a spreadsheet would run go out behind an apostrophe, numbers as
    // they are; reading takes the apostrophe off again.
    std::vector<Standard> library = sampleLibrary();
    library[0].name = "=HYPERLINK(\"http://x\")";
    // A name that begins with an apostrophe gets a second one in the file. Without it, reading
    // would take the only one off and "'quoted" would come back as "quoted".
    library[1].name = "'quoted";
    // The blank at the end makes it a text that starts like a number. It gets its apostrophe and
    // must keep its blank, while the target values in the same file, "-1.500" for one, are left as
    // numbers.
    library[3].name = "-5 ";
    const std::string text = libraryCsvText(library);
    // Both kinds of care in one field: the apostrophe in front against the formula, and the field
    // in quotes with its own quotes doubled, as CSV asks. The order matters in reading: the quotes
    // come off first, then the apostrophe.
    QVERIFY(text.find("\"'=HYPERLINK(\"\"http://x\"\")\",") != std::string::npos);
    QVERIFY(text.find("\r\n''quoted,") != std::string::npos);
    QVERIFY(text.find("\r\n'-5 ,") != std::string::npos);
    QVERIFY(text.find(",'=cmd|' /C calc'!A0,") != std::string::npos);
    QVERIFY(text.find(",20.125,-1.500,-35.999,") != std::string::npos);
    const LibraryRead read = readLibraryCsv(text);
    QVERIFY2(read.ok, read.message().c_str());
    for (std::size_t i = 0; i < library.size(); ++i)
        QCOMPARE(read.standards[i], library[i]);
}

void StandardsTest::hostileFiles_data()
{
    QTest::addColumn<bool>("cgats");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    const QByteArray head = "CGATS.17\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\n"
                            "SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    QTest::newRow("CGATS: not CGATS at all")
        << true << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
        << "Line 3: this is no CGATS data: BEGIN_DATA_FORMAT and BEGIN_DATA are missing.";
    QTest::newRow("CGATS: empty")
        << true << QByteArray()
        << "this is no CGATS data: BEGIN_DATA_FORMAT and BEGIN_DATA are missing.";
    QTest::newRow("CGATS: a value short")
        << true << head + "BEGIN_DATA\n1 A 50 0 0\n2 B 50 0\nEND_DATA\n"
        << "Line 8: a set has 5 values; this line has 4.";
    QTest::newRow("CGATS: not a number")
        << true << head + "BEGIN_DATA\n1 A 50 0 0\n2 B 50 abc 0\nEND_DATA\n"
        << "Line 8: LAB_A \"abc\" is not a number within ±16777.215.";
    QTest::newRow("CGATS: out of range")
        << true << head + "BEGIN_DATA\n1 A 1e9 0 0\nEND_DATA\n"
        << "Line 7: LAB_L \"1e9\" is not a number within ±16777.215.";
    QTest::newRow("CGATS: quote not closed")
        << true << head + "BEGIN_DATA\n1 \"A 50 0 0\nEND_DATA\n"
        << "Line 7: a text in double quotes does not end on its line.";
    QTest::newRow("CGATS: no END_DATA") << true << head + "BEGIN_DATA\n1 A 50 0 0\n"
                                        << "Line 7: the file ends before END_DATA.";
    QTest::newRow("CGATS: sets miscounted")
        << true
        << QByteArray("CGATS.17\nNUMBER_OF_SETS 3\n") + head.mid(9) +
               "BEGIN_DATA\n1 A 50 0 0\nEND_DATA\n"
        << "Line 9: NUMBER_OF_SETS says 3, the data holds 1.";
    QTest::newRow("CGATS: fields miscounted")
        << true
        << QByteArray("CGATS.17\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A "
                      "LAB_B LAB_C\nEND_DATA_FORMAT\n")
        << "Line 5: NUMBER_OF_FIELDS says 4, the data format names 5.";
    // Told at the start of the format, not at the first set: the fields alone show that no
    // standard can be made from this file, so the data need not be looked at.
    QTest::newRow("CGATS: no L*a*b*")
        << true
        << QByteArray("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                      "BEGIN_DATA\n1 1 2 3\nEND_DATA\n")
        << "Line 2: the data has no LAB_L, LAB_A and LAB_B: a standard's target is in L*a*b*.";
    QTest::newRow("CGATS: data before format")
        << true << QByteArray("CGATS.17\nBEGIN_DATA\n1 2 3\nEND_DATA\n")
        << "Line 2: BEGIN_DATA comes before BEGIN_DATA_FORMAT and its fields.";
    QTest::newRow("CGATS: a field twice")
        << true << QByteArray("CGATS.17\nBEGIN_DATA_FORMAT\nLAB_L LAB_A LAB_L\nEND_DATA_FORMAT\n")
        << "Line 3: the field LAB_L comes twice.";
    // The byte FC is ü in Latin-1, but no sound sequence in UTF-8. The name is refused and not
    // guessed at, because a name changed on import would be stored and shown as if it were right.
    QTest::newRow("CGATS: a name not UTF-8")
        << true << head + "BEGIN_DATA\n1 \"Gr\xfcn\" 50 0 0\nEND_DATA\n"
        << "Line 7: the name is not one line of UTF-8 text of at most 200 bytes.";
    QTest::newRow("CGATS: Tintrix fields without rules")
        << true
        << QByteArray("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_NAME LAB_L LAB_A LAB_B STANDARD_ID\n"
                      "END_DATA_FORMAT\nBEGIN_DATA\nA 50 0 0 x\nEND_DATA\n")
        << "Line 2: the data has STANDARD_ID but no STANDARD_REVISION.";
    QTest::newRow("CGATS: rules not understood")
        << true
        << QByteArray("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B "
                      "STANDARD_RULES\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                      "1 A 50 0 0 \"DE*ab max 1 critical\"\nEND_DATA\n")
        << "Line 6: the rules of \"A\" are not understood: rule 1: its warning level is missing.";

    QByteArray many = head + "BEGIN_DATA\n";
    for (int i = 0; i <= 100000; ++i)
        many += "1 A 50 0 0\n";
    QTest::newRow("CGATS: more standards than a library holds")
        << true << many + "END_DATA\n"
        << "Line 100007: more than 100000 standards: this is no library of standards.";
    // One byte over 32 MB, which is 33554432. The message has no line number: the size is judged
    // before any line is read.
    QTest::newRow("CGATS: larger than 32 MB")
        << true << QByteArray((32 << 20) + 1, '\n')
        << "the file is larger than 32 MB: it is no library of standards.";

    QTest::newRow("CSV: empty") << false << QByteArray() << "Line 1: the file is empty.";
    QTest::newRow("CSV: larger than 32 MB")
        << false << QByteArray((32 << 20) + 1, 'x')
        << "the file is larger than 32 MB: it is no library of standards.";
    // Without commas the header is one single column called "name;L;a;b", so even "name" is not
    // found. The message says how the columns must be separated, as this is the usual export where
    // the comma is the decimal mark.
    QTest::newRow("CSV: semicolons")
        << false << QByteArray("name;L;a;b\nA;50;0;0\n")
        << "Line 1: the header has no column \"name\"; a library needs name, L, a and b, "
           "separated by commas.";
    QTest::newRow("CSV: a field short") << false << QByteArray("name,L,a,b\nA,50,0,0\nB,50,0\n")
                                        << "Line 3: this row has 3 fields, the header 4.";
    // In quotes the comma does not split the field, so the row has its four fields and the fault
    // is found in the number itself. The message quotes it, as it does not become 50.5.
    QTest::newRow("CSV: a decimal comma")
        << false << QByteArray("name,L,a,b\r\n\"A\",\"50,5\",0,0\r\n")
        << "Line 2: the L of \"A\", \"50,5\", is not a number within ±16777.215.";
    QTest::newRow("CSV: quote not closed")
        << false << QByteArray("name,L,a,b\nA,50,0,0\n\"B,50,0,0\n\nC,1,2,3\n")
        << "Line 3: a field in double quotes does not end.";
    QTest::newRow("CSV: text after a quote")
        << false << QByteArray("name,L,a,b\n\"A\"x,50,0,0\n")
        << "Line 2: a field in double quotes goes on after its closing quote.";
    QTest::newRow("CSV: a line break in a name")
        << false << QByteArray("name,L,a,b\n\"A\nB\",50,0,0\n")
        << "Line 2: the name is not one line of UTF-8 text of at most 200 bytes.";
    QTest::newRow("CSV: no target")
        << false << QByteArray("name,L,a,b\nA,,0,0\n")
        << "Line 2: the L of \"A\", \"\", is not a number within ±16777.215.";
    QTest::newRow("CSV: id without the rest")
        << false << QByteArray("name,L,a,b,id\nA,1,2,3,x\n")
        << "Line 1: the header has the column \"id\" but no \"revision\".";
    QTest::newRow("CSV: a bad id")
        << false
        << QByteArray("name,id,revision,created_at,created_by,L,a,b,rules\n"
                      "A,not-an-id,1,2024-05-01T09:05:07Z,x,1,2,3,DE*ab max 1 warn 80 critical\n")
        << "Line 2: the id, revision or time of making of \"A\" is not understood.";
    // Without "Z" or an offset, the same text means another moment in each time zone, so it is
    // refused. It is otherwise the time of the row above.
    QTest::newRow("CSV: a time without its offset")
        << false
        << QByteArray("name,id,revision,created_at,created_by,L,a,b,rules\n"
                      "A,6f1c1f52-7a1d-4c1e-9a55-2f7f3b6d9a10,1,2024-05-01T09:05:07,x,1,2,3,"
                      "DE*ab max 1 warn 80 critical\n")
        << "Line 2: the id, revision or time of making of \"A\" is not understood.";
    // Here the rule parses, but ruleProblem objects. A file goes through the same test of sense as
    // a standard made by hand, with the place, the standard and the rule put in front of the
    // reason.
    QTest::newRow("CSV: a rule that makes no sense")
        << false << QByteArray("name,L,a,b,rules\nA,1,2,3,DL* min 0.5 warn 80 critical\n")
        << "Line 2: \"A\": Rule 1 (ΔL*): The lower limit of a difference must be 0 or below, so "
           "that the target passes.";
}

void StandardsTest::hostileFiles()
{
    QFETCH(bool, cgats);
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // The length is passed on, so that zero bytes in the text reach the reader and do not end it
    // early.
    const std::string_view view(text.constData(), std::size_t(text.size()));
    const LibraryRead read = cgats ? readLibraryCgats(view) : readLibraryCsv(view);
    QVERIFY(!read.ok);
    // A file is read whole or not at all. A refused one gives no standards, not even those ahead
    // of the faulty line, so a caller cannot import half a library.
    QVERIFY(read.standards.empty());
    QCOMPARE(QString::fromStdString(read.message()), message);
}

void StandardsTest::windowMakesAndEditsStandards()
{
    WindowFixture f;
    QCOMPARE(f.rows(), 0);
    // Nothing is selected in an empty library, so there is nothing to edit.
    QVERIFY(!f.window.findChild<QPushButton *>("EditStandard")->isEnabled());

    // New: a name, a target, the default rule tightened to 0.800.
    f.press("NewStandard");
    StandardEditor *editor = f.window.editor();
    QVERIFY(editor);
    // The blanks around the name are to be dropped; the table below must show "Brick red". The
    // target fields get "52", "42.5" and "28.300" on purpose: the number of decimals typed does
    // not matter.
    editor->findChild<QLineEdit *>("StandardName")->setText(QStringLiteral(" Brick red "));
    editor->findChild<QLineEdit *>("TargetL")->setText(QStringLiteral("52"));
    editor->findChild<QLineEdit *>("TargetA")->setText(QStringLiteral("42.5"));
    editor->findChild<QLineEdit *>("TargetB")->setText(QStringLiteral("28.300"));
    QCOMPARE(editor->ruleCount(), 1);
    static_cast<QLineEdit *>(ruleCell(editor, 0, 3))->setText(QStringLiteral("0.8"));
    // A second rule: ΔL* from -1 to +0.5, informative.
    editor->findChild<QPushButton *>("AddRule")->click();
    // The quantity is chosen before the limits are typed, since a colour difference, unlike ΔL*,
    // takes no lower limit. setCurrentText selects the entry with this text, so it has to match
    // the list exactly.
    static_cast<QComboBox *>(ruleCell(editor, 1, 0))->setCurrentText(QStringLiteral("ΔL*"));
    static_cast<QLineEdit *>(ruleCell(editor, 1, 2))->setText(QStringLiteral("-1"));
    static_cast<QLineEdit *>(ruleCell(editor, 1, 3))->setText(QStringLiteral("+0.5"));
    ruleCell(editor, 1, 5)->findChild<QCheckBox *>()->setChecked(false);
    editor->findChild<QDialogButtonBox *>("EditorButtons")->button(QDialogButtonBox::Ok)->click();
    // The editor closes through the event loop, so it may still be there when click() returns.
    // QTRY_VERIFY runs the events and asks again until it is gone or the time is up.
    QTRY_VERIFY(!f.window.editor());

    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.cell(0, 0), QStringLiteral("Brick red"));
    QCOMPARE(f.cell(0, 1), QStringLiteral("1"));
    QCOMPARE(f.cell(0, 2) + " " + f.cell(0, 3) + " " + f.cell(0, 4),
             QStringLiteral("52.000 42.500 28.300"));
    QCOMPARE(f.cell(0, 5), QStringLiteral("ΔE00 (1:1:1) ≤ 0.800"));
    QCOMPARE(f.changed.count(), 1);
    // Copied, not referred to: the selection changes with the edits below. It also shows that a
    // new standard is selected as soon as it is stored.
    const Standard made = *f.window.selected();
    QCOMPARE(QString::fromStdString(rulesText(made.rules)),
             QStringLiteral("DE00(1:1:1) max 0.800 warn 80 critical; "
                            "DL* min -1.000 max 0.500 warn 80 informative"));
    QVERIFY(f.window.detailText().contains("informative"));

    // Edit: the next revision; the first stays in the store.
    f.press("EditStandard");
    editor = f.window.editor();
    QVERIFY(editor);
    QCOMPARE(static_cast<QLineEdit *>(ruleCell(editor, 1, 2))->text(), QStringLiteral("-1.000"));
    static_cast<QSpinBox *>(ruleCell(editor, 0, 4))->setValue(70);
    // A limit that is no number keeps the editor open with the reason.
    static_cast<QLineEdit *>(ruleCell(editor, 0, 3))->setText(QStringLiteral("."));
    editor->accept();
    QCOMPARE(editor->problemText(), QStringLiteral("Rule 1: the limit \".\" is not a number."));
    QVERIFY(f.window.editor());
    static_cast<QLineEdit *>(ruleCell(editor, 0, 3))->setText(QStringLiteral("0.8"));
    editor->accept();
    QTRY_VERIFY(!f.window.editor());
    QCOMPARE(f.cell(0, 1), QStringLiteral("2"));
    // Two rows for one line in the table: the first revision remains in the store although only
    // the second is shown.
    QCOMPARE(f.store.rows().size(), std::size_t(2));
    QCOMPARE(f.window.selected()->rules[0].warningPercent, 70);
    QCOMPARE(f.changed.count(), 2);

    // An edit that changes nothing closes without a revision.
    f.press("EditStandard");
    // Opening and accepting must not alter anything through its own formatting: the limits go into
    // the fields as texts and come back as the same thousandths. Neither the store nor the signal
    // count moves.
    f.window.editor()->accept();
    QTRY_VERIFY(!f.window.editor());
    QCOMPARE(f.store.rows().size(), std::size_t(2));
    QCOMPARE(f.changed.count(), 2);

    // A standard needs a name and a critical rule.
    f.press("NewStandard");
    editor = f.window.editor();
    editor->accept();
    QCOMPARE(editor->problemText(), QStringLiteral("Give the standard a name."));
    editor->findChild<QLineEdit *>("StandardName")->setText(QStringLiteral("Grey"));
    // With its one rule made informative, the standard would have nothing to decide a verdict by.
    // The name is given first, because a missing name is reported before this.
    ruleCell(editor, 0, 5)->findChild<QCheckBox *>()->setChecked(false);
    editor->accept();
    QCOMPARE(editor->problemText(), QStringLiteral("At least one rule must be critical: the "
                                                   "critical rules decide the verdict."));
    // Rejecting drops the half-made standard; the table still has its one row.
    editor->reject();
    QTRY_VERIFY(!f.window.editor());
    QCOMPARE(f.rows(), 1);
}

void StandardsTest::windowMakesFromCal()
{
    WindowFixture f;
    auto *fromCal = f.window.findChild<QPushButton *>("MakeFromCal");
    // Without settings read from a meter there is nothing to copy, so the button is off until
    // setMeterSettings has been called.
    QVERIFY(!fromCal->isEnabled());
    sim::MeterSettingsScript script = sim::LivelyModel::defaultSettings();
    // The assignment replaces all sign flags, so b* alone is negative. The editor must show the
    // target with its sign, "-28.300", not the bare magnitude of the frame.
    script.signFlags = sim::MeterSettingsScript::kBNegative;
    MeterSettings settings;
    decodeTargetFrame(sim::targetFrame(script), settings);
    decodeToleranceFrame(sim::toleranceFrame(script), settings);
    f.window.setMeterSettings(settings);
    QVERIFY(fromCal->isEnabled());

    f.press("MakeFromCal");
    StandardEditor *editor = f.window.editor();
    QVERIFY(editor);
    QCOMPARE(editor->findChild<QLineEdit *>("TargetB")->text(), QStringLiteral("-28.300"));
    QCOMPARE(editor->ruleCount(), 4);
    editor->accept();
    QTRY_VERIFY(!f.window.editor());
    QCOMPARE(f.cell(0, 0), QStringLiteral("Meter target No. 3"));
    // Stored as the meter gave it, to the thousandth.
    Standard expected = standardFromSettings(settings);
    const Standard stored = *f.window.selected();
    expected.id = stored.id;
    expected.createdAtMs = stored.createdAtMs;
    expected.createdBy = "anna";
    QCOMPARE(stored, expected);

    // "Make standard" from a reading: the editor, filled with it.
    const Reading reading = readingOf({{value::L, 61234}, {value::A, -5}, {value::B, 7000}});
    StandardEditor *fromReading = f.window.makeFromReading(reading, QStringLiteral("Sample 7"));
    // -5 thousandths must show as "-0.005": the sign belongs to the whole number, though the part
    // before the point is 0.
    QCOMPARE(fromReading->findChild<QLineEdit *>("TargetA")->text(), QStringLiteral("-0.005"));
    fromReading->accept();
    QTRY_VERIFY(!f.window.editor());
    QCOMPARE(f.rows(), 2);
    QCOMPARE(f.window.selected()->name, std::string("Sample 7"));
    QCOMPARE(f.window.selected()->L, Thousandths(61234));
}

void StandardsTest::windowImportsAndExports()
{
    QTemporaryDir folder;
    const QString cgats = folder.filePath("lab.txt");
    {
        std::ofstream out(cgats.toStdString(), std::ios::binary);
        out << libraryCgatsText(sampleLibrary(), "Tintrix 7.0", 1714554307000);
    }
    WindowFixture f;
    f.dialogs.importName = cgats;
    f.press("ImportStandards");
    // Four revisions come in and three lines appear, as the two of the brick red share one. The
    // message counts revisions, "4 of 4".
    QCOMPARE(f.rows(), 3); // the current revisions
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("4 of 4 standards added from lab.txt."));
    // One signal for the whole import and not one per standard, so a listener refreshes once.
    QCOMPARE(f.changed.count(), 1);
    // By name; the brick red at its second revision.
    QCOMPARE(f.cell(0, 0), QStringLiteral("Brick red"));
    QCOMPARE(f.cell(0, 1), QStringLiteral("2"));

    // Again: nothing new.
    f.press("ImportStandards");
    QCOMPARE(f.dialogs.messages[1].text,
             QStringLiteral("0 of 4 standards added from lab.txt. 4 were in the library already."));

    // Exported with every revision as CSV, read back whole.
    const QString csv = folder.filePath("lab.csv");
    // The choice holds the file name, whether it is CGATS, and whether every revision is written.
    // CSV with all of them is a full copy of the library, which the comparison below confirms
    // entry by entry.
    f.dialogs.exportChoice = LibraryExportChoice{csv, false, true};
    f.press("ExportStandards");
    QFile written(csv);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const LibraryRead read = readLibraryCsv(std::string_view(bytes.constData(), bytes.size()));
    QVERIFY2(read.ok, read.message().c_str());
    QCOMPARE(read.standards.size(), std::size_t(4));
    // Looked up one by one rather than by position, because the window's library has its own order
    // and not that of sampleLibrary. The equal count above rules out extra entries.
    for (const Standard &s : sampleLibrary())
        QVERIFY(std::find(read.standards.begin(), read.standards.end(), s) != read.standards.end());
    // Only the current revisions as CGATS.
    f.dialogs.exportChoice = LibraryExportChoice{cgats, true, false};
    // Writes over the lab.txt that was imported at the start. Three standards in it afterwards
    // show that the old text, which held four, was replaced and not added to.
    f.press("ExportStandards");
    QFile current(cgats);
    QVERIFY(current.open(QIODevice::ReadOnly));
    const QByteArray currentBytes = current.readAll();
    QCOMPARE(readLibraryCgats(std::string_view(currentBytes.constData(), currentBytes.size()))
                 .standards.size(),
             std::size_t(3));

    // A damaged file: nothing added, and the line that is wrong.
    const QString broken = folder.filePath("broken.csv");
    {
        std::ofstream out(broken.toStdString(), std::ios::binary);
        out << "name,L,a,b\nA,50,0,0\nB,50,x,0\n";
    }
    f.dialogs.importName = broken;
    f.press("ImportStandards");
    QCOMPARE(f.dialogs.messages.last().icon, QMessageBox::Warning);
    QCOMPARE(f.dialogs.messages.last().text,
             QStringLiteral("The file cannot be read as a library of standards (CSV)."));
    // Compared by its end, since the detail begins with the path of the temporary folder, which is
    // another one on each run. The file's name, the line and the reason have to be in it.
    QVERIFY2(f.dialogs.messages.last().detail.endsWith(
                 "broken.csv, Line 3: the a of \"B\", \"x\", is not a number within ±16777.215."),
             qPrintable(f.dialogs.messages.last().detail));
    // The row "A" of the broken file was sound but did not come in: a file with a fault changes
    // nothing.
    QCOMPARE(f.rows(), 3);
    // A file that cannot be opened.
    f.dialogs.importName = folder.filePath("gone.txt");
    f.press("ImportStandards");
    QCOMPARE(f.dialogs.messages.last().text, QStringLiteral("The file cannot be opened."));
}

void StandardsTest::windowFitsLongNamesAndManyRules()
{
    // The longest name a standard may have, and forty rules.
    Standard crowded = brickRed("DE00(1:1:1) max 1.000 warn 80 critical");
    // The two letters at the end take two bytes each in UTF-8, so this is two bytes too long, and
    // resize cuts off exactly the last letter. The name then has the full length allowed, in wide
    // letters, and does not end in half a character.
    crowded.name = std::string(kMaxNameBytes - 2, 'W') + "ÄÖ";
    crowded.name.resize(kMaxNameBytes);
    while (crowded.rules.size() < 40)
        crowded.rules.push_back(*parseRulesText("DE94(2,textiles) max 16777.215 warn 255 critical"
                                                "; DH* min -16777.215 max 16777.215 warn 255 "
                                                "informative; value(DHab) min -16777.215 max "
                                                "16777.215 warn 255 critical")
                                     ->begin());
    QVERIFY(!standardProblem(crowded));
    WindowFixture f;
    // Put into the store behind the window's back, which is why the window has to reload before
    // the standard can be selected.
    f.store.add(crowded);
    f.window.reload();
    f.window.select(crowded.id);
    // The layout gets its real sizes once the window is shown; places and widths measured earlier
    // would say nothing about what a user sees.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QStringList windowFaults = cutOff(f.window);
    QVERIFY2(windowFaults.isEmpty(), qPrintable(windowFaults.join("; ")));
    // The details of forty rules show whole (they scroll in their place).
    const auto *detail = f.window.findChild<QLabel *>("StandardDetail");
    // A label that wraps has no fixed height: heightForWidth says how much it needs at its present
    // width. cutOff skips labels that wrap or scroll, so this is checked apart.
    QVERIFY(detail->height() >= detail->heightForWidth(detail->width()));
    // Shrunk as far as it goes, the window is still whole.
    f.window.resize(f.window.minimumSizeHint());
    QCoreApplication::processEvents();
    const QStringList shrunkFaults = cutOff(f.window);
    QVERIFY2(shrunkFaults.isEmpty(), qPrintable(shrunkFaults.join("; ")));

    f.press("EditStandard");
    StandardEditor *editor = f.window.editor();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QCOMPARE(editor->ruleCount(), 40);
    // The editor is a window of its own and was left out of the checks above, so it gets its own
    // call, with forty rules in its table.
    const QStringList editorFaults = cutOff(*editor);
    QVERIFY2(editorFaults.isEmpty(), qPrintable(editorFaults.join("; ")));
    editor->reject();
}

// Builds the application object that widgets need and runs the slots. As the class with Q_OBJECT
// stands in a .cpp file, the code that moc makes for it has to be included below, after the class;
// without it the test does not link.
QTEST_MAIN(StandardsTest)
#include "tst_standards.moc"
