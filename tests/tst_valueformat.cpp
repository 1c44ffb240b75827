// Value texts and status decoding of the display frame.
#include "meterstate.h"
#include "reading.h"
#include "statusdecoding.h"
#include "valueformat.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

// Runs Qt Test cases that feed raw bytes to the decoding and formatting functions and compare the
// resulting texts and flags with literal or computed expectations. Table-driven tests take their
// rows from the slot of the same name ending in _data. Measurement tests place three-byte values
// in an 87-byte block, then check the tab-separated row text and the decoded Reading against each
// other. Readout and status tests apply bytes to a state object in sequence, since what an earlier
// byte left behind is part of what they check.
class ValueFormatTest : public QObject {
    Q_OBJECT
private slots:
    void signed24_data();
    void signed24();
    void signed24UnderDecimalCommaLocale();
    void readout_data();
    void readout();
    void decimalCodeKeepsPreviousPlaces();
    void measurementRowFlags_data();
    void measurementRowFlags();
    void readingValues_data();
    void readingValues();
    void readingPresenceFollowsFlags_data() { measurementRowFlags_data(); }
    void readingPresenceFollowsFlags();
    void readingTimeTexts();
    void signByte();
    void modeByte_data();
    void modeByte();
    void flagsClearedByNextFrame();
    void judgeAndViewBits();
};

// Each row is one sign-and-magnitude number: the top bit of b1 is the sign, the other 23 bits
// count thousandths. 0x80 0x30 0x39 is therefore minus 12345 thousandths, not a two's complement
// value. The text keeps four digits and cuts the rest, so 12.345 gives 12.34, and from 1000
// upwards the point goes too.
void ValueFormatTest::signed24_data()
{
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");
    QTest::addColumn<int>("b3");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0x00 << 0x00 << 0x00 << "0.000";
    QTest::newRow("seven") << 0x00 << 0x00 << 0x07 << "0.007";
    QTest::newRow("9999") << 0x00 << 0x27 << 0x0F << "9.999";
    QTest::newRow("10000") << 0x00 << 0x27 << 0x10 << "10.00";
    QTest::newRow("12345") << 0x00 << 0x30 << 0x39 << "12.34";
    QTest::newRow("-12345") << 0x80 << 0x30 << 0x39 << "-12.34";
    QTest::newRow("100000") << 0x01 << 0x86 << 0xA0 << "100.0";
    QTest::newRow("123456") << 0x01 << 0xE2 << 0x40 << "123.4";
    QTest::newRow("1000000") << 0x0F << 0x42 << 0x40 << "1000";
    QTest::newRow("largest") << 0x7F << 0xFF << 0xFF << "8388";
    // Zero magnitude with the sign bit set keeps its minus, so the sign must come from the bit and
    // not from comparing the number with zero.
    QTest::newRow("negative zero") << 0x80 << 0x00 << 0x00 << "-0.000";
    QTest::newRow("cut, not rounded") << 0x01 << 0x86 << 0x9F << "99.99";
    QTest::newRow("largest negative") << 0xFF << 0xFF << 0xFF << "-8388";
}

void ValueFormatTest::signed24()
{
    // QFETCH needs the same name and type that addColumn declared; a mismatch aborts the run
    // instead of failing one row.
    QFETCH(int, b1);
    QFETCH(int, b2);
    QFETCH(int, b3);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(formatSigned24(b1, b2, b3)), text);
}

void ValueFormatTest::signed24UnderDecimalCommaLocale()
{
    // Whatever the regional settings, the point stays a point. Use a real comma
    // locale for the C library (made with localedef when none is installed) and
    // for Qt.
    QTemporaryDir localeDir;
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because later setlocale calls may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = previous ? previous : "C";
    bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (!comma && localeDir.isValid()) {
        const QString made = localeDir.filePath(QStringLiteral("de_DE.UTF-8"));
        // Any result other than 0, including the negative ones for a program that cannot start or
        // crashes, leaves comma false and leads to the skip below.
        if (QProcess::execute(QStringLiteral("localedef"),
                              {"-i", "de_DE", "-f", "UTF-8", made}) == 0) {
            // LOCPATH is the directory the C library searches for locale folders, so it gets the
            // parent directory and not the compiled locale itself. It must be set before setlocale
            // is tried again.
            qputenv("LOCPATH", QFile::encodeName(localeDir.path()));
            comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    if (!comma)
        QSKIP("no decimal-comma locale is installed here and localedef could not make one");
    // Proves that the C library really uses a comma now. Without this, the checks below could pass
    // without having tested anything.
    QCOMPARE(std::string(std::localeconv()->decimal_point), std::string(","));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // All texts are produced while both comma locales are active and only compared later, once the
    // locales have been put back.
    const std::string negative = formatSigned24(0x80, 0x30, 0x39);
    const std::string small = formatSigned24(0x00, 0x00, 0x07);
    const std::string large = formatSigned24(0x01, 0xE2, 0x40);
    MeterState state;
    formatCount16(state, 0x04, 0xD2);
    // The second argument is a code, not a number of places: 4 selects two places, so the count
    // 0x04D2, which is 1234, reads 12.34.
    setDecimalPlaces(state, 4);
    const std::string readout = composeReadout(state, "-");
    const std::string row = measurementRow("x", std::vector<std::uint8_t>(87, 0));

    // Restored before the results are compared, because a failing QCOMPARE returns from the
    // function at once and the tests after it would then run with a decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    qunsetenv("LOCPATH");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(negative, std::string("-12.34"));
    QCOMPARE(small, std::string("0.007"));
    QCOMPARE(large, std::string("123.4"));
    QCOMPARE(readout, std::string("-12.34"));
    // The zero-filled block still yields present values, so the row has numbers in which a comma
    // could show up.
    QVERIFY(row.find("\t0.000\t") != std::string::npos);
    QVERIFY(row.find(',') == std::string::npos);
}

// Codes 8, 4, 2 and 1 select one, two, three and no places. The expected texts fit one rule: the
// first 4 minus places digits, the point, then the last places digits. For 1234 with one place
// that is 123, point, 4.
void ValueFormatTest::readout_data()
{
    QTest::addColumn<QString>("sign");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("one place") << "" << 1234 << 8 << "123.4";
    QTest::newRow("two places, negative") << "-" << 1234 << 4 << "-12.34";
    QTest::newRow("three places, padded") << "" << 5 << 2 << "0.005";
    QTest::newRow("no places keeps the point") << "" << 1234 << 1 << "1234.";
    // With two places the text takes 12 from the front and 45 from the back of 12345, so the 3 is
    // lost. With no places, as in the next row, four digits come from the front and the last one
    // is lost.
    QTest::newRow("five digits drop the middle one") << "" << 12345 << 4 << "12.45";
    QTest::newRow("largest count") << "" << 65535 << 1 << "6553.";
}

void ValueFormatTest::readout()
{
    QFETCH(QString, sign);
    QFETCH(int, count);
    QFETCH(int, code);
    QFETCH(QString, text);
    MeterState state;
    // Splits the count into high and low byte, the order formatCount16 takes them in: 1234 becomes
    // 0x04 and 0xD2.
    formatCount16(state, count >> 8, count & 0xFF);
    setDecimalPlaces(state, code);
    QCOMPARE(QString::fromStdString(composeReadout(state, sign.toStdString())), text);
}

void ValueFormatTest::decimalCodeKeepsPreviousPlaces()
{
    MeterState state;
    formatCount16(state, 0, 5);
    QCOMPARE(state.readoutDigits, std::string("0005"));
    setDecimalPlaces(state, 2);
    // None of these codes has exactly one bit set, so none selects a number of places and the
    // three places chosen by code 2 must stay.
    for (int code : {0, 3, 7, 15}) {
        setDecimalPlaces(state, code);
        QCOMPARE(state.decimalPlaces, 3);
    }
    // A new count replaces the digits but not the places, so 1234 shows with the three places set
    // earlier.
    formatCount16(state, 0x04, 0xD2);
    QCOMPARE(composeReadout(state, ""), std::string("1.234"));
}

// Builds a block whose value i holds i * 1000 + i thousandths (so value 1 is 1.001).
static std::vector<std::uint8_t> numberedBlock(std::uint8_t flags1, std::uint8_t flags3)
{
    std::vector<std::uint8_t> block(87, 0xEE); // unused bytes hold junk on purpose
    block[0] = flags1;
    block[2] = flags3;
    for (int i = 1; i <= 27; ++i) {
        const int v = i * 1000 + i;
        // valueOffset counts bytes from 1 while the vector counts from 0, hence the minus 1.
        const int o = valueOffset(i) - 1;
        // High byte first. The largest value, 27027, fits in 16 bits, so this byte is 0 throughout
        // and no value is negative.
        block[o] = std::uint8_t(v >> 16);
        block[o + 1] = std::uint8_t(v >> 8);
        block[o + 2] = std::uint8_t(v);
    }
    return block;
}

// Bit 0x20 of the first byte makes values 14 to 27 present, and either 0x10 or 0x20 in the third
// byte then removes 25 to 27. Bit 0x80 of the first byte removes 11 to 13. Values 1 to 10 are
// present in every row.
void ValueFormatTest::measurementRowFlags_data()
{
    QTest::addColumn<int>("flags1");
    QTest::addColumn<int>("flags3");
    QTest::addColumn<QString>("present"); // one character per value 1..27
    QTest::newRow("diff valid, rgb diff off by bit 4")
        << 0x20 << 0x10 << "111111111111111111111111000";
    QTest::newRow("diff valid, rgb diff off by bit 5")
        << 0x20 << 0x20 << "111111111111111111111111000";
    QTest::newRow("diff valid, all present") << 0x20 << 0x00 << "111111111111111111111111111";
    QTest::newRow("rgb unavailable, no diff") << 0x80 << 0x00 << "111111111100000000000000000";
    QTest::newRow("no diff whatever byte 3 holds")
        << 0x00 << 0x30 << "111111111111100000000000000";
    // 0x5F leaves out bits 0x80 and 0x20, and 0xCF leaves out 0x30, so every bit that matters is
    // clear and the rest are set.
    QTest::newRow("other bits of byte 1 and 3 ignored")
        << 0x5F << 0xCF << "111111111111100000000000000";
}

void ValueFormatTest::measurementRowFlags()
{
    QFETCH(int, flags1);
    QFETCH(int, flags3);
    QFETCH(QString, present);
    const auto block = numberedBlock(flags1, flags3);
    const QStringList fields =
        QString::fromStdString(measurementRow("12:34:56", block)).split(QLatin1Char('\t'));
    // The time plus 27 values. An absent value leaves an empty field instead of dropping it, so
    // the later columns keep their positions.
    QCOMPARE(fields.size(), 28);
    QCOMPARE(fields[0], QStringLiteral("12:34:56"));
    for (int i = 1; i <= 27; ++i) {
        const QString expected =
            present[i - 1] == QLatin1Char('1')
                ? QString::fromStdString(formatSigned24(0, (i * 1001) >> 8, (i * 1001) & 0xFF))
                : QString();
        QCOMPARE(fields[i], expected);
    }
    // A fixed text, because the loop computes its expectations with formatSigned24 and would not
    // notice an error shared by both sides.
    QCOMPARE(fields[1], QStringLiteral("1.001"));
}

void ValueFormatTest::readingValues_data()
{
    // The worked examples of the value format: what the lists show (cut to four
    // digits) and the exact value the meter sent.
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");
    QTest::addColumn<int>("b3");
    QTest::addColumn<int>("thousandths");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("exact");
    QTest::newRow("zero") << 0x00 << 0x00 << 0x00 << 0 << false << "0.000" << "0.000";
    QTest::newRow("seven") << 0x00 << 0x00 << 0x07 << 7 << false << "0.007" << "0.007";
    QTest::newRow("12345") << 0x00 << 0x30 << 0x39 << 12345 << false << "12.34" << "12.345";
    QTest::newRow("-12345") << 0x80 << 0x30 << 0x39 << -12345 << true << "-12.34" << "-12.345";
    QTest::newRow("cut, not rounded") << 0x01 << 0x86 << 0x9F << 99999 << false << "99.99"
                                      << "99.999";
    QTest::newRow("1000000") << 0x0F << 0x42 << 0x40 << 1000000 << false << "1000"
                             << "1000.000";
    QTest::newRow("largest") << 0x7F << 0xFF << 0xFF << 8388607 << false << "8388" << "8388.607";
    QTest::newRow("largest negative")
        << 0xFF << 0xFF << 0xFF << -8388607 << true << "-8388" << "-8388.607";
    // The sign has its own column because an integer 0 cannot carry it; thousandths is 0 here
    // while negative is true.
    QTest::newRow("negative zero") << 0x80 << 0x00 << 0x00 << 0 << true << "-0.000" << "-0.000";
}

void ValueFormatTest::readingValues()
{
    QFETCH(int, b1);
    QFETCH(int, b2);
    QFETCH(int, b3);
    QFETCH(int, thousandths);
    QFETCH(bool, negative);
    QFETCH(QString, shown);
    QFETCH(QString, exact);
    // The value as L*, in a block with every value present.
    std::vector<std::uint8_t> block(87, 0);
    // Marks the differences as valid; with the third byte left at 0, nothing is switched off
    // again.
    block[0] = 0x20;
    const int o = valueOffset(value::L) - 1;
    block[o] = std::uint8_t(b1);
    block[o + 1] = std::uint8_t(b2);
    block[o + 2] = std::uint8_t(b3);

    const Reading reading = decodeMeasurementBlock(block);
    QVERIFY(reading.present(value::L));
    QCOMPARE(reading.thousandths(value::L), thousandths);
    QCOMPARE(reading.negative(value::L), negative);
    QCOMPARE(reading.number(value::L), thousandths / 1000.0);
    QCOMPARE(QString::fromStdString(valueText(reading, value::L)), shown);
    QCOMPARE(QString::fromStdString(exactValueText(reading, value::L)), exact);
    // The separator argument changes only the point: 12.345 becomes 12,345.
    QCOMPARE(QString::fromStdString(exactValueText(reading, value::L, ',')),
             QString(exact).replace('.', ','));
    // The row text is the lists' own, through the same reading.
    QCOMPARE(gridRowText("t", reading), measurementRow("t", block));
}

void ValueFormatTest::readingPresenceFollowsFlags()
{
    QFETCH(int, flags1);
    QFETCH(int, flags3);
    QFETCH(QString, present);
    const Reading reading = decodeMeasurementBlock(numberedBlock(flags1, flags3));
    for (int i = 1; i <= 27; ++i) {
        const bool expected = present[i - 1] == QLatin1Char('1');
        // A failing comparison here does not name the value; the index i has to be worked out from
        // the row's pattern.
        QCOMPARE(reading.present(i), expected);
        // Absent values are not converted at all.
        QCOMPARE(reading.thousandths(i), expected ? i * 1001 : 0);
        QCOMPARE(exactValueText(reading, i).empty(), !expected);
    }
    // DX stands for the whole difference group here, as its presence depends on the 0x20 bit
    // alone.
    QCOMPARE(reading.differencesValid(), present[value::DX - 1] == QLatin1Char('1'));
    // The block is decoded without a time being passed in, so takenAt must stay unset.
    QVERIFY(!reading.takenAt);
}

void ValueFormatTest::readingTimeTexts()
{
    // Single-digit fields check the zero padding: month 3 becomes 03 and hour 9 becomes 09.
    const ReadingTime morning{2024, 3, 7, 9, 5, 7};
    QCOMPARE(timeOfDayText(morning), std::string("09:05:07"));
    QCOMPARE(isoDateTimeText(morning), std::string("2024-03-07T09:05:07"));
    const ReadingTime lastSecond{1999, 12, 31, 23, 59, 59};
    QCOMPARE(timeOfDayText(lastSecond), std::string("23:59:59"));
    QCOMPARE(isoDateTimeText(lastSecond), std::string("1999-12-31T23:59:59"));
}

void ValueFormatTest::signByte()
{
    StatusFlags f;
    // 0x05 sets bits 0 and 2, giving the up and dn signs. The second byte, 0xFA, has bits 1 and 3
    // set instead, so the same object must drop the old sign and gain the md sign and the error.
    decodeSignByte(f, 0x05);
    QCOMPARE(f.upSign, std::string("-"));
    QCOMPARE(f.mdSign, std::string(""));
    QCOMPARE(f.dnSign, std::string("-"));
    QVERIFY(!f.meterError);
    decodeSignByte(f, 0xFA); // bits 4 to 7 are not read
    QCOMPARE(f.upSign, std::string(""));
    QCOMPARE(f.mdSign, std::string("-"));
    QVERIFY(f.meterError);
}

void ValueFormatTest::modeByte_data()
{
    QTest::addColumn<int>("byte7");
    QTest::addColumn<QString>("set"); // targetOn tolView setMode passOn btOn
    QTest::newRow("set mode alone") << 0x04 << "00100";
    QTest::newRow("bits 4 to 6 unused") << 0x70 << "00000";
    QTest::newRow("everything") << 0xFF << "11111";
    QTest::newRow("target and bt") << 0x81 << "10001";
}

void ValueFormatTest::modeByte()
{
    QFETCH(int, byte7);
    QFETCH(QString, set);
    StatusFlags f;
    // Rows without bit 0x04, such as 0x70, must clear this flag; decoding that only ever set flags
    // would fail there.
    f.setMode = true; // from an earlier frame
    decodeModeByte(f, byte7);
    // Same order as the characters in the set column, since the two are compared by position.
    const bool got[] = {f.targetOn, f.tolView, f.setMode, f.passOn, f.btOn};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(got[i], set[i] == QLatin1Char('1'));
}

void ValueFormatTest::flagsClearedByNextFrame()
{
    StatusFlags f;
    decodeMemoryByte(f, 0x80);
    QVERIFY(f.noData);
    decodeMemoryByte(f, 0x00);
    QVERIFY(!f.noData);
    // 0x7F is every bit except 0x80, so the seven other flags turn on while noData stays off.
    decodeMemoryByte(f, 0x7F);
    const bool memory[] = {f.readMode, f.memBlink, f.readNoNumber, f.maxOn, f.minOn, f.avgOn, f.sdOn};
    for (bool b : memory)
        QVERIFY(b);
    QVERIFY(!f.noData);
}

void ValueFormatTest::judgeAndViewBits()
{
    StatusFlags f;
    decodeJudgeByte(f, 0xA5); // 1010 0101
    const bool judge[] = {f.upWarn, f.upFail, f.mdWarn, f.mdFail,
                          f.dnWarn, f.dnFail, f.deltaEWarn, f.deltaEFail};
    // Each warn and fail pair has exactly one flag set, so swapping the two within a pair would
    // fail.
    const bool expectJudge[] = {true, false, true, false, false, true, false, true};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(judge[i], expectJudge[i]);
    decodeViewByte(f, 0x5A); // 0101 1010
    const bool view[] = {f.viewLab, f.viewXYZ, f.viewLCh, f.viewYxy,
                         f.viewRGB, f.diffMode, f.tolJudge, f.userOn};
    const bool expectView[] = {false, true, false, true, true, false, true, false};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(view[i], expectView[i]);
}

// Creates a core application without a GUI, so the tests run without a display. The moc include
// below is needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(ValueFormatTest)
#include "tst_valueformat.moc"
