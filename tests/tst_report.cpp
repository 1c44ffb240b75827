// The QC report: its verdict of the whole set, its statistics, the texts of its
// table, the tolerance region and the spread of a long table over pages; and the
// PDF itself, read back with poppler-utils (pdftotext, pdftoppm, pdfinfo): what
// its text says, that its charts have ink, its page sizes, and that nothing on a
// page overlaps however long a name or large a value.
#include "reportfixture.h"
#include "reportinput.h"
#include "reportstatistics.h"
#include "reportwriter.h"
#include "sampletable.h"
#include "tablepages.h"
#include "toleranceregion.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace reportfixture;

// The tests before the PDF group call the report's building blocks directly. Most of the PDF tests
// take an input from namedReport() or report(), have writeReportPdf() write it into m_dir and
// compare what the tools read back with that input or with the returned ReportOutcome. A test that
// needs a tool skips itself where the tool is not installed.
class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void overallVerdict_data();
    void overallVerdict();
    void tablePages_data();
    void tablePages();
    void toleranceRegionShapes();
    void contourOfAFormulaThatNeverReachesItsLimit();
    void sampleTableTexts();
    void statisticsOfTheSamples();
    void reportIdsAndNumbers();

    void pdfSaysWhatTheReportIs_data();
    void pdfSaysWhatTheReportIs();
    void longReportHasEveryRowOnce_data();
    void longReportHasEveryRowOnce();
    void pageSizes_data();
    void pageSizes();
    void chartsHaveInk_data();
    void chartsHaveInk();
    void nothingOverlaps_data();
    void nothingOverlaps();
    void unwritableFileIsReported();

private:
    // Removed with its files when the test object goes. The tests use different file names, so
    // none of them reads a PDF another one left.
    QTemporaryDir m_dir;
};

namespace {

using Counts = std::array<int, 4>; // pass, warn, fail, not judged

// Sets nothing but the verdict. The array of verdicts has to keep the order of Counts: {5, 1, 0,
// 0} gives five passing samples and then one that warns.
std::vector<ReportSample> samplesWith(const Counts &counts)
{
    std::vector<ReportSample> samples;
    const Verdict verdicts[] = {Verdict::Pass, Verdict::Warn, Verdict::Fail, Verdict::NotJudged};
    for (std::size_t v = 0; v < 4; ++v)
        for (int i = 0; i < counts[v]; ++i) {
            samples.emplace_back();
            samples.back().verdict = verdicts[v];
        }
    return samples;
}

RowNumbers labValues(double L, double a, double b)
{
    RowNumbers n;
    for (const auto &[i, v] : {std::pair{value::L, L}, {value::A, a}, {value::B, b}}) {
        // Value ids count from 1 while the array and the bits count from 0, so id i goes to slot i
        // - 1 and sets bit i - 1. Only L*, a* and b* are marked present, which is why the table
        // later shows a dash for C*ab.
        n.values[std::size_t(i - 1)] = v;
        n.presentBits |= 1u << (i - 1);
    }
    return n;
}

// A sample the list could not judge: no differences, no verdict.
ReportSample unjudged(std::string name, double L, double a, double b)
{
    ReportSample s;
    s.name = std::move(name);
    s.taken = "09:00:00";
    s.values = labValues(L, a, b);
    return s;
}

// Gives an empty string when the program is not on the search path; the tests check for that to
// decide whether to skip.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// A program that does not start, runs longer than 60 seconds or exits with an error gives an empty
// result, not a message. Callers then see missing text or a page count of 0 and fail on that. The
// wait is tested first because an exit code means nothing until the process has finished.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The text of each page, as pdftotext -layout lays it out.
QStringList pageTexts(const QString &pdf)
{
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // one, which is dropped. A page without text would be dropped too, and the comparisons of page
    // counts would show it.
    return QString::fromUtf8(run(tool("pdftotext"), {"-layout", pdf, "-"}))
        .split('\f', Qt::SkipEmptyParts);
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    // From a line such as "Pages:   3" the field "Pages" gives "3". Requiring the colon keeps a
    // field from matching a longer one that starts with the same letters. A field that is not
    // there gives an empty string, which toInt() turns into 0.
    for (const QString &line : QString::fromUtf8(run(tool("pdfinfo"), {pdf})).split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

// Page n (from 1) at 50 dpi in greys.
QImage pageImage(const QString &pdf, int page, const QString &prefix)
{
    // With -singlefile the output is named exactly prefix + ".png", with no page number added, so
    // the name is known in advance. If nothing could be read from there, the image is null.
    run(tool("pdftoppm"), {"-r", "50", "-gray", "-png", "-singlefile", "-f", QString::number(page),
                           "-l", QString::number(page), pdf, prefix});
    return QImage(prefix + ".png");
}

// Pixels darker than mid-grey within a rectangle given in points.
int inkIn(const QImage &image, const QRectF &points)
{
    // A point is 1/72 inch and the image has 50 pixels to the inch, so a rectangle 144 points wide
    // covers 100 pixels.
    const qreal scale = 50.0 / 72;
    // toAlignedRect() rounds outwards to whole pixels. Clipping to the image keeps pixel() within
    // its range; a rectangle wholly outside leaves nothing to count.
    const QRect r = QRectF(points.topLeft() * scale, points.bottomRight() * scale)
                        .toAlignedRect()
                        .intersected(image.rect());
    int ink = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// One word as pdftotext reports it. The box is in points from the page's top left corner, the same
// scale the tests use for margins and overlaps.
struct Word {
    QRectF box;
    QString text;
};

// The words of page n, with their boxes in points (pdftotext -bbox).
std::vector<Word> pageWords(const QString &pdf, int page)
{
    const QString html =
        QString::fromUtf8(run(tool("pdftotext"), {"-bbox", "-f", QString::number(page), "-l",
                                                  QString::number(page), pdf, "-"}));
    // Four coordinates and the text, in the order the constructor below needs them: left and top,
    // then right and bottom. Static, so that the pattern is compiled once for all pages.
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        words.push_back(
            {QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                    QPointF(match.captured(3).toDouble(), match.captured(4).toDouble())),
             match.captured(5)});
    }
    return words;
}

} // namespace

// The worst verdict present decides: {5, 4, 1, 0} fails on a single sample. Unjudged samples
// matter only when there is nothing else, so {0, 0, 0, 3} is not judged while {2, 0, 0, 7} passes.
void ReportTest::overallVerdict_data()
{
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<Verdict>("expected");
    QTest::newRow("no samples") << Counts{0, 0, 0, 0} << Verdict::NotJudged;
    QTest::newRow("none judged") << Counts{0, 0, 0, 3} << Verdict::NotJudged;
    QTest::newRow("all pass") << Counts{5, 0, 0, 0} << Verdict::Pass;
    QTest::newRow("one warns") << Counts{5, 1, 0, 0} << Verdict::Warn;
    QTest::newRow("one fails") << Counts{5, 4, 1, 0} << Verdict::Fail;
    // Unjudged samples leave the verdict of the others.
    QTest::newRow("passes and unjudged") << Counts{2, 0, 0, 7} << Verdict::Pass;
    QTest::newRow("warns and unjudged") << Counts{0, 1, 0, 1} << Verdict::Warn;
    QTest::newRow("fails and unjudged") << Counts{0, 0, 1, 9} << Verdict::Fail;
}

void ReportTest::overallVerdict()
{
    QFETCH(Counts, counts);
    QFETCH(Verdict, expected);
    const VerdictCounts got = countVerdicts(samplesWith(counts));
    QCOMPARE(got.pass, counts[0]);
    QCOMPARE(got.notJudged, counts[3]);
    // The leading :: is needed because the test slot has the same name and would otherwise hide
    // the function under test.
    QCOMPARE(::overallVerdict(got), expected);
}

void ReportTest::tablePages_data()
{
    QTest::addColumn<std::vector<double>>("heights");
    QTest::addColumn<double>("firstRoom");
    QTest::addColumn<double>("pageRoom");
    QTest::addColumn<std::vector<std::size_t>>("counts"); // rows of each page
    // Even without rows there is one page, holding zero of them, so a caller always has a first
    // page to draw.
    QTest::newRow("no rows") << std::vector<double>{} << 50.0 << 100.0
                             << std::vector<std::size_t>{0};
    // Five rows of 10 fill the room of 50 exactly and still fit; the sixth in the next case moves
    // to a second page.
    QTest::newRow("all on the first page")
        << std::vector<double>(5, 10) << 50.0 << 100.0 << std::vector<std::size_t>{5};
    QTest::newRow("one row more") << std::vector<double>(6, 10) << 50.0 << 100.0
                                  << std::vector<std::size_t>{5, 1};
    QTest::newRow("full pages") << std::vector<double>(25, 10) << 50.0 << 100.0
                                << std::vector<std::size_t>{5, 10, 10};
    // A row of 10 does not fit into 8, so the first page stays without rows and all three go to
    // the second.
    QTest::newRow("first page too full")
        << std::vector<double>(3, 10) << 8.0 << 100.0 << std::vector<std::size_t>{0, 3};
    // Page one takes 10 + 30 = 40, as another 10 would make 50 and pass 45. Page two takes 10 + 30
    // = 40, as another 30 would make 70 and pass 60. The last row goes on a third page.
    QTest::newRow("rows of three lines") << std::vector<double>{10, 30, 10, 30, 30} << 45.0 << 60.0
                                         << std::vector<std::size_t>{2, 2, 1};
    // A row of 150 fits no page. It must still get one to itself, or the split would never move
    // past it.
    QTest::newRow("a row taller than a page")
        << std::vector<double>{10, 150, 10} << 50.0 << 100.0 << std::vector<std::size_t>{1, 1, 1};
}

void ReportTest::tablePages()
{
    QFETCH(std::vector<double>, heights);
    QFETCH(double, firstRoom);
    QFETCH(double, pageRoom);
    QFETCH(std::vector<std::size_t>, counts);
    const std::vector<TablePage> pages = ::tablePages(heights, firstRoom, pageRoom);
    std::vector<std::size_t> got;
    std::size_t next = 0;
    for (const TablePage &page : pages) {
        // Each page has to begin where the rows counted so far end, so a skipped or repeated row
        // fails here even if the counts happen to match.
        QCOMPARE(page.first, next); // every row once, in order
        next += page.count;
        got.push_back(page.count);
    }
    QCOMPARE(got, counts);
}

// Turns limits on differences into shapes in the a*, b* plane around the target at a* 20, b* -10.
// The expectations index the shapes by position, so the order in which they are returned is
// checked as well.
void ReportTest::toleranceRegionShapes()
{
    ReportStandard standard;
    standard.target = {50, 20, -10};
    const DifferenceFormula eab = [](const Lab &t, const Lab &x) { return deltaEab(t, x); };
    const DifferenceFormula e00 = [](const Lab &t, const Lab &x) { return deltaE2000(t, x); };
    // Each rule gives its quantity, lower and upper limit, warning level in percent of the limits,
    // whether it is critical, how it bounds the plane and, for a contour, the formula. 100 % means
    // there is no warning level apart from the limit itself. The ΔL* rule does not bound this
    // plane and must add no shape.
    standard.rules = {
        {"\u0394a*", -1.0, 2.0, 50, true, PlaneBound::DeltaA, {}},
        {"\u0394b*", std::nullopt, 1.5, 100, true, PlaneBound::DeltaB, {}},
        {"\u0394a* wide", -3.0, 3.0, 100, false, PlaneBound::DeltaA, {}},
        {"\u0394E*ab", std::nullopt, 2.0, 80, true, PlaneBound::Difference, eab},
        {"\u0394E00", std::nullopt, 1.0, 100, false, PlaneBound::Difference, e00},
        {"\u0394L*", -1.0, 1.0, 80, true, PlaneBound::None, {}},
    };
    // 72 is the number of points asked for on each contour, which is the outline size checked
    // below.
    const std::vector<RegionShape> shapes = toleranceRegion(standard, 72);

    // Boxes: the critical one at its limits (Δb* open below), its warning level
    // where a rule has one, and the informative one apart.
    std::vector<const RegionShape *> boxes;
    for (const RegionShape &s : shapes)
        if (s.isBox())
            boxes.push_back(&s);
    // The critical Δa* and Δb* rules share one box, so the three are that box, its warning level
    // and the informative Δa* one.
    QCOMPARE(boxes.size(), std::size_t(3));
    const RegionShape &box = *boxes[0];
    QVERIFY(box.critical && !box.warning);
    // The limits are offsets from the target: 20 - 1 = 19 and 20 + 2 = 22 along a*, and -10 + 1.5
    // = -8.5 along b*. Δb* has no lower limit, so that side stays unset.
    QCOMPARE(*box.aMin, 19.0);
    QCOMPARE(*box.aMax, 22.0);
    QVERIFY(!box.bMin);
    QCOMPARE(*box.bMax, -8.5);
    const RegionShape &warning = *boxes[1];
    QVERIFY(warning.critical && warning.warning);
    // At 50 % the offsets halve: 20 - 0.5 = 19.5 and 20 + 1 = 21.
    QCOMPARE(*warning.aMin, 19.5);
    QCOMPARE(*warning.aMax, 21.0);
    QVERIFY(!warning.bMin && !warning.bMax); // Δb* has no warning level
    QVERIFY(!boxes[2]->critical);
    // The informative rule allows 3 to each side, so its box starts at 20 - 3 = 17.
    QCOMPARE(*boxes[2]->aMin, 17.0);

    // Contours: the ΔE*ab circle and its warning level, and the ΔE00 limit; on
    // each, the formula at its level.
    std::vector<const RegionShape *> contours;
    for (const RegionShape &s : shapes)
        if (!s.isBox())
            contours.push_back(&s);
    QCOMPARE(contours.size(), std::size_t(3));
    // In the order the contours are expected: ΔE*ab at its limit, then at 80 % of it (0.8 * 2.0 =
    // 1.6), then ΔE00, which has no warning level at 100 %.
    const struct {
        const DifferenceFormula &formula;
        double level;
        bool critical, warning;
    } expected[] = {{eab, 2.0, true, false}, {eab, 1.6, true, true}, {e00, 1.0, false, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(contours[i]->critical, expected[i].critical);
        QCOMPARE(contours[i]->warning, expected[i].warning);
        QCOMPARE(contours[i]->outline.size(), std::size_t(72));
        for (const PlanePoint &p : contours[i]->outline) {
            // The points carry only a* and b*, so the target's own L* of 50 is put back. The
            // formula then has to give the contour's level at each point, to within a millionth.
            const double d = expected[i].formula(standard.target, {50, p.a, p.b});
            QVERIFY2(std::fabs(d - expected[i].level) < 1e-6,
                     qPrintable(QString::number(d, 'g', 12)));
        }
    }
}

void ReportTest::contourOfAFormulaThatNeverReachesItsLimit()
{
    // A difference that grows along a* only: along b* the limit is never reached
    // and the contour ends at the reach there.
    const DifferenceFormula alongA = [](const Lab &t, const Lab &x) {
        return std::fabs(x.a - t.a);
    };
    // Four points lie a quarter turn apart. At 0° the difference equals |a*| and reaches 1.0 at a*
    // = 1; at 90° it stays 0 however far one goes, so the search has to stop at kRegionReach
    // instead of running on.
    const std::vector<PlanePoint> contour = differenceContour(alongA, {50, 0, 0}, 1.0, 4);
    QCOMPARE(contour.size(), std::size_t(4));
    QVERIFY(std::fabs(contour[0].a - 1.0) < 1e-6);          // at 0°
    QVERIFY(std::fabs(contour[1].b - kRegionReach) < 1e-6); // at 90°
    // With a limit of 0 or no formula there is no outline to draw, and the result is empty.
    QVERIFY(differenceContour(alongA, {50, 0, 0}, 0.0, 4).empty());
    QVERIFY(differenceContour({}, {50, 0, 0}, 1.0, 4).empty());
}

void ReportTest::sampleTableTexts()
{
    ReportInput input = report(2);
    // A third sample without differences, whose a* of -0.0001 is chosen to round to zero from
    // below.
    input.samples.push_back(unjudged("S-0003", 40.5, -0.0001, 28));
    SampleTable table(input);
    QStringList headings;
    for (const auto &c : table.columns())
        headings << QString::fromStdString(c.heading);
    // Seven fixed columns come first, then one for each of the five rules, then the verdict and
    // the deciding rule: 14 in all. Rule r is therefore found in column 7 + r.
    QCOMPARE(headings, QStringList({"Sample", "Time", "L*", "a*", "b*", "C*ab", "hab",
                                    "\u0394E00 (1:1:1)", "\u0394L*", "\u0394a*", "\u0394b*",
                                    "\u0394E*ab", "Verdict", "Decided by"}));
    const ReportSample &first = input.samples[0];
    const std::vector<std::string> row = table.row(0);
    QCOMPARE(row[0], "S-0001");
    QCOMPARE(row[2], reportNumber(first.values[value::L]));
    QCOMPARE(row[8], reportNumber(*first.rules[1].value)); // ΔL*
    QCOMPARE(row[12], std::string(verdictWord(first.verdict)));
    // Relies on the fixture giving the first sample a deciding rule. A decidingRule of -1 stands
    // for none and could not be used as an index.
    QCOMPARE(row[13], input.standard.rules[std::size_t(first.decidingRule)].quantity);
    QCOMPARE(table.decidingColumn(0), 7 + first.decidingRule);

    // Without differences: its colour, and a dash for each value it lacks.
    const std::vector<std::string> bare = table.row(2);
    QCOMPARE(bare[3], "0.000"); // no "-0.000"
    QCOMPARE(bare[5], std::string(kNoValue));
    QCOMPARE(bare[7], std::string(kNoValue));
    QCOMPARE(bare[12], "Not judged");
    QCOMPARE(bare[13], "");
    // -1 tells the caller that there is no cell to mark as the deciding one.
    QCOMPARE(table.decidingColumn(2), -1);

    // The chart's quantity gets a column of its own where no rule has it; a rule
    // of a value's own range shows in that value's column.
    input.chartQuantity = "CMC (2:1)";
    // This becomes rule 5. It limits L* itself, a value that already has a column, so it must not
    // add another.
    input.standard.rules.push_back({"L*", 40.0, 44.0, 100, true, PlaneBound::None, {}});
    for (ReportSample &s : input.samples)
        s.deltaE.reset();
    input.samples[0].deltaE = 0.25;
    input.samples[0].decidingRule = 5;
    SampleTable wider(input);
    // The 14 columns of before and one for the chart's quantity. It stands at 12, right after the
    // rule columns 7 to 11 and before the verdict.
    QCOMPARE(wider.columns().size(), std::size_t(15));
    QCOMPARE(wider.columns()[12].heading, "CMC (2:1)");
    QCOMPARE(wider.row(0)[12], "0.250");
    QCOMPARE(wider.row(1)[12], std::string(kNoValue));
    // Rule 5 points to the L* column 2. Plain counting would give 7 + 5 = 12, which is now the
    // chart's quantity.
    QCOMPARE(wider.decidingColumn(0), 2);
}

// A quantity is counted over the samples that have it, so the lines of one report can have
// different counts. The added sample has L*, a* and b* but neither C*ab nor any rule value, which
// makes the difference visible.
void ReportTest::statisticsOfTheSamples()
{
    ReportInput input = report(3);
    input.samples.push_back(unjudged("S-0004", 50, 10, 10)); // no rule values, no ΔE
    const std::vector<StatisticsLine> lines = reportStatistics(input);
    QStringList quantities;
    for (const StatisticsLine &l : lines)
        quantities << QString::fromStdString(l.quantity);
    // The chart's quantity is the first rule's, listed once.
    QCOMPARE(quantities, QStringList({"L*", "a*", "b*", "C*ab", "\u0394E00 (1:1:1)", "\u0394L*",
                                      "\u0394a*", "\u0394b*", "\u0394E*ab"}));
    // All four samples have an L*, including the one without a verdict.
    QCOMPARE(lines[0].summary.count, 4);
    double sum = 0;
    for (const ReportSample &s : input.samples)
        sum += s.values[value::L];
    // Divided by 4, not 3: the unjudged sample's L* belongs in the mean.
    QCOMPARE(lines[0].summary.mean, sum / 4);
    QCOMPARE(lines[3].summary.count, 3); // the unjudged sample has no C*ab
    QCOMPARE(lines[4].summary.count, 3);
    QCOMPARE(lines[4].summary.max,
             std::max({*input.samples[0].rules[0].value, *input.samples[1].rules[0].value,
                       *input.samples[2].rules[0].value}));

    input.chartQuantity = "CMC (2:1)";
    for (ReportSample &s : input.samples)
        s.deltaE.reset();
    input.samples[1].deltaE = 0.5;
    const std::vector<StatisticsLine> withChart = reportStatistics(input);
    // A chart quantity that no rule has gets a line of its own at the end, counted over the
    // samples with a deltaE, here a single one.
    QCOMPARE(withChart.back().quantity, "CMC (2:1)");
    QCOMPARE(withChart.back().summary.count, 1);
    QCOMPARE(withChart.back().summary.mean, 0.5);
}

void ReportTest::reportIdsAndNumbers()
{
    const QDateTime when(QDate(2024, 5, 1), QTime(9, 5, 7));
    // The laboratory's name, the date, the time padded to two digits each (9:05:07 gives 090507)
    // and four hex digits. Only the form of those last four is checked, as their value is not
    // known in advance.
    const QRegularExpression id("^Lab-2-20240501-090507-[0-9a-f]{4}$");
    QVERIFY(id.match(QString::fromStdString(makeReportId("Lab 2", when))).hasMatch());
    // A run of characters unfit for the id becomes one hyphen and those at the ends are dropped,
    // so this gives the same start as "Lab 2".
    QVERIFY(id.match(QString::fromStdString(makeReportId(" Lab/ 2 ", when))).hasMatch());
    // Nothing usable is left of this name, and "QC" takes its place. Neither dots nor slashes may
    // get into the id.
    QVERIFY(QString::fromStdString(makeReportId("../..", when)).startsWith("QC-20240501-"));

    QCOMPARE(reportNumber(52.345), "52.345");
    QCOMPARE(reportNumber(-0.0), "0.000");
    // Whether the minus stays is decided after rounding: -0.0004 rounds to zero and loses it,
    // while -0.0006 in the next check rounds to -0.001 and keeps it.
    QCOMPARE(reportNumber(-0.0004), "0.000");
    QCOMPARE(reportNumber(-0.0006), "-0.001");
    QCOMPARE(reportNumber(-16777.215), "-16777.215");
}

// The reports the PDF tests make, by name.
static ReportInput namedReport(const QString &name)
{
    if (name == "few")
        return report(8);
    if (name == "letter")
        return report(8, Paper::Letter);
    if (name == "one sample")
        return report(1);
    if (name == "no samples")
        return report(0);
    // Starts from a report without samples and adds four that could not be judged, so there are
    // values to print and plot but no verdict.
    if (name == "no verdicts") {
        ReportInput input = report(0);
        for (int i = 1; i <= 4; ++i)
            input.samples.push_back(unjudged(numbered("N-%lld", i), 40 + i, 47, 29));
        return input;
    }
    if (name == "some not judged") {
        ReportInput input = report(1); // which passes
        input.samples.push_back(unjudged("N-1", 41, 47, 29));
        return input;
    }
    if (name == "long texts") {
        ReportInput input = report(4);
        // 80 characters without a space, and one with spaces.
        input.samples[0].name = "S-" + std::string(78, 'W');
        input.samples[1].name = std::string("Sample from the second reel of the coated board, "
                                            "measured at the edge near the splice");
        input.job = "A job of many words that goes on and on well beyond the width "
                    "of the heading line";
        input.standard.name = std::string(120, 'N');
        // One more rule with a heading far wider than its numbers. The loop below adds a result to
        // each sample, because a sample's results are matched to the standard's rules by position.
        input.standard.rules.push_back({"\u0394E94 (textiles, 2:1:1) with a very long name",
                                        std::nullopt,
                                        1.5,
                                        80,
                                        false,
                                        PlaneBound::None,
                                        {}});
        for (ReportSample &s : input.samples)
            s.rules.push_back({1.0, Verdict::Pass});
        return input;
    }
    if (name == "five integer digits") {
        ReportInput input = report(4);
        for (ReportSample &s : input.samples) {
            // Fills the five colour values and each rule's value with ten-character numbers.
            // nothingOverlaps() later counts five of each on a sample's line.
            for (int i : {value::L, value::A, value::B, value::Cab, value::Hab})
                s.values.values[std::size_t(i - 1)] = -12345.678;
            for (RuleResult &r : s.rules)
                r.value = -54321.987;
        }
        input.standard.target = {99999.999, -88888.888, 77777.777};
        return input;
    }
    return {};
}

void ReportTest::pdfSaysWhatTheReportIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("overall");
    QTest::newRow("few") << "few"
                         << "WARN";
    QTest::newRow("letter") << "letter"
                            << "WARN";
    QTest::newRow("one sample") << "one sample"
                                << "PASS";
    QTest::newRow("no samples") << "no samples"
                                << "NOT JUDGED";
    // Four samples, yet the same overall word as with none: without a judged sample there is
    // nothing to pass or fail.
    QTest::newRow("no verdicts") << "no verdicts"
                                 << "NOT JUDGED";
    QTest::newRow("some not judged") << "some not judged"
                                     << "PASS";
}

// Compares the printed text with the input it was made from. The patterns use " +" between columns
// because pdftotext fills the gaps with a varying number of spaces.
void ReportTest::pdfSaysWhatTheReportIs()
{
    QFETCH(QString, name);
    QFETCH(QString, overall);
    if (tool("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const ReportInput input = namedReport(name);
    const QString pdf = m_dir.filePath(name + ".pdf");
    const ReportOutcome outcome = writeReportPdf(input, pdf);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(outcome.pages, 1);

    const QStringList pages = pageTexts(pdf);
    QCOMPARE(pages.size(), 1);
    const QString text = pages[0];
    // A lambda that returns a value cannot use QVERIFY, which leaves by a plain return. So qFail()
    // records the failure with the whole page text, the comma operator gives false, and the caller
    // has to return by itself.
    const auto has = [&text](const QString &expected) {
        return text.contains(expected) ||
               (QTest::qFail(qPrintable(expected + " not in\n" + text), __FILE__, __LINE__), false);
    };
    for (const QString &expected :
         {QStringLiteral("Batch 24-117, coated board"), QStringLiteral("Signal red RAL 3001"),
          QStringLiteral("Revision 3, id STD-0042"), QStringLiteral("Lab 2"),
          QStringLiteral("M. Keller"), QStringLiteral("/dev/ttyUSB0"),
          QStringLiteral("2024-05-01 08:00:00 to 2024-05-01 10:30:00"),
          QStringLiteral("Lab-2-20240501-103100-00a1"), QStringLiteral("Tintrix 7.0"),
          QStringLiteral("Page 1 of 1")})
        if (!has(expected))
            return;
    // The rules with their limits and warning levels.
    QVERIFY(text.contains(QRegularExpression("\u0394E00 \\(1:1:1\\) +\u2013 +1\\.000 +80 % +yes")));
    // The plus belongs to the space before it: some spaces, then -1.200. Where a rule has no lower
    // limit, the check above expects a dash in that place.
    QVERIFY(text.contains(QRegularExpression("\u0394L\\* +-1\\.200 +1\\.200 +80 % +yes")));
    // The overall verdict, in the box and in the counts.
    QVERIFY(text.contains("OVERALL VERDICT"));
    // The match is case sensitive, so neither "Warn" in the table nor "warn" in the counts can
    // stand in for the "WARN" of the box.
    QVERIFY2(text.contains(QRegularExpression("\\b" + overall + "\\b")), qPrintable(text));
    const VerdictCounts counts = countVerdicts(input.samples);
    QVERIFY(text.contains(QStringLiteral("%1 pass, %2 warn, %3 fail")
                              .arg(counts.pass)
                              .arg(counts.warn)
                              .arg(counts.fail)));
    // The box says how many could not be judged, where any could not.
    QCOMPARE(text.contains(QStringLiteral("fail, %1 not judged").arg(counts.notJudged)),
             counts.notJudged > 0);

    // Each sample on a line of its own, with its verdict and the rule that decided.
    const QStringList lines = text.split('\n');
    for (const ReportSample &s : input.samples) {
        const QString name = QString::fromStdString(s.name);
        // The name has to start the line and be followed by a space, which also keeps N-1 from
        // matching a longer name. Finding exactly one such line rules out a sample printed twice.
        const QStringList found = lines.filter(QRegularExpression("^ *" + name + " "));
        QVERIFY2(found.size() == 1, qPrintable(name + " in\n" + text));
        QString ending = QString::fromUtf8(verdictWord(s.verdict));
        // The quantity is escaped since a name such as "ΔE00 (1:1:1)" has parentheses. Without a
        // deciding rule the line must end at the verdict.
        if (s.decidingRule >= 0)
            ending += " +" + QRegularExpression::escape(QString::fromStdString(
                                 input.standard.rules[std::size_t(s.decidingRule)].quantity));
        QVERIFY2(found[0].contains(QRegularExpression(" " + ending + " *$")), qPrintable(found[0]));
    }
    if (input.samples.empty())
        QVERIFY(text.contains("No samples in this report."));
}

void ReportTest::longReportHasEveryRowOnce_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("moreRules");
    QTest::addColumn<Paper>("paper");
    QTest::addColumn<bool>("rowsOnPageOne");
    // The last column tells whether the table starts on page 1. The checks on headings, on the
    // chart page and on "continued" depend on it.
    QTest::newRow("1,000 samples") << 1000 << 0 << Paper::A4 << true;
    // So many rules that the table begins on page 2 (of one quantity, so that
    // they share a column).
    QTest::newRow("many rules") << 60 << 26 << Paper::Letter << false;
}

void ReportTest::longReportHasEveryRowOnce()
{
    QFETCH(int, samples);
    QFETCH(int, moreRules);
    QFETCH(Paper, paper);
    QFETCH(bool, rowsOnPageOne);
    if (tool("pdftotext").isEmpty() || tool("pdfinfo").isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed");
    ReportInput input = report(samples, paper);
    for (int r = 1; r <= moreRules; ++r) {
        // The same quantity each time, so 26 rules lengthen the list of rules without widening the
        // table. Each sample gets an empty result for each of them, to keep results and rules in
        // step.
        input.standard.rules.push_back({"\u0394H*", -1.0, 1.0, 100, false, PlaneBound::None, {}});
        for (ReportSample &s : input.samples)
            s.rules.emplace_back();
    }
    const QString pdf = m_dir.filePath("long.pdf");
    const ReportOutcome outcome = writeReportPdf(input, pdf);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    const int pageCount = pdfInfo(pdf, "Pages").toInt();
    // The page count the writer returns is held against the one pdfinfo reads from the file.
    QCOMPARE(outcome.pages, pageCount);
    QVERIFY(pageCount > 1);
    // The charts, where the rules leave no room on page 1, begin page 2.
    QCOMPARE(outcome.chartsPage, rowsOnPageOne ? 1 : 2);

    const QStringList pages = pageTexts(pdf);
    QCOMPARE(pages.size(), pageCount);
    // The ".*" after hab passes over the first rule's column. The ΔH* group is optional because
    // only the case with many rules has that column.
    const QRegularExpression headings(
        "^ *Sample +Time +L\\* +a\\* +b\\* +C\\*ab +hab .*\u0394L\\* "
        "+\u0394a\\* +\u0394b\\* +\u0394E\\*ab +(\u0394H\\* +)?Verdict +Decided by *$",
        QRegularExpression::MultilineOption);
    // Captures the sample's name and its verdict word. The verdict has to be followed by a space
    // or the line's end, so it cannot be part of a longer word.
    const QRegularExpression sampleLine("^ *(S-\\d{4}) .* (Pass|Warn|Fail)(?: |$)",
                                        QRegularExpression::MultilineOption);
    // The number of the sample expected next, counted from 1. It is not reset between pages, so a
    // row that is lost, repeated or out of order at a page break shifts the rest and fails.
    int next = 1;
    for (int p = 0; p < pageCount; ++p) {
        const QString &page = pages[p];
        // The headings must be repeated on each page except a first page that has no room for the
        // table.
        const bool table = p > 0 || rowsOnPageOne;
        QVERIFY2(page.contains(headings) == table,
                 qPrintable(QString("headings on page %1").arg(p + 1)));
        QCOMPARE(page.count(QRegularExpression("Page \\d+ of \\d+")), 1);
        QVERIFY2(page.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pageCount)),
                 qPrintable(page.right(200)));
        // "Continued" starts on the page after the table's first: index 1 onwards when the table
        // begins on page 1, index 2 onwards when it begins on page 2.
        QCOMPARE(page.contains("Samples, continued"), p > (rowsOnPageOne ? 0 : 1));
        // The page's rows follow on from the last page's, each with its verdict.
        for (auto m = sampleLine.globalMatch(page); m.hasNext(); ++next) {
            const auto match = m.next();
            const ReportSample &s = input.samples[std::size_t(next - 1)];
            QCOMPARE(match.captured(1), QString::fromStdString(s.name));
            QCOMPARE(match.captured(2), QString::fromUtf8(verdictWord(s.verdict)));
        }
    }
    // After the last row next is one past it: 1001 for 1,000 samples.
    QCOMPARE(next - 1, samples);
    // And no name anywhere else.
    QCOMPARE(pages.join('\n').count(QRegularExpression("\\bS-\\d{4}\\b")), samples);
}

void ReportTest::pageSizes_data()
{
    QTest::addColumn<Paper>("paper");
    QTest::addColumn<QString>("size");
    // A4 is 210 by 297 mm, at 72 points to the inch about 595 by 842. Letter is 8.5 by 11 inches,
    // so 612 by 792.
    QTest::newRow("A4") << Paper::A4 << "595 x 842 pts (A4)";
    QTest::newRow("Letter") << Paper::Letter << "612 x 792 pts (letter)";
}

void ReportTest::pageSizes()
{
    QFETCH(Paper, paper);
    QFETCH(QString, size);
    if (tool("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    const QString pdf = m_dir.filePath("size.pdf");
    // Several pages, each of the size.
    QVERIFY(writeReportPdf(report(120, paper), pdf).error.isEmpty());
    const int pages = pdfInfo(pdf, "Pages").toInt();
    // With a single page the count below could not show that later pages have the size too.
    QVERIFY(pages > 1);
    // Given a page range, pdfinfo prints a numbered size line for each page in it, and these are
    // counted against the number of pages.
    const QString sizes =
        QString::fromUtf8(run(tool("pdfinfo"), {"-f", "1", "-l", QString::number(pages), pdf}));
    QCOMPARE(
        sizes.count(QRegularExpression("Page +\\d+ size: +" + QRegularExpression::escape(size))),
        pages);
    // A rotation of 0 means that the size above is the one a reader sees, not a page turned on its
    // side.
    QCOMPARE(pdfInfo(pdf, "Page rot"), "0");
}

void ReportTest::chartsHaveInk_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("few") << "few";
    QTest::newRow("letter") << "letter";
    // Plots without a sample are tested too, as they still have to show the region or a note
    // instead of an empty frame.
    QTest::newRow("no samples") << "no samples";
    QTest::newRow("no verdicts") << "no verdicts";
}

void ReportTest::chartsHaveInk()
{
    QFETCH(QString, name);
    if (tool("pdftoppm").isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    const QString pdf = m_dir.filePath(name + "-ink.pdf");
    const ReportOutcome outcome = writeReportPdf(namedReport(name), pdf);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    // The page is taken from the outcome, because the writer decides where the charts go. The plot
    // rectangles it returns are in points on that same page.
    const QImage page = pageImage(pdf, outcome.chartsPage, m_dir.filePath(name + "-ink"));
    QVERIFY(!page.isNull());

    // Inside each plot, away from its frame: the region, the target, the points,
    // the limit lines, or the note that there is nothing to show.
    for (const QRectF &plot : {outcome.planePlot, outcome.runPlot}) {
        QVERIFY(plot.width() > 150 && plot.height() > 150);
        // Taking 4 points off each side, nearly 3 pixels at 50 dpi, leaves the frame out.
        // Otherwise the frame alone could pass the check for more than 40 dark pixels.
        QVERIFY2(inkIn(page, plot.adjusted(4, 4, -4, -4)) > 40,
                 qPrintable(QString::number(inkIn(page, plot.adjusted(4, 4, -4, -4)))));
    }
    // The charts lie side by side, on the page.
    QVERIFY(outcome.planePlot.right() < outcome.runPlot.left());
    // Pixels times 72 / 50 gives points again, so the image itself supplies the page's size.
    QVERIFY(QRectF(0, 0, page.width() * 72.0 / 50, page.height() * 72.0 / 50)
                .contains(outcome.runPlot));
    // Below the few rows of the table, down to the footer, the page is blank.
    const QRectF below(40, outcome.tableBottom + 4, page.width() * 72.0 / 50 - 80,
                       page.height() * 72.0 / 50 - 60 - outcome.tableBottom);
    // The strip runs from 4 points below the table to 56 points above the page's lower edge. It
    // needs some height, as an empty one would hold no ink whatever the page looks like.
    QVERIFY(below.height() > 20);
    QCOMPARE(inkIn(page, below), 0);
}

void ReportTest::nothingOverlaps_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("long texts") << "long texts";
    QTest::newRow("five integer digits") << "five integer digits";
    QTest::newRow("few") << "few";
}

void ReportTest::nothingOverlaps()
{
    QFETCH(QString, name);
    if (tool("pdftotext").isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const ReportInput input = namedReport(name);
    const QString pdf = m_dir.filePath(name + "-words.pdf");
    const ReportOutcome outcome = writeReportPdf(input, pdf);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    const std::vector<Word> words = pageWords(pdf, 1);
    // Guards the loops below, which would pass without checking anything if no words had been
    // read.
    QVERIFY(words.size() > 100);
    // Compares each pair of words once, j starting after i. Each word must also lie between 39 and
    // 596 - 39 = 557 points across the page.
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every word on the page, inside its margins.
        QVERIFY2(words[i].box.left() >= 39 && words[i].box.right() <= 596 - 39,
                 qPrintable(words[i].text));
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            // Boxes that lie apart intersect in an empty rectangle. Neighbours may touch, so a
            // shared area counts as an overlap only if it is at least half a point both wide and
            // high.
            const QRectF overlap = words[i].box.intersected(words[j].box);
            QVERIFY2(overlap.width() < 0.5 || overlap.height() < 0.5,
                     qPrintable(words[i].text + " overlaps " + words[j].text));
        }
    }
    // A long name is wrapped within its column: its pieces, and the time beside.
    const QStringList text = pageTexts(pdf);
    if (name == "long texts") {
        // Lets ^ and $ match at each line of the page, not just at its two ends.
        const QRegularExpression::PatternOption lines = QRegularExpression::MultilineOption;
        // The first piece of the unbroken 80-character name shares its line with the sample's
        // time.
        QVERIFY(text[0].contains(QRegularExpression("^ *S-\\S* +08:00:00 ", lines)));
        // A later piece stands alone on its line and ends in an ellipsis: a name too long for its
        // cell is cut there, visibly.
        QVERIFY(text[0].contains(QRegularExpression("^ *W{8,}\u2026 *$", lines)));
        // A name with spaces breaks at a space, not inside a word.
        QVERIFY(text[0].contains(QRegularExpression("^ *Sample from the +08:00:09 ", lines)));
    }
    if (name == "five integer digits") {
        // Whole, on each sample's line.
        for (const QString &line : text[0].split('\n').filter(QRegularExpression("^ *S-\\d{4} "))) {
            // Five colour values and five rule values, each found unbroken. A number that was cut
            // or wrapped would lower the count.
            QCOMPARE(line.count("-12345.678"), 5);
            QCOMPARE(line.count("-54321.987"), 5);
        }
        QVERIFY(text[0].contains("L* 99999.999"));
    }
}

void ReportTest::unwritableFileIsReported()
{
    // The folder does not exist, so the file cannot be created. The failure has to come back as a
    // text in the outcome, with no file left behind.
    const QString pdf = m_dir.filePath("no such folder/report.pdf");
    const ReportOutcome outcome = writeReportPdf(report(3), pdf);
    QVERIFY(!outcome.error.isEmpty());
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
