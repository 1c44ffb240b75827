// Readings as numbers: the colour-difference formulas against published
// known-answer data.
#include "colour.h"

#include <QTest>

#include <cmath>

class ReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void deltaE2000KnownAnswers_data();
    void deltaE2000KnownAnswers();
    void deltaECmcKnownAnswers_data();
    void deltaECmcKnownAnswers();
    void deltaEabAndTheReadingsPair();
};

namespace {

void addLabColumns()
{
    QTest::addColumn<double>("L1");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("b1");
    QTest::addColumn<double>("L2");
    QTest::addColumn<double>("a2");
    QTest::addColumn<double>("b2");
}

bool near(double got, double expected, double tolerance) { return std::fabs(got - expected) <= tolerance; }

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
    int n = 0;
    for (const auto &p : pairs)
        QTest::addRow("pair %d", ++n) << p[0] << p[1] << p[2] << p[3] << p[4] << p[5] << p[6];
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
    QVERIFY2(near(got, de00, 0.00005), qPrintable(QString::number(got, 'f', 6)));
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
    QTest::newRow("white against black")
        << 100.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 67.480171 << 33.740085;
    QTest::newRow("green reference, hue 135")
        << 100.0 << -50.0 << 50.0 << 20.0 << 10.0 << -20.0 << 66.320207 << 47.038863;
    QTest::newRow("dark blue reference, hue 271")
        << 10.3454 << 3.2151 << -189.1230 << 51.7781 << -22.5151 << 1.0001 << 98.577755
        << 69.187455;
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
    const double got11 = deltaECmc(reference, sample, 1, 1);
    const double got21 = deltaECmc(reference, sample, 2, 1);
    QVERIFY2(near(got11, cmc11, 0.00005), qPrintable(QString::number(got11, 'f', 6)));
    QVERIFY2(near(got21, cmc21, 0.00005), qPrintable(QString::number(got21, 'f', 6)));
}

void ReadingsTest::deltaEabAndTheReadingsPair()
{
    QCOMPARE(deltaEab({50, 0, 0}, {50, 3, -4}), 5.0);
    QCOMPARE(deltaEab({0, 0, 0}, {100, 0, 0}), 100.0);

    // The reference is the sample minus the meter's differences (sample - target).
    const ColourPair pair = colourPairOf({52.5, 40.0, 30.0}, {0.5, -2.5, 1.7});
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
    QCOMPARE(none.de2000, 0.0);
    QCOMPARE(none.cmc21, 0.0);
}

QTEST_GUILESS_MAIN(ReadingsTest)
#include "tst_readings.moc"
