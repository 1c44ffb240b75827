// Readings as numbers: the colour-difference formulas against published
// known-answer data, the numbers behind a list's rows, statistics, judgement
// against the meter's tolerances, and CSV export (read back by Python's csv
// module where python3 is installed).
#include "cgatstext.h"
#include "colour.h"
#include "csvexport.h"
#include "jsonline.h"
#include "meterbytes.h"
#include "metertolerances.h"
#include "rownumbers.h"
#include "settingsexchange.h"
#include "statistics.h"
#include "xlsxworkbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

// Checks the path from a meter's measurement block to numbers, statistics, judgements and exported
// text. Most slots come in pairs: the _data slot fills a table and Qt runs its partner once for
// each row. Blocks are built with sim::MeasurementBlockBuilder and decoded by
// decodeMeasurementBlock, so the tests start from bytes and not from hand-filled readings.
// ListFixture supplies the four-row list that the row, statistics and CSV tests share, built anew
// in each test so that no state carries over. Expected figures are worked out apart from the code
// under test, or follow from short sums.
class ReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void deltaE2000KnownAnswers_data();
    void deltaE2000KnownAnswers();
    void deltaECmcKnownAnswers_data();
    void deltaECmcKnownAnswers();
    void deltaE94KnownAnswers_data();
    void deltaE94KnownAnswers();
    void chromaAndHueDifferences_data();
    void chromaAndHueDifferences();
    void deltaEabAndTheReadingsPair();
    void plainDecimals_data();
    void plainDecimals();
    void rowNumbersFromReadingsAndCells();
    void statisticsWithAbsentValues();
    void hueStatistics_data();
    void hueStatistics();
    void figureTexts_data();
    void figureTexts();
    void judgement_data();
    void judgement();
    void csvCells_data();
    void csvCells();
    void csvFormulaTextsStayTexts_data();
    void csvFormulaTextsStayTexts();
    void csvQuotingAndWholeText();
    void csvReadBackByPython_data();
    void csvReadBackByPython();
    void workbookSheetNames_data();
    void workbookSheetNames();
    void workbookTimesOfDay_data();
    void workbookTimesOfDay();
    void jsonTexts_data();
    void jsonTexts();
    void jsonReadingKeepsTheMetersThousandths();
    void cgatsMeasurements();
};

namespace {

// The six inputs of a colour pair, in the order the rows must stream them: first colour, then
// second. Each caller adds its expected columns after these, so a row has the six coordinates
// first and its results last.
void addLabColumns()
{
    QTest::addColumn<double>("L1");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("b1");
    QTest::addColumn<double>("L2");
    QTest::addColumn<double>("a2");
    QTest::addColumn<double>("b2");
}

// The tolerance is absolute and its limit counts as near. A NaN on either side makes the
// comparison false, so a formula that breaks down fails the test instead of slipping through.
bool near(double got, double expected, double tolerance)
{
    return std::fabs(got - expected) <= tolerance;
}

// A reading from signed thousandths by value number; the others 0.
Reading readingOf(std::initializer_list<std::pair<int, int>> values, bool diffValid,
                  bool rgbUnavailable = false)
{
    // The builder takes size and sign apart, so -2375 goes in as 2375 with the negative flag. An
    // int has no negative zero: {value::Y, 0} comes out as plain zero, and a test that wants
    // "-0.000" must set the sign in another way.
    sim::MeasurementBlockBuilder block;
    for (const auto &[i, thousandths] : values)
        block.value(i, std::abs(thousandths), thousandths < 0);
    block.diffValid(diffValid).rgbUnavailable(rgbUnavailable);
    return decodeMeasurementBlock(block.bytes());
}

// A small live list: two rows from the meter, two as text (as a file gives them).
struct ListFixture {
    // The two members are joined by row number only. Table row 0 is the header, so the data rows
    // are 1 to 4, and rows 3 and 4 have no entry in readings, which makes rowNumbers work from
    // their cell texts.
    ReadingTable table{ListKind::List};
    RowReadings readings;

    void add(std::string_view firstField, Reading reading)
    {
        // The row goes into the table first, because the reading is filed under rowCount() - 1,
        // the row just appended. The other way round it would be filed under the row before.
        table.appendRowText(gridRowText(firstField, reading));
        readings.add(table.rowCount() - 1, reading);
    }

    ListFixture()
    {
        // Row 1: the widest value, a negative zero, differences valid.
        Reading first = readingOf({{value::X, 8388607}, {value::Y, 0}, {value::L, 52345},
                                   {value::A, 40125}, {value::B, 29000}, {value::DL, 345},
                                   {value::Da, -2375}, {value::Db, 700}, {value::DEab, 2500}},
                                  true);
        // Value numbers count from 1 and bits from 0, so value i has bit i - 1. This sets the sign
        // that readingOf cannot give a zero. The row's differences agree with each other:
        // sqrt(0.345² + 2.375² + 0.7²) = sqrt(6.24965), which is 2.500 to three decimals.
        first.negativeBits |= 1u << (value::Y - 1);
        first.takenAt = ReadingTime{2024, 3, 7, 9, 5, 7};
        add("09:05:07", first);
        // Row 2: no differences, no RGB values.
        Reading second =
            readingOf({{value::L, 50000}, {value::A, 41000}, {value::B, 28000}}, false, true);
        // X, Y and Z are not set here, yet they decode as present zeros. Only the RGB values and
        // the differences are absent, through the two flags, and the statistics below count on
        // that distinction.
        second.takenAt = ReadingTime{2024, 3, 7, 9, 5, 10};
        add("09:05:10", second);
        // Row 3: text cells; "a" is no number, "b" is empty.
        std::string third = "09:10:00";
        for (int i = 1; i <= 27; ++i) {
            // The tab comes before the cell, so the text of value i lands in column i behind the
            // time in column 0. Values without a branch leave an empty cell but keep their tab;
            // without it the later cells would shift left.
            third += '\t';
            if (i == value::L)
                third += "51.5";
            else if (i == value::A)
                third += "n/a";
            else if (i == value::DL)
                third += "0.1";
            else if (i == value::Da)
                third += "-0.2";
            else if (i == value::Db)
                third += "0.3";
            else if (i == value::DEab)
                third += "0.4";
        }
        // Appended to the table directly and not through add(), so no reading stands behind this
        // row.
        table.appendRowText(third);
        // Row 4: every cell blank.
        table.appendRowText("");
    }
};

} // namespace

void ReadingsTest::deltaE2000KnownAnswers_data()
{
    // The 34 pairs of Table 1 in G. Sharma, W. Wu, E. N. Dalal, "The CIEDE2000
    // color-difference formula: implementation notes, supplementary test data, and
    // mathematical observations", Color Research and Application 30 (1), 21-30
    // (2005). Pairs 7 to 16 test the hue edge cases (mean hue and hue difference
    // across 0 and 180 degrees, zero chroma).
    addLabColumns();
    QTest::addColumn<double>("de00");
    // Columns 0 to 5 are the two colours and column 6 is the result. Pairs 9 to 12 differ only in
    // b of the second colour, 0.0009 to 0.0012. Above 0.0010 the hue difference passes 180 degrees
    // and the result jumps from 7.1792 to 7.2195, so a comparison that goes the wrong way shows at
    // once.
    const double pairs[34][7] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    // Counted up before use, so the row names start at 1 and match the pair numbers of the table.
    int n = 0;
    for (const auto &p : pairs)
        QTest::addRow("pair %d", ++n) << p[0] << p[1] << p[2] << p[3] << p[4] << p[5] << p[6];

    // Hues exactly 180 degrees apart, where the mean hue is half their sum and the
    // hue difference is +180 from a hue below 180, -180 from one above: pairs 10
    // and 14 above, and these, computed with those branches chosen from the exact
    // decimal values. Rounded angles put all four a hair past 180 (4.8032,
    // 58.9033, 49.5376, 70.1113 instead). The last lies on one line through the
    // neutral axis only as decimals, not as binary fractions.
    const double opposite[4][7] = {
        {50.0, 1.0, 2.0, 50.0, -1.0, -2.0, 4.7527},
        {50.0, -30.0, 29.0, 50.0, 30.0, -29.0, 42.8566},
        {29.779, -24.993, -24.764, 31.836, 24.993, 24.764, 41.6849},
        {51.571, 20.71, 15.774, 81.838, -62.13, -47.322, 54.4048},
    };
    // The count starts again under another prefix, so the names stay distinct. In the last row the
    // second colour is -3 times the first: 20.71 · 3 = 62.13 and 15.774 · 3 = 47.322, equalities
    // that binary fractions do not keep exactly.
    n = 0;
    for (const auto &p : opposite)
        QTest::addRow("opposite hues %d", ++n)
            << p[0] << p[1] << p[2] << p[3] << p[4] << p[5] << p[6];
}

void ReadingsTest::deltaE2000KnownAnswers()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, de00);
    const Lab first{L1, a1, b1}, second{L2, a2, b2};
    // To the table's four decimals, and the same either way round.
    const double got = deltaE2000(first, second);
    // 0.00005 is half a unit of the fourth decimal, so a result passes when it rounds to the
    // printed figure. The message shows six decimals to tell a rounding miss from a wrong branch.
    QVERIFY2(near(got, de00, 0.00005), qPrintable(QString::number(got, 'f', 6)));
    // Compared with got and not with the table's rounded figure, so the tolerance can be far
    // tighter. A hue branch that depends on which colour comes first would show here even where
    // both results still round to the expected value.
    QVERIFY(near(deltaE2000(second, first), got, 1e-12));
}

void ReadingsTest::deltaECmcKnownAnswers_data()
{
    // Reference L*a*b* first, then the sample, with CMC(1:1) and CMC(2:1) as
    // B. J. Lindbloom's colour difference calculator gives them
    // (brucelindbloom.com, "Color Difference Calculator", CMC l:c). They cover an
    // achromatic reference, hues on either side of the 164 to 345 degree split of
    // the T term, and a reference darker than L* = 16.
    addLabColumns();
    QTest::addColumn<double>("cmc11");
    QTest::addColumn<double>("cmc21");
    QTest::newRow("same colour") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    // Without chroma only the lightness term is left. Its weight for L* = 100 is 0.040975 · 100 /
    // (1 + 0.01765 · 100) = 1.48192, and 100 / 1.48192 = 67.4802. CMC(2:1) doubles that weight, so
    // its figure is exactly half.
    QTest::newRow("white against black")
        << 100.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 67.480171 << 33.740085;
    QTest::newRow("green reference, hue 135")
        << 100.0 << -50.0 << 50.0 << 20.0 << 10.0 << -20.0 << 66.320207 << 47.038863;
    QTest::newRow("dark blue reference, hue 271")
        << 10.3454 << 3.2151 << -189.1230 << 51.7781 << -22.5151 << 1.0001 << 98.577755
        << 69.187455;
    // Not quite half this time (42.57 against 21.77): the reference has some chroma, and the l
    // factor does not divide the chroma part.
    QTest::newRow("greyish against black")
        << 41.41 << 2.64 << 4.15 << 0.0 << 0.0 << 0.0 << 42.570316 << 21.769476;
}

void ReadingsTest::deltaECmcKnownAnswers()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, cmc11);
    QFETCH(double, cmc21);
    const Lab reference{L1, a1, b1}, sample{L2, a2, b2};
    // The order matters: the reference comes first because its lightness, chroma and hue set the
    // weights. The last two arguments are l and c, so this is CMC(1:1) and the next call CMC(2:1).
    const double got11 = deltaECmc(reference, sample, 1, 1);
    const double got21 = deltaECmc(reference, sample, 2, 1);
    QVERIFY2(near(got11, cmc11, 0.00005), qPrintable(QString::number(got11, 'f', 6)));
    QVERIFY2(near(got21, cmc21, 0.00005), qPrintable(QString::number(got21, 'f', 6)));
}

void ReadingsTest::deltaE94KnownAnswers_data()
{
    // Reference first, then the sample, with ΔE94 for graphic arts (kL 1, K1 0.045,
    // K2 0.015) and for textiles (kL 2, K1 0.048, K2 0.014), worked out apart from
    // this code from the CIE 116 formula; the first pair's 1.3950 is the figure
    // commonly published for the first of Sharma's CIEDE2000 test pairs.
    addLabColumns();
    QTest::addColumn<double>("graphicArts");
    QTest::addColumn<double>("textiles");
    QTest::newRow("same colour") << 50.0 << 10.0 << 10.0 << 50.0 << 10.0 << 10.0 << 0.0 << 0.0;
    // Both colours have L* = 50, so kL plays no part and the two figures differ through K1 and K2
    // alone. The reference's chroma is 79.82: graphic arts divides the chroma difference 2.9285 by
    // 1 + 0.045 · 79.82 = 4.592 and the hue difference 2.7263 by 1 + 0.015 · 79.82 = 2.197, and
    // sqrt(0.638² + 1.241²) = 1.395.
    QTest::newRow("Sharma pair 1")
        << 50.0 << 2.6772 << -79.7751 << 50.0 << 0.0 << -82.7485 << 1.395039 << 1.423046;
    QTest::newRow("green reference, hue 135")
        << 100.0 << -50.0 << 50.0 << 20.0 << 10.0 << -20.0 << 89.358114 << 57.247221;
    QTest::newRow("dark blue reference") << 10.3454 << 3.2151 << -189.1230 << 51.7781 << -22.5151
                                         << 1.0001 << 51.361909 << 37.179939;
    // With a reference chroma of 0 both weights are 1, and L* does not differ, so either set of
    // constants gives sqrt(1² + 2²) = 2.236068.
    QTest::newRow("achromatic reference: plain ΔE*ab")
        << 50.0 << 0.0 << 0.0 << 50.0 << -1.0 << 2.0 << 2.236068 << 2.236068;
    QTest::newRow("small difference, green")
        << 60.2574 << -34.0099 << 36.2677 << 60.4626 << -34.1751 << 39.4387 << 1.390995 << 1.389733;
}

void ReadingsTest::deltaE94KnownAnswers()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, graphicArts);
    QFETCH(double, textiles);
    const Lab reference{L1, a1, b1}, sample{L2, a2, b2};
    // Called without weights, deltaE94 has to use the graphic arts ones. The textile call names
    // both its parts, kL = 2 and the K1 and K2 constants; passing one without the other would mix
    // two variants.
    const double got = deltaE94(reference, sample);
    const double gotTextiles = deltaE94(reference, sample, 2, kCie94Textiles);
    QVERIFY2(near(got, graphicArts, 0.000005), qPrintable(QString::number(got, 'f', 6)));
    QVERIFY2(near(gotTextiles, textiles, 0.000005),
             qPrintable(QString::number(gotTextiles, 'f', 6)));
}

void ReadingsTest::chromaAndHueDifferences_data()
{
    addLabColumns();
    QTest::addColumn<double>("dC");
    QTest::addColumn<double>("dH");
    // A quarter turn each way: 2·10·sin 45°, signed by the direction of the turn.
    QTest::newRow("quarter turn, counter-clockwise")
        << 50.0 << 10.0 << 0.0 << 50.0 << 0.0 << 10.0 << 0.0 << 14.142136;
    QTest::newRow("quarter turn, clockwise")
        << 50.0 << 10.0 << 0.0 << 50.0 << 0.0 << -10.0 << 0.0 << -14.142136;
    // Exactly opposite: 2·sqrt(C1·C2) whole, however the angles would round.
    QTest::newRow("exactly opposite, 1 2")
        << 50.0 << 1.0 << 2.0 << 50.0 << -1.0 << -2.0 << 0.0 << 4.472136;
    // The reference's hue is about 316 degrees and the sample's about 136, so a plain subtraction
    // gives -180. The expected ΔH* is positive all the same, as in the row above where the
    // subtraction gives +180: at exactly half a turn the sign is plus, whichever hue is the
    // larger. The size is 2 · sqrt(30² + 29²) = 83.450584.
    QTest::newRow("exactly opposite, 30 -29")
        << 50.0 << 30.0 << -29.0 << 50.0 << -30.0 << 29.0 << 0.0 << 83.450584;
    // Just short of half a turn. The extra 0.001 in b leaves a counter-clockwise turn slightly
    // under 180 degrees, so the sign is still plus, and it adds 0.000695 of chroma.
    QTest::newRow("nearly opposite, counter-clockwise")
        << 60.0 << 30.0 << -29.0 << 60.0 << -30.0 << 29.001 << 0.000695 << 83.451279;
    QTest::newRow("across 0 degrees")
        << 50.0 << 2.6772 << -79.7751 << 50.0 << 0.0 << -82.7485 << 2.928490 << -2.726253;
    // The chroma difference is sample minus reference, 0 - 5 = -5. A grey sample has no hue, and
    // its zero chroma makes 2 · sqrt(C1 · C2) zero, so ΔH* is 0 whatever angle might be worked out
    // for it.
    QTest::newRow("achromatic sample") << 50.0 << 3.0 << 4.0 << 40.0 << 0.0 << 0.0 << -5.0 << 0.0;
}

void ReadingsTest::chromaAndHueDifferences()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, dC);
    QFETCH(double, dH);
    const Lab reference{L1, a1, b1}, sample{L2, a2, b2};
    // The reference goes first in both calls. Swapping the colours would turn the sign of ΔC*, and
    // only these signed comparisons would notice, since the sum of squares further down loses the
    // sign.
    const double gotC = deltaCab(reference, sample), gotH = deltaHab(reference, sample);
    QVERIFY2(near(gotC, dC, 0.0000005), qPrintable(QString::number(gotC, 'f', 7)));
    QVERIFY2(near(gotH, dH, 0.0000005), qPrintable(QString::number(gotH, 'f', 7)));
    // Together with ΔL* they make up ΔE*ab.
    const double dL = L2 - L1;
    // For the first row this is 0² + 0² + 14.142136² = 200, the same as 10² + 10² from the a* and
    // b* differences. A hue difference taken as an angle instead of a length would break the sum.
    QVERIFY(
        near(std::sqrt(dL * dL + gotC * gotC + gotH * gotH), deltaEab(reference, sample), 1e-9));
}

void ReadingsTest::deltaEabAndTheReadingsPair()
{
    QCOMPARE(deltaEab({50, 0, 0}, {50, 3, -4}), 5.0);
    QCOMPARE(deltaEab({0, 0, 0}, {100, 0, 0}), 100.0);

    // The reference is the sample minus the meter's differences (sample - target).
    const ColourPair pair = colourPairOf({52.5, 40.0, 30.0}, {0.5, -2.5, 1.7});
    // Worked through: 52.5 - 0.5 = 52.0, 40.0 - (-2.5) = 42.5 and 30.0 - 1.7 = 28.3. Adding the
    // differences instead would give a* = 37.5.
    QCOMPARE(pair.sample.L, 52.5);
    QCOMPARE(pair.reference.L, 52.0);
    QCOMPARE(pair.reference.a, 42.5);
    QCOMPARE(pair.reference.b, 28.3);
    // CMC weights by the reference: swapping the two changes the answer.
    const ComputedDifferences d = computedDifferences(pair);
    QCOMPARE(d.de2000, deltaE2000(pair.reference, pair.sample));
    QCOMPARE(d.cmc21, deltaECmc(pair.reference, pair.sample, 2, 1));
    QVERIFY(!near(d.cmc21, deltaECmc(pair.sample, pair.reference, 2, 1), 1e-6));
    // No difference, no colour difference.
    const ComputedDifferences none = computedDifferences(colourPairOf({60, 10, 10}, {0, 0, 0}));
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 it accepts nothing but zero.
    // Identical colours must therefore cancel completely, without a rounding remainder.
    QCOMPARE(none.de2000, 0.0);
    QCOMPARE(none.cmc21, 0.0);
}

void ReadingsTest::plainDecimals_data()
{
    // The accepted form is an optional minus and digits with at most one decimal point, where at
    // least one digit must stand on either side of the point. Signs of plus, exponents, blanks and
    // commas make the whole text no number; nothing is trimmed or read in part.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::newRow("a grid text") << "95.67" << true << 95.67;
    // The two zeros compare equal, so this row says that the text is accepted and not whether the
    // sign is kept.
    QTest::newRow("negative zero") << "-0.000" << true << 0.0;
    QTest::newRow("integer") << "8388" << true << 8388.0;
    QTest::newRow("no integer digit") << ".5" << true << 0.5;
    QTest::newRow("point at the end") << "12." << true << 12.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("minus alone") << "-" << false << 0.0;
    QTest::newRow("point alone") << "." << false << 0.0;
    QTest::newRow("time") << "09:05:07" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("plus sign") << "+1.5" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("blank around") << " 1.5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
}

void ReadingsTest::plainDecimals()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    const auto got = parsePlainDecimal(text.toStdString());
    // A mismatch here ends the slot, so *got below is read only when there is a value. In the rows
    // that are no number the 0.0 is a filler and is not compared.
    QCOMPARE(got.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*got, number);
}

void ReadingsTest::figureTexts_data()
{
    QTest::addColumn<double>("figure");
    QTest::addColumn<bool>("angle");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounded") << 1.23456 << false << "1.2346";
    QTest::newRow("zero") << 0.0 << false << "0.0000";
    QTest::newRow("negative zero") << -0.0 << false << "0.0000";
    // The sign follows the rounded figure and not the value: -0.00004 rounds to zero and loses its
    // minus, while -0.00006 in the next row rounds to -0.0001 and keeps it.
    QTest::newRow("small negative") << -0.00004 << false << "0.0000";
    QTest::newRow("negative") << -0.00006 << false << "-0.0001";
    QTest::newRow("widest") << -8388.607 << false << "-8388.6070";
    // An angle shows in 0 to 360, also where it rounds up to 360.
    QTest::newRow("angle rounding to 360") << 359.99996 << true << "0.0000";
    QTest::newRow("angle below 0") << -0.5 << true << "359.5000";
    QTest::newRow("angle past 360") << 360.25 << true << "0.2500";
}

void ReadingsTest::figureTexts()
{
    QFETCH(double, figure);
    QFETCH(bool, angle);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(angle ? angleFigureText(figure) : figureText(figure)), text);
}

void ReadingsTest::rowNumbersFromReadingsAndCells()
{
    const ListFixture f;
    // A row from the meter has its exact values, not the grid's cut text.
    QCOMPARE(std::string(f.table.cell(1, value::L)), std::string("52.34"));
    const RowNumbers first = rowNumbers(f.table, f.readings, 1);
    QCOMPARE(first[value::L], 52.345);
    QCOMPARE(first[value::X], 8388.607);
    // Zero and absent are different things: the negative zero is present and equals 0. ΔBs was not
    // set either, but with the differences valid it is present too.
    QVERIFY(first.present(value::Y) && first[value::Y] == 0.0);
    QVERIFY(first.present(value::DBs));
    // Absent values are absent, whatever the block's bytes.
    const RowNumbers second = rowNumbers(f.table, f.readings, 2);
    QVERIFY(!second.present(value::Rs) && !second.present(value::DL));
    // The row has its own L*a*b* but no differences, so no target can be worked back from it and
    // there is no pair.
    QVERIFY(!colourPairOfRow(f.table, f.readings, 2));
    // Cells are numbers only where they are plain decimals.
    const RowNumbers third = rowNumbers(f.table, f.readings, 3);
    // Compares the whole mask, so a number too many fails as much as one too few. Neither "n/a"
    // nor the blank cells may set a bit.
    QCOMPARE(third.presentBits, (1u << (value::L - 1)) | (1u << (value::DL - 1)) |
                                    (1u << (value::Da - 1)) | (1u << (value::Db - 1)) |
                                    (1u << (value::DEab - 1)));
    QCOMPARE(third[value::Da], -0.2);
    QVERIFY(!colourPairOfRow(f.table, f.readings, 3)); // "a" is no number
    QCOMPARE(rowNumbers(f.table, f.readings, 4).presentBits, 0u);

    // The colour pair: the sample's L*a*b* and the target behind the differences.
    const auto pair = colourPairOfRow(f.table, f.readings, 1);
    QVERIFY(pair);
    QCOMPARE(pair->sample.L, 52.345);
    // 52.345 - 0.345 need not give exactly 52 in binary, hence a small tolerance here where the
    // sample's own value is compared directly.
    QVERIFY(near(pair->reference.L, 52.0, 1e-12));
    QVERIFY(near(pair->reference.a, 42.5, 1e-12));
    QVERIFY(near(pair->reference.b, 28.3, 1e-12));
    // A text row with all six cells gives its pair as well.
    ReadingTable file(ListKind::FileList);
    // "x" is column 0 and the four tabs after it lead to column 4, L*, so a* and b* are columns 5
    // and 6. Eleven more tabs lead from 6 to 17, the first of the three differences. The row ends
    // at column 19: ΔE*ab is missing, and the pair has to form without it.
    file.appendRowText("x\t\t\t\t60\t10\t-10" + std::string(11, '\t') + "1\t-1\t0.5");
    const auto filePair = colourPairOfRow(file, RowReadings(), 1);
    QVERIFY(filePair);
    // The reference from the cells: 60 - 1 = 59, 10 - (-1) = 11 and -10 - 0.5 = -10.5. The empty
    // RowReadings passed above leaves the texts as the only source.
    QCOMPARE(filePair->reference.L, 59.0);
    QCOMPARE(filePair->reference.a, 11.0);
    QCOMPARE(filePair->reference.b, -10.5);
}

void ReadingsTest::statisticsWithAbsentValues()
{
    const ListFixture f;
    Tolerances tolerances;
    tolerances.lPlus = tolerances.lMinus = 1.5;
    tolerances.aPlus = tolerances.aMinus = tolerances.bPlus = tolerances.bMinus = 1.0;
    tolerances.eab = 2.0;
    tolerances.warningPercent = 80;
    ListStatistics stats(tolerances);
    // Starts at 1 because row 0 is the header, and runs to the last row, so four rows go in.
    for (int row = 1; row < f.table.rowCount(); ++row)
        stats.addRow(f.table, f.readings, row);

    // The blank row counts as a row although it adds to no column; the counts per column below are
    // separate from this one.
    QCOMPARE(stats.rows(), 4LL);
    // L* in rows 1 to 3: 52.345 (exact, not the shown 52.34), 50 and 51.5.
    const ColumnSummary &l = stats.column(value::L);
    QCOMPARE(l.count, 3LL);
    QVERIFY(near(l.mean, (52.345 + 50.0 + 51.5) / 3, 1e-12));
    QCOMPARE(l.min, 50.0);
    QCOMPARE(l.max, 52.345);
    QVERIFY(near(l.range(), 2.345, 1e-12));
    const double m = l.mean;
    // Divides by 2 for three values: the expected figure is the sample standard deviation, with n
    // - 1 and not n.
    const double sd =
        std::sqrt((std::pow(52.345 - m, 2) + std::pow(50.0 - m, 2) + std::pow(51.5 - m, 2)) / 2);
    QVERIFY(near(*l.standardDeviation(), sd, 1e-12));
    // a*: row 3's "n/a" does not count; b*: row 3 is blank.
    QCOMPARE(stats.column(value::A).count, 2LL);
    QCOMPARE(stats.column(value::B).count, 2LL);
    // ΔL*: rows 1 and 3 only.
    QCOMPARE(stats.column(value::DL).count, 2LL);
    QVERIFY(near(stats.column(value::DL).mean, (0.345 + 0.1) / 2, 1e-12));
    // X at its largest; Y's negative zero counts as 0.
    QCOMPARE(stats.column(value::X).max, 8388.607);
    // Rows 1 and 2 count. Row 2 did not set Y, but its block carries a zero for it, and a zero
    // from the meter is a value.
    QCOMPARE(stats.column(value::Y).count, 2LL);
    // The computed columns: only row 1 has a valid colour pair.
    const ColumnSummary &de00 = stats.column(numericcolumn::kDe2000);
    QCOMPARE(de00.count, 1LL);
    QCOMPARE(de00.mean, computedDifferences(*colourPairOfRow(f.table, f.readings, 1)).de2000);
    // A single value has a range of 0 but no standard deviation, since n - 1 would be 0. It has to
    // come back absent, not as 0, which would claim a spread that was measured.
    QCOMPARE(de00.range(), 0.0);
    QVERIFY(!de00.standardDeviation());
    QCOMPARE(stats.column(numericcolumn::kCmc21).count, 1LL);
    // Row 1 fails (Δa* -2.375 against 1), row 3 passes, rows 2 and 4 have no differences.
    const auto counts = stats.judgements();
    QVERIFY(counts);
    // The pass is row 3: 0.1, -0.2, 0.3 and 0.4 lie under the warning levels 1.2, 0.8, 0.8 and
    // 1.6, which are 80 % of the limits. It is judged although its a* is "n/a", as a judgement
    // needs only the four differences and not the colour pair.
    QCOMPARE(counts->pass, 1LL);
    QCOMPARE(counts->warn, 0LL);
    QCOMPARE(counts->fail, 1LL);
    // The four counts add up to the rows: 1 + 0 + 1 + 2 = 4. A row without differences is counted
    // as not judged and not as a pass.
    QCOMPARE(counts->notJudged, 2LL);
    // Without tolerances there is no judgement at all.
    QVERIFY(!ListStatistics().judgements());

    // Many equal wide values: no spread, whatever their size.
    ColumnSummary wide;
    for (int i = 0; i < 1000; ++i)
        wide.add(8388.607);
    QCOMPARE(wide.mean, 8388.607);
    // Only an exact zero passes here. Working the spread out as the difference of two large sums
    // can leave a small remainder, which would show as a spread or, when negative, have no square
    // root.
    QCOMPARE(*wide.standardDeviation(), 0.0);
}

void ReadingsTest::hueStatistics_data()
{
    // Expected figures from a separate computation: R the length of the mean of
    // the angles' unit vectors, the mean its direction, the SD sqrt(-2 ln R), and
    // the smallest arc from the largest gap between the sorted angles. NaN: no
    // figure (no mean direction, below two angles, over half the circle).
    QTest::addColumn<QList<double>>("hues");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("sd");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("range");
    const double none = qQNaN();
    // The plain mean would be 180, on the opposite side of the circle. Here R = cos 0.5° and
    // sqrt(-2 ln R) is about 0.0087267 rad, or 0.500003 degrees. The arc starts at 359.5 and ends
    // at 0.5, so from is larger than to.
    QTest::newRow("across 0") << QList<double>{359.5, 0.5} << 0.0 << 0.5000031731523567 << 359.5
                              << 0.5 << 1.0;
    // Sorted, the gaps are 10 to 20 = 10, 20 to 350 = 330 and 350 to 10 = 20. The arc is what the
    // largest gap leaves, 360 - 330 = 30, and runs from the angle after that gap, 350, to the one
    // before it, 20.
    QTest::newRow("350, 10, 20") << QList<double>{350, 10, 20} << 6.70495327058324
                                 << 12.509403755030794 << 350.0 << 20.0 << 30.0;
    QTest::newRow("all equal") << QList<double>{123.456, 123.456, 123.456} << 123.456 << 0.0
                               << 123.456 << 123.456 << 0.0;
    // The two unit vectors cancel, so there is no direction and R is 0, whose logarithm has no
    // finite value. Rounding leaves a tiny vector rather than none, and it must not be taken for a
    // mean.
    QTest::newRow("two opposite") << QList<double>{10, 190} << none << none << none << none << none;
    QTest::newRow("three 120 apart")
        << QList<double>{0, 120, 240} << none << none << none << none << none;
    // One angle has a mean and an arc of length 0, but no deviation, in line with the plain
    // columns.
    QTest::newRow("one") << QList<double>{42} << 42.0 << none << 42.0 << 42.0 << 0.0;
    // Exactly half the circle already has no arc: the largest gap is 180, so the arc would be 180
    // too. The mean still exists, since the vectors for 0 and 180 cancel and leave the one for 90
    // with R = 1/3, and sqrt(2 ln 3) is 1.4823 rad, or 84.93 degrees.
    QTest::newRow("half the circle")
        << QList<double>{0, 90, 180} << 90.0 << 84.92975211833135 << none << none << none;
    QTest::newRow("over half the circle")
        << QList<double>{0, 100, 200} << 100.0 << 100.0707942364075 << none << none << none;
    // Angles are first brought into 0 to 360: 720.5 becomes 0.5 and -0.5 becomes 359.5, so the
    // figures equal those of the first row. The plain columns get these numbers unchanged.
    QTest::newRow("beyond 0 to 360, from a file")
        << QList<double>{720.5, -0.5} << 0.0 << 0.5000031731523567 << 359.5 << 0.5 << 1.0;
    QTest::newRow("10, 20, 30") << QList<double>{10, 20, 30} << 20.0 << 8.17536831253456 << 10.0
                                << 30.0 << 20.0;
}

void ReadingsTest::hueStatistics()
{
    QFETCH(QList<double>, hues);
    QFETCH(double, mean);
    QFETCH(double, sd);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, range);
    // Rows with the hue, and the same numbers as L*; summed in the order given
    // and in the reverse order.
    ListStatistics stats, reversed;
    const auto row = [](double x) {
        RowNumbers numbers;
        // Column numbers count from 1, the array from 0. Writing the same number to hab and L*
        // lets one set of rows show both treatments, round the circle and plain.
        numbers.values[value::Hab - 1] = numbers.values[value::L - 1] = x;
        numbers.presentBits = (1u << (value::Hab - 1)) | (1u << (value::L - 1));
        return numbers;
    };
    for (qsizetype i = 0; i < hues.size(); ++i) {
        stats.add(row(hues[i]));
        // Takes the hues from the last to the first. Sums of floating-point vectors depend on
        // their order, and the figures, above all whether a mean exists, must not.
        reversed.add(row(hues[hues.size() - 1 - i]));
    }
    // Angles compare round the circle: 359.99999999999994 is 0.
    const auto same = [](std::optional<double> got, double expected, bool angle) {
        // NaN in the table stands for "no figure", so the result must be absent; a NaN inside the
        // optional would fail.
        if (std::isnan(expected))
            return !got.has_value();
        if (!got)
            return false;
        // std::remainder brings the difference into -180 to 180, so values on both sides of 0 come
        // out close. Deviations and ranges are lengths and not directions, and there a miss of 360
        // has to stay a miss.
        const double d = angle ? std::remainder(*got - expected, 360.0) : *got - expected;
        return std::fabs(d) <= 1e-9;
    };
    for (const ListStatistics *s : {&stats, &reversed}) {
        const ColumnFigures f = s->figures(value::Hab);
        QVERIFY(f.angle);
        QCOMPARE(f.count, (long long)hues.size());
        QVERIFY2(same(f.mean, mean, true),
                 qPrintable(QString::number(f.mean.value_or(-1), 'g', 17)));
        QVERIFY2(same(f.sd, sd, false), qPrintable(QString::number(f.sd.value_or(-1), 'g', 17)));
        // For an angle column min and max hold the start and end of the arc and not the smallest
        // and largest number: for 359.5 and 0.5, min is 359.5 and max is 0.5.
        QVERIFY(same(f.min, from, true));
        QVERIFY(same(f.max, to, true));
        QVERIFY2(same(f.range, range, false),
                 qPrintable(QString::number(f.range.value_or(-1), 'g', 17)));
        // The circular comparison above accepts 360 for 0, so the range is checked apart: 0 is
        // included and 360 is not.
        if (f.mean)
            QVERIFY(*f.mean >= 0 && *f.mean < 360);
    }
    // The same numbers in another column keep their plain figures.
    const ColumnFigures l = stats.figures(value::L);
    QVERIFY(!l.angle);
    double sum = 0;
    for (double x : hues)
        sum += x;
    QVERIFY(near(*l.mean, sum / double(hues.size()), 1e-9));
    QCOMPARE(*l.min, *std::min_element(hues.begin(), hues.end()));
}

void ReadingsTest::judgement_data()
{
    // Tolerances as the 'F' frame gives them: L*+ 1.5, L*- 1, a* 1 and 1,
    // b* 0.8 and 1.2, Eab 2, warning at 80 %.
    QTest::addColumn<double>("dL");
    QTest::addColumn<double>("da");
    QTest::addColumn<double>("db");
    QTest::addColumn<double>("dE");
    QTest::addColumn<int>("judgement");
    const int pass = int(Judgement::Pass), warn = int(Judgement::Warn), fail = int(Judgement::Fail);
    // The warning levels that decide the rows below are 80 % of the limits: 1.2 for L*+, 0.8 for
    // L*-, a*+ and a*-, 0.64 for b*+, 0.96 for b*- and 1.6 for Eab. A difference equal to a level
    // or a limit is still within it; only a larger one moves to the next judgement.
    QTest::newRow("no difference") << 0.0 << 0.0 << 0.0 << 0.0 << pass;
    QTest::newRow("L+ within warning level") << 1.2 << 0.0 << 0.0 << 1.2 << pass;
    QTest::newRow("L+ past warning level") << 1.201 << 0.0 << 0.0 << 1.201 << warn;
    QTest::newRow("L+ at its limit") << 1.5 << 0.0 << 0.0 << 1.5 << warn;
    QTest::newRow("L+ past its limit") << 1.501 << 0.0 << 0.0 << 1.501 << fail;
    // The size 1.2 would pass against the upper limit, as two rows of the same size show. The sign
    // selects the lower limit, 1, and makes it a fail.
    QTest::newRow("L- uses the lower limit") << -1.2 << 0.0 << 0.0 << 1.2 << fail;
    QTest::newRow("b- allows more than b+") << 0.0 << 0.0 << -1.1 << 1.1 << warn;
    QTest::newRow("b+ past its limit") << 0.0 << 0.0 << 0.9 << 0.9 << fail;
    // Each component is 0.5 and under the tightest level, 0.64, so only ΔE*ab decides: 1.7 is over
    // 1.6 here, and 2.1 is over 2 in the next row.
    QTest::newRow("DEab alone past warning") << 0.5 << 0.5 << 0.5 << 1.7 << warn;
    QTest::newRow("DEab alone past its limit") << 0.5 << 0.5 << 0.5 << 2.1 << fail;
    // ΔL* alone gives a warning, 1.2 < 1.3 <= 1.5, and so does ΔE*ab, but Δa* is past its limit of
    // 1. The worst component decides, not the first or the last one looked at.
    QTest::newRow("fail outranks warn") << 1.3 << -1.5 << 0.0 << 1.9 << fail;
}

void ReadingsTest::judgement()
{
    QFETCH(double, dL);
    QFETCH(double, da);
    QFETCH(double, db);
    QFETCH(double, dE);
    QFETCH(int, judgement);
    // The tolerances come from a decoded 'F' reply.
    Bytes frame(24, 0);
    frame[0] = 0x02;
    frame[23] = 0x03;
    // Limits in thousandths, in the order L*+, L*-, a*+, a*-, b*+, b*-, Eab. The unequal pairs for
    // L* and b* make a swap of plus and minus visible.
    const std::uint32_t limits[7] = {1500, 1000, 1000, 1000, 800, 1200, 2000};
    for (int i = 0; i < 7; ++i) {
        // High byte first: 1500 is 0x0005DC and goes in as 00 05 DC. Limit i starts at byte 1 +
        // 3i, so the last one fills 19 to 21, just before the percentage.
        frame[std::size_t(1 + 3 * i)] = std::uint8_t(limits[i] >> 16);
        frame[std::size_t(2 + 3 * i)] = std::uint8_t(limits[i] >> 8);
        frame[std::size_t(3 + 3 * i)] = std::uint8_t(limits[i]);
    }
    frame[22] = 80;
    MeterSettings settings;
    decodeToleranceFrame(frame, settings);
    const Tolerances tolerances = tolerancesOf(settings);

    RowNumbers numbers;
    const std::pair<int, double> differences[] = {
        {value::DL, dL}, {value::Da, da}, {value::Db, db}, {value::DEab, dE}};
    for (const auto &[i, d] : differences) {
        numbers.values[std::size_t(i - 1)] = d;
        // The value and its bit belong together; a value without its bit counts as absent, which
        // the last check of this slot makes use of.
        numbers.presentBits |= 1u << (i - 1);
    }
    QCOMPARE(int(*judge(numbers, tolerances)), judgement);
    // Clears only the bit and leaves the number in place. The judgement has to be missing
    // altogether and not fall back on the three remaining differences, so it goes by the bits.
    numbers.presentBits &= ~(1u << (value::DEab - 1));
    QVERIFY(!judge(numbers, tolerances));
}

void ReadingsTest::csvCells_data()
{
    QTest::addColumn<char>("point");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    for (const char point : {'.', ','}) {
        // Turns an expected number into the form with the chosen decimal sign. It is left off the
        // times, headers and texts, which must come out alike for both signs.
        const auto p = [point](QString text) { return text.replace('.', QChar(point)); };
        const char *name = point == '.' ? "point" : "comma";
        QTest::addRow("%s: header", name) << point << 0 << 0 << "Time";
        QTest::addRow("%s: computed header", name) << point << 0 << 29 << "DEcmc(2:1)";
        // A row with a reading exports the full date and time from takenAt, though its grid cell
        // shows only 09:05:07. The text row further down has no date to add and keeps its time as
        // it stands.
        QTest::addRow("%s: live time", name) << point << 1 << 0 << "2024-03-07T09:05:07";
        QTest::addRow("%s: widest value", name) << point << 1 << 1 << p("8388.607");
        // The export keeps the meter's minus on a zero, unlike figureText, which drops it from
        // computed figures.
        QTest::addRow("%s: negative zero", name) << point << 1 << 2 << p("-0.000");
        QTest::addRow("%s: exact, not cut", name) << point << 1 << 4 << p("52.345");
        QTest::addRow("%s: negative", name) << point << 1 << 18 << p("-2.375");
        QTest::addRow("%s: absent RGB", name) << point << 2 << 11 << "";
        QTest::addRow("%s: absent difference", name) << point << 2 << 17 << "";
        QTest::addRow("%s: no colour difference", name) << point << 2 << 28 << "";
        QTest::addRow("%s: text row time", name) << point << 3 << 0 << "09:10:00";
        // Cells that are plain decimals take the chosen decimal sign too, so a column does not mix
        // points and commas between meter rows and file rows. "n/a" in the next row is no number
        // and stays as it is.
        QTest::addRow("%s: text row decimal", name) << point << 3 << 4 << p("51.5");
        QTest::addRow("%s: text row text", name) << point << 3 << 5 << "n/a";
        QTest::addRow("%s: blank row", name) << point << 4 << 4 << "";
    }
}

void ReadingsTest::csvCells()
{
    QFETCH(char, point);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    const ListFixture f;
    QCOMPARE(QString::fromStdString(ExportCells(f.table, f.readings, point).cell(row, column)),
             text);
}

void ReadingsTest::csvFormulaTextsStayTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cell"); // in a file's row
    QTest::addColumn<QString>("text"); // exported
    // A spreadsheet may take a cell that begins with =, +, -, @ or a CR as a formula. An
    // apostrophe in front keeps it a text.
    QTest::newRow("formula") << 1 << "=1+2" << "'=1+2";
    QTest::newRow("plus") << 2 << "+A1" << "'+A1";
    QTest::newRow("minus") << 3 << "-2+3" << "'-2+3";
    QTest::newRow("at") << 4 << "@SUM(A1)" << "'@SUM(A1)";
    QTest::newRow("CR first") << 5 << "\r=1" << "'\r=1";
    QTest::newRow("first field") << 0 << "=HYPERLINK(\"x\")" << "'=HYPERLINK(\"x\")";
    // A minus sign alone does not decide: "-2.5" is a plain decimal and stays a number, while
    // "-2+3" above begins alike but is none and gets the apostrophe. Without this exception
    // negative differences from a file would turn into texts.
    QTest::newRow("negative number") << 6 << "-2.5" << "-2.5";
    QTest::newRow("negative first field") << 0 << "-5" << "-5";
    QTest::newRow("formula sign later") << 7 << "a=1" << "a=1";
}

void ReadingsTest::csvFormulaTextsStayTexts()
{
    QFETCH(int, column);
    QFETCH(QString, cell);
    QFETCH(QString, text);
    ListFixture f;
    // Column 0 and the 27 values, filled with a harmless number so that only the cell under test
    // can change the outcome.
    QStringList cells(28, QStringLiteral("1"));
    cells[column] = cell;
    f.table.appendRowText(cells.join('\t').toStdString());
    const ExportCells export_(f.table, f.readings);
    // The row was appended last, so rowCount() - 1 is its number, the header being row 0.
    QCOMPARE(QString::fromStdString(export_.cell(f.table.rowCount() - 1, column)), text);
}

void ReadingsTest::csvQuotingAndWholeText()
{
    std::string field;
    // appendCsvField adds the field alone and no separator, so the results stand directly one
    // after another in the expected text. A field is quoted for the separator in use, a quote or a
    // line break: "a,b" needs it with a comma, "a;b" does not.
    appendCsvField(field, "plain", ',');
    appendCsvField(field, "a,b", ',');
    appendCsvField(field, "a;b", ',');
    appendCsvField(field, "say \"hi\"", ';');
    appendCsvField(field, "two\r\nlines", '\t');
    appendCsvField(field, "a\tb", '\t');
    QCOMPARE(QString::fromStdString(field),
             QString("plain\"a,b\"a;b\"say \"\"hi\"\"\"\"two\r\nlines\"\"a\tb\""));

    // The computed columns have four decimals; the file starts with the UTF-8 mark
    // and every line, the last one included, ends with CR LF.
    const ListFixture f;
    const ComputedDifferences d = computedDifferences(*colourPairOfRow(f.table, f.readings, 1));
    const QByteArray bytes = QByteArray::fromStdString(
        csvText(ExportCells(f.table, f.readings, ','), kCsvSemicolonComma));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    // Drops the three bytes of the mark, which would otherwise stick to "Time". Splitting at CR LF
    // leaves an empty last item after the final line end, which makes six items out of five lines.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    QCOMPARE(lines.size(), 6); // header, four rows, and nothing after the last CR LF
    QCOMPARE(lines[0], QStringLiteral("Time;X;Y;Z;L;a;b;Cab;hab;x;y;Rs;Gs;Bs;DX;DY;DZ;DL;Da;Db;"
                                      "DCab;DEab;DHab;Dx;Dy;DRs;DGs;DBs;DE00;DEcmc(2:1)"));
    const QStringList first = lines[1].split(';');
    QCOMPARE(first.size(), 30);
    // The figure is rounded first and its point replaced after, so a four-decimal number with a
    // comma is expected. In this format the semicolon separates the fields, so the comma needs no
    // quotes.
    QCOMPARE(first[28], QString::number(d.de2000, 'f', 4).replace('.', ','));
    QCOMPARE(first[29], QString::number(d.cmc21, 'f', 4).replace('.', ','));
    // A blank row keeps all 30 fields, and 30 empty fields have 29 separators between them.
    QCOMPARE(lines[4], QString(29, ';'));
}

void ReadingsTest::csvReadBackByPython_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<char>("point");
    QTest::newRow("comma, decimal point") << ',' << '.';
    QTest::newRow("semicolon, decimal comma") << ';' << ',';
}

void ReadingsTest::csvReadBackByPython()
{
    QFETCH(char, separator);
    QFETCH(char, point);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The check depends on an outside program, so its absence skips the row and does not fail it.
    if (python.isEmpty())
        QSKIP("python3 is not installed: the CSV reader check needs its csv module");

    // The fixture, and a row of awkward file cells: separators, quotes, a line
    // break inside a quoted item, a character beyond ASCII.
    ListFixture f;
    // The literal is split before "C" because C is a hex digit and would be read as part of \xB0.
    // The byte B0 alone is not UTF-8; the export has to turn it into the degree sign, which is
    // checked at the end. "1,5" is no plain decimal, so it must survive as a text with either
    // decimal sign.
    f.table.appendRowText("\"x\",y\t1,5\tsay \"hi\"\tup\r\ndown\t;\t\xB0" "C");
    const ExportCells cells(f.table, f.readings, point);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("export.csv"));
    {
        // The file object lives in its own block, so it is flushed and closed before Python opens
        // the name.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(csvText(cells, CsvFormat{separator, point})));
    }

    QProcess process;
    // newline='' hands the line ends to the csv module unchanged, so the CR LF inside a quoted
    // cell survives, and utf-8-sig removes the mark at the start. The rows come back as JSON,
    // which carries quotes and line breaks without a second round of CSV rules.
    process.start(python, {"-c",
                           "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                           "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
                           name, QString(QChar(separator))});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // Both counts include the header, so the row numbers on the two sides match without an offset.
    QCOMPARE(rows.size(), cells.rowCount());
    for (int row = 0; row < cells.rowCount(); ++row) {
        const QJsonArray read = rows[row].toArray();
        QCOMPARE(read.size(), kExportColumns);
        for (int column = 0; column < kExportColumns; ++column)
            QCOMPARE(read[column].toString(), QString::fromStdString(cells.cell(row, column)));
    }
    // What the reader got back is what the cells hold.
    const QJsonArray awkward = rows[5].toArray();
    QCOMPARE(awkward[0].toString(), QStringLiteral("\"x\",y"));
    QCOMPARE(awkward[1].toString(), QStringLiteral("1,5"));
    QCOMPARE(awkward[2].toString(), QStringLiteral("say \"hi\""));
    QCOMPARE(awkward[3].toString(), QStringLiteral("up\r\ndown"));
    QCOMPARE(awkward[4].toString(), QStringLiteral(";"));
    QCOMPARE(awkward[5].toString(), QStringLiteral("\u00B0C"));
    QCOMPARE(rows[1].toArray()[4].toString(), QString("52.345").replace('.', QChar(point)));
}

void ReadingsTest::workbookSheetNames_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("as it is") << "Data List 2024-05-01" << "Data List 2024-05-01";
    QTest::newRow("characters a sheet name may not hold")
        << "a:b\\c/d?e*f[g]" << "a_b_c_d_e_f_g_";
    // Apostrophes at the ends are removed, not replaced. The next row shows what that can lead to:
    // nothing is left, and since a sheet must have a name, "Sheet" takes its place.
    QTest::newRow("apostrophes at the ends") << "''run 3''" << "run 3";
    QTest::newRow("nothing left") << "''" << "Sheet";
    // The letter takes two bytes in UTF-8, so the name has 80 bytes. Cutting at 31 bytes would
    // leave 15 letters and half of another.
    QTest::newRow("31 characters, not bytes")
        << QString(40, QChar(0xE9)) << QString(31, QChar(0xE9));
    // The reserved name is recognised whatever its case, and the underscore is enough to make it a
    // different one.
    QTest::newRow("Excel's own name") << "history" << "history_";
}

void ReadingsTest::workbookSheetNames()
{
    QFETCH(QString, list);
    QFETCH(QString, sheet);
    QCOMPARE(QString::fromStdString(sheetNameFor(list.toStdString())), sheet);
}

void ReadingsTest::workbookTimesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds"); // -1: not a time of day
    // 9 · 3600 + 5 · 60 + 7 = 32707 seconds, a day fraction of about 0.37855. The 7.0 makes the
    // sum a double, which the table's column type requires.
    QTest::newRow("hh:mm:ss") << "09:05:07" << 9 * 3600 + 5 * 60 + 7.0;
    QTest::newRow("h:mm:ss") << "9:05:07" << 9 * 3600 + 5 * 60 + 7.0;
    QTest::newRow("last second") << "23:59:59" << 86399.0;
    QTest::newRow("hour 24") << "24:00:00" << -1.0;
    QTest::newRow("minute 60") << "10:60:00" << -1.0;
    QTest::newRow("no seconds") << "10:00" << -1.0;
    QTest::newRow("a date") << "2024-05-01" << -1.0;
}

void ReadingsTest::workbookTimesOfDay()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> day = timeOfDayFraction(text.toStdString());
    // A negative number of seconds marks a text that is no time of day. It ends the slot on a
    // mismatch, so the fraction is used only when there is one.
    QCOMPARE(day.has_value(), seconds >= 0);
    if (day)
        QCOMPARE(*day * 86400, seconds);
}

void ReadingsTest::jsonTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QByteArray("52.34") << QByteArray("\"52.34\"");
    QTest::newRow("quote and backslash")
        << QByteArray("a \"b\" c\\d") << QByteArray("\"a \\\"b\\\" c\\\\d\"");
    QTest::newRow("line end and tab") << QByteArray("a\r\n\tb") << QByteArray("\"a\\r\\n\\tb\"");
    QTest::newRow("control character")
        << QByteArray("a\x01\x1f") << QByteArray("\"a\\u0001\\u001f\"");
    // Bytes above 0x7F pass through without an escape. The literal is split before "E00" because E
    // is a hex digit and would extend \x94.
    QTest::newRow("UTF-8 as it is") << QByteArray("\xce\x94"
                                                  "E00 \xc2\xb0")
                                    << QByteArray("\"\xce\x94"
                                                  "E00 \xc2\xb0\"");
}

void ReadingsTest::jsonTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, json);
    std::string out;
    appendJsonString(out, text.toStdString());
    QCOMPARE(QByteArray::fromStdString(out), json);
    // A whole line with it, nested, reads back as JSON.
    JsonLine line;
    line.key("t").text(text.toStdString()).key("list").beginArray().text("x").number(3).null();
    // Only the inner object is closed by hand; the array is left open. finish() has to close it
    // and the line's own object and add the line end, which the next check sees as "]}" and a
    // newline.
    line.beginObject().key("ok").boolean(true).endObject();
    const std::string finished = line.finish();
    QVERIFY(finished.ends_with("]}\n"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(finished), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(doc.object().value("t").toString(), QString::fromUtf8(text));
    // The four items are "x", 3, null and the object, so the null has to take up a place of its
    // own.
    QCOMPARE(doc.object().value("list").toArray().size(), 4);
}

void ReadingsTest::jsonReadingKeepsTheMetersThousandths()
{
    sim::MeasurementBlockBuilder block;
    // Here the builder gets the sign of a zero directly, so "a" must come out as -0.000. A detour
    // through an int or a rounded figure would lose it.
    block.value(value::X, 8388607, false).value(value::L, 52345, false).value(value::A, 0, true);
    block.value(value::B, 1250, true).rgbUnavailable(true);
    const Reading reading = decodeMeasurementBlock(block.bytes());
    JsonLine line;
    line.key("record").number(7).readingValues(reading);
    const std::string text = line.finish();
    // The numbers as the meter sent them, a negative zero included.
    for (const char *member : {"\"record\":7,", "\"X\":8388.607,", "\"L\":52.345,", "\"a\":-0.000,",
                               "\"b\":-1.250,", "\"Rs\":null,", "\"DX\":null,", "\"DBs\":null}"})
        QVERIFY2(text.find(member) != std::string::npos, member);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    // The record number and the 27 values. Absent values stay as members with null instead of
    // being left out, so lines have the same members whatever the meter could measure.
    QCOMPARE(object.size(), 28);
    // Y was not set and is a present zero, while Gs is null because the RGB values are marked
    // unavailable.
    QCOMPARE(object.value("Y").toDouble(), 0.0);
    QVERIFY(object.value("Gs").isNull());
}

void ReadingsTest::cgatsMeasurements()
{
    // Two readings: the second without RGB, and without differences.
    sim::MeasurementBlockBuilder first;
    // Value i becomes i + 0.005, negative for even i: 1.005, -2.005, 3.005. With a different
    // number in each place, a field in the wrong column shows by its value.
    for (int i = 1; i <= value::kCount; ++i)
        first.value(i, 1000 * i + 5, i % 2 == 0);
    // Replaces the 5.005 the loop gave to a*, so this set has a negative zero in its fifth value.
    first.value(value::A, 0, true).diffValid(true);
    sim::MeasurementBlockBuilder second;
    second.value(value::L, 50000, false).value(value::A, 41000, false).value(value::B, 28000, true);
    second.rgbUnavailable(true);
    // Each set has its sample name, time, reading and the texts for the extra fields. Those texts
    // have no names of their own and are matched by position with the list in extra.
    std::vector<cgats::Measurement> sets = {
        {"1", "2026-12-18T09:05:07", decodeMeasurementBlock(first.bytes()), {"pass"}},
        {"2", "2026-12-18T09:05:10", decodeMeasurementBlock(second.bytes()), {"fail \"hard\""}},
    };
    const std::string_view extra[] = {"VERDICT"};
    const std::string text = cgats::measurementsText("tintrix-cli 7.0", "Measurements",
                                                     "2026-12-18T09:05:11Z", sets, extra);
    QVERIFY(text.starts_with("CGATS.17\nORIGINATOR \"tintrix-cli 7.0\"\nDESCRIPTOR "
                             "\"Measurements\"\nCREATED \"2026-12-18T09:05:11Z\"\n"
                             "KEYWORD \"MEASURED_AT\"\nKEYWORD \"VERDICT\"\n"));
    // Only the values both sets carry; the time and the extra field as texts.
    std::vector<cgats::Word> words;
    std::vector<std::vector<cgats::Word>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // Takes one line at a time without its line end, and relies on the last line having one as
        // well. splitWords fills words anew for each line and the copy goes into lines.
        const std::size_t end = text.find('\n', at);
        QVERIFY(cgats::splitWords(std::string_view(text).substr(at, end - at), words));
        lines.push_back(words);
        at = end + 1;
    }
    const auto wordsOf = [](const std::vector<cgats::Word> &line) {
        QStringList texts;
        for (const cgats::Word &w : line)
            texts << QString::fromStdString(w.text);
        return texts;
    };
    // Compares the whole first word, so a search for "BEGIN_DATA" does not stop at
    // "BEGIN_DATA_FORMAT". It gives the first matching line, or -1.
    const auto find = [&](const QString &first) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty() && lines[i][0].text == first.toStdString())
                return int(i);
        return -1;
    };
    const int format = find("BEGIN_DATA_FORMAT");
    // More than 0 and not just found, because the line before it is read as well.
    QVERIFY(format > 0);
    const QStringList fields = {"SAMPLE_ID", "MEASURED_AT", "XYZ_X",  "XYZ_Y", "XYZ_Z",
                                "LAB_L",     "LAB_A",       "LAB_B",  "LAB_C", "LAB_H",
                                "XYY_X",     "XYY_Y",       "VERDICT"};
    // The first set has RGB values and differences, the second has neither, so both groups are
    // left out: a table has one list of fields for all its sets. What remains is the name, the
    // time, ten values and the verdict, 13 fields.
    QCOMPARE(wordsOf(lines[std::size_t(format + 1)]), fields);
    QCOMPARE(wordsOf(lines[std::size_t(format - 1)]), QStringList({"NUMBER_OF_FIELDS", "13"}));
    const int data = find("BEGIN_DATA");
    QCOMPARE(wordsOf(lines[std::size_t(data - 1)]), QStringList({"NUMBER_OF_SETS", "2"}));
    QCOMPARE(wordsOf(lines[std::size_t(data + 1)]),
             QStringList({"1", "2026-12-18T09:05:07", "1.005", "-2.005", "3.005", "-4.005",
                          "-0.000", "-6.005", "7.005", "-8.005", "9.005", "-10.005", "pass"}));
    // X, Y, Z and the others the second block did not set are zeros and not gaps. The quotes
    // inside the verdict must come back from splitWords as they went in.
    QCOMPARE(wordsOf(lines[std::size_t(data + 2)]),
             QStringList({"2", "2026-12-18T09:05:10", "0.000", "0.000", "0.000", "50.000", "41.000",
                          "-28.000", "0.000", "0.000", "0.000", "0.000", "fail \"hard\""}));
    // Texts are quoted and numbers are not, which is how a reader tells the time in field 1 from
    // the number in field 2.
    QVERIFY(lines[std::size_t(data + 1)][1].quoted && !lines[std::size_t(data + 1)][2].quoted);
    QCOMPARE(wordsOf(lines.back()), QStringList{"END_DATA"});

    // Without times in every set no time field; the differences get fields of
    // their own, declared, and ΔE*ab the standard's.
    sets[1].measuredAt.clear();
    // With the first reading in both sets, the RGB values and the differences are now common to
    // all of them and must appear.
    sets[1].reading = sets[0].reading;
    const std::string untimed = cgats::measurementsText("t", "d", "c", sets);
    QVERIFY(untimed.find("MEASURED_AT") == std::string::npos);
    QVERIFY(untimed.find("KEYWORD \"DIFF_LAB_L\"\n") != std::string::npos);
    // LAB_DE belongs to the standard's own names and needs no KEYWORD line, unlike the DIFF_
    // fields and MEASURED_AT, which must be declared before use.
    QVERIFY(untimed.find("KEYWORD \"LAB_DE\"") == std::string::npos);
    // The blanks on both sides make it a check of neighbours: the first difference follows
    // directly after the last RGB value, and below, LAB_DE stands among the DIFF_ fields in the
    // meter's own order of values.
    QVERIFY(untimed.find(" RGB_B DIFF_XYZ_X ") != std::string::npos);
    QVERIFY(untimed.find(" LAB_DE DIFF_LAB_H ") != std::string::npos);
}

QTEST_GUILESS_MAIN(ReadingsTest)
#include "tst_readings.moc"
