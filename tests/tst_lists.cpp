// The reading lists' core: the grid table, logged rows, the data file text and
// its reader, and the print layout.
#include "datafile.h"
#include "displayframe.h"
#include "listtexts.h"
#include "printlayout.h"
#include "readinglist.h"
#include "readingtable.h"
#include "valueformat.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Follows readings from a meter frame to file and paper and back again. A built frame becomes one
// TAB-separated row text, ReadingTable splits it into 28 cells under a header row 0, and the table
// is then written as data file text or laid out as print lines. In the other direction
// DataItemReader cuts file text into items and DataFileLoad turns each item after the first into a
// row. ReadingList adds notices, saved state and names on top. The declaration here lets ListKind
// be a column of test data.
Q_DECLARE_METATYPE(ListKind)

namespace {

using Frame = std::array<std::uint8_t, 105>;

// A display frame whose value i (1 to 27) is i * 1.111, with the given block flags.
Frame frameWithFlags(std::uint8_t byte18, std::uint8_t byte20)
{
    // Starts as all zeros, so bytes that are not set below have a known value.
    Frame frame{};
    frame[0] = 0x02;
    frame[104] = 0x03;
    // Names count bytes from 1 and indexes from 0, so byte 18 is frame[17], where the measurement
    // block begins.
    frame[17] = byte18;
    frame[19] = byte20;
    for (int i = 1; i <= 27; ++i) {
        // The largest is 27 * 1111 = 29997, or 00 75 2D, so the top byte stays 0 for each value.
        // loggedRow() relies on this when it passes 0 as the first byte.
        const int thousandths = i * 1111;
        // valueOffset() counts from 1 within the block, hence the - 1 after adding the block's
        // start. Three bytes follow, highest first.
        const int at = 17 + valueOffset(i) - 1;
        frame[at] = static_cast<std::uint8_t>(thousandths >> 16);
        frame[at + 1] = static_cast<std::uint8_t>(thousandths >> 8);
        frame[at + 2] = static_cast<std::uint8_t>(thousandths);
    }
    return frame;
}

std::string join(const std::vector<std::string> &fields, char separator = '\t')
{
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes between fields only; a test that wants a trailing TAB adds it itself.
        if (i != 0)
            text += separator;
        text += fields[i];
    }
    return text;
}

QStringList cellsOf(const ReadingTable &table, int row)
{
    QStringList cells;
    // Asks for every column, so cells the row text did not supply show up as empty strings and the
    // result has the full width.
    for (int c = 0; c < table.columnCount(); ++c)
        cells << QString::fromStdString(std::string(table.cell(row, c)));
    return cells;
}

// Reads text with the item reader, handing it over in pieces of pieceSize bytes,
// the first of them firstPiece bytes long when given.
QStringList readItems(const std::string &text, std::size_t pieceSize,
                      DataItemReader::Result *last = nullptr, std::size_t maxItem = kMaxItemLength,
                      std::optional<std::size_t> firstPiece = std::nullopt)
{
    // Mirrors how a caller must drive the reader: call next() until it needs data, add a piece,
    // and announce the end only once the whole text is handed over. pieceSize must be at least 1,
    // or the loop would never advance.
    DataItemReader reader(maxItem);
    QStringList items;
    std::size_t fed = 0;
    bool first = true;
    for (;;) {
        const auto result = reader.next();
        if (result == DataItemReader::Result::Item) {
            items << QString::fromStdString(std::string(reader.item()));
            continue;
        }
        if (result == DataItemReader::Result::NeedData) {
            // The test of first hands over one piece even for an empty text, so the reader also
            // meets an empty addData() before the end.
            if (fed < text.size() || first) {
                const std::size_t size = first && firstPiece ? *firstPiece : pieceSize;
                first = false;
                // Cuts the last piece down to what is left of the text.
                const std::size_t n = std::min(size, text.size() - fed);
                reader.addData(std::string_view(text).substr(fed, n));
                fed += n;
            } else {
                reader.setEndOfData();
            }
            continue;
        }
        // End, ItemTooLong and NotText all finish the reading; the items read before a fault are
        // still returned.
        if (last)
            *last = result;
        return items;
    }
}

// Each of the 28 names is followed by a TAB, the last one too, so the line has 28 TABs before its
// CR LF.
const char *const kListHeaderLine =
    "Time\tX\tY\tZ\tL\ta\tb\tCab\thab\tx\ty\tRs\tGs\tBs\tDX\tDY\tDZ\tDL\tDa\tDb\tDCab\tDEab"
    "\tDHab\tDx\tDy\tDRs\tDGs\tDBs\t\r\n";

} // namespace

class ListsTest : public QObject {
    Q_OBJECT
private slots:
    void headerRows_data();
    void headerRows();
    void appendRowText_data();
    void appendRowText();
    void loggedRow_data();
    void loggedRow();
    void dataFileBytes();
    void itemReader_data();
    void itemReader();
    void itemReaderLimits_data();
    void itemReaderLimits();
    void loadFile_data();
    void loadFile();
    void loadStopsAtListLimit_data();
    void loadStopsAtListLimit();
    void roundTrip();
    void listTellsWhatItHolds();
    void printLines_data();
    void printLines();
    void printedDocument();
    void fileFilterInQtForm();
};

void ListsTest::headerRows_data()
{
    QTest::addColumn<ListKind>("kind");
    QTest::addColumn<QByteArray>("line");
    const QByteArray list = kListHeaderLine;
    QTest::newRow("List") << ListKind::List << list;
    // mid(4) cuts off "Time", so the kinds differ in their first header cell only.
    QTest::newRow("FileList") << ListKind::FileList << QByteArray(" ") + list.mid(4);
    QTest::newRow("DataList") << ListKind::DataList << QByteArray("No.s") + list.mid(4);
}

void ListsTest::headerRows()
{
    QFETCH(ListKind, kind);
    QFETCH(QByteArray, line);
    const ReadingTable table(kind);
    // A new table already holds its header as row 0; data rows therefore start at 1.
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.columnCount(), 28);
    QCOMPARE(QByteArray::fromStdString(dataFileText(table)), line);
}

void ListsTest::appendRowText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("firstCells"); // the rest of the 28 are empty

    std::vector<std::string> all;
    for (int c = 0; c < 28; ++c)
        all.push_back("v" + std::to_string(c));
    QStringList allCells;
    for (const auto &f : all)
        allCells << QString::fromStdString(f);

    QTest::newRow("28 fields") << QByteArray::fromStdString(join(all)) << allCells;
    // The TAB that closes the 28th field must not open another one, since saved lines end that
    // way.
    QTest::newRow("trailing TAB after the 28th")
        << QByteArray::fromStdString(join(all) + "\t") << allCells;
    // Fields past the last column are dropped; they neither widen the grid nor run on into the
    // next row.
    auto more = all;
    more.push_back("beyond");
    more.push_back("ignored");
    QTest::newRow("fields beyond column 27") << QByteArray::fromStdString(join(more)) << allCells;
    QTest::newRow("fewer fields") << QByteArray("12:00:00\t1.000\t2.000")
                                  << QStringList{"12:00:00", "1.000", "2.000"};
    QTest::newRow("fewer fields, trailing TAB")
        << QByteArray("12:00:00\t1.000\t") << QStringList{"12:00:00", "1.000"};
    QTest::newRow("empty first field") << QByteArray("\t\t3.000")
                                       << QStringList{"", "", "3.000"};
    // An empty text still adds a row, with all 28 cells empty.
    QTest::newRow("empty text") << QByteArray() << QStringList{};
}

void ListsTest::appendRowText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, firstCells);
    ReadingTable table(ListKind::List);
    table.appendRowText(text.toStdString());
    table.appendRowText("next");
    // The header, the row under test and "next".
    QCOMPARE(table.rowCount(), 3);
    QStringList expected = firstCells;
    // Pads to the grid's width, so the comparison also proves that the unsupplied cells are empty.
    while (expected.size() < 28)
        expected << QString();
    QCOMPARE(cellsOf(table, 1), expected);
    // The row after it starts afresh.
    QCOMPARE(QString::fromStdString(std::string(table.cell(2, 0))), QStringLiteral("next"));
    QCOMPARE(table.cell(2, 1).size(), 0u);
    // Outside the grid there is nothing.
    QVERIFY(table.cell(1, 28).empty());
    QVERIFY(table.cell(3, 0).empty());
}

void ListsTest::loggedRow_data()
{
    QTest::addColumn<int>("byte18");
    QTest::addColumn<int>("byte20");
    // A value of 28 means no empty tail, as the last field is 27.
    QTest::addColumn<int>("firstEmpty"); // fields 1 to firstEmpty-1 hold values
    QTest::addColumn<QList<int>>("alsoEmpty");
    // With 0x10 in byte 20, fields 25 to 27, the RGB differences, are empty while 14 to 24 keep
    // their values.
    QTest::newRow("differences valid, no RGB differences") << 0x20 << 0x10 << 25 << QList<int>{};
    QTest::newRow("RGB differences absent by bit 5") << 0x20 << 0x20 << 25 << QList<int>{};
    QTest::newRow("all differences valid") << 0x20 << 0x00 << 28 << QList<int>{};
    // Byte 18 lacks 0x20, so the differences go as well as the RGB values: fields 11 to 27 are all
    // empty.
    QTest::newRow("no RGB, no differences") << 0x80 << 0x00 << 11 << QList<int>{};
    // 0xA0 is 0x80 and 0x20 together: RGB fields 11 to 13 are a gap in the middle, and the fields
    // after them must keep their columns.
    QTest::newRow("no RGB, differences valid")
        << 0xA0 << 0x00 << 28 << QList<int>{11, 12, 13};
}

void ListsTest::loggedRow()
{
    QFETCH(int, byte18);
    QFETCH(int, byte20);
    QFETCH(int, firstEmpty);
    QFETCH(QList<int>, alsoEmpty);
    const Frame frame = frameWithFlags(static_cast<std::uint8_t>(byte18),
                                       static_cast<std::uint8_t>(byte20));
    const std::string row = measurementRow("09:05:07", measurementBlockOf(frame));
    // 27 TABs separate 28 fields; empty values keep their TABs, or later values would move to the
    // left.
    QCOMPARE(std::count(row.begin(), row.end(), '\t'), 27);

    ReadingTable table(ListKind::List);
    table.appendRowText(row);
    QCOMPARE(QString::fromStdString(std::string(table.cell(1, 0))), QStringLiteral("09:05:07"));
    for (int field = 1; field < 28; ++field) {
        const bool empty = field >= firstEmpty || alsoEmpty.contains(field);
        // Field 1 is 1111, split into 4 and 87 (4 * 256 + 87). The formatter under test elsewhere
        // is reused, so this test checks which value lands in which cell.
        const std::string expected = empty ? "" : formatSigned24(0, (field * 1111) >> 8,
                                                                 (field * 1111) & 0xFF);
        QCOMPARE(std::string(table.cell(1, field)), expected);
    }
    // However many values are empty, the saved line holds all 28 TABs.
    std::string line;
    // Appends to line instead of replacing it, and closes every cell with a TAB, one more than the
    // row text has.
    appendDataFileLine(line, table, 1);
    QCOMPARE(std::count(line.begin(), line.end(), '\t'), 28);
    QVERIFY(line.ends_with("\t\r\n"));
}

void ListsTest::dataFileBytes()
{
    ReadingTable table(ListKind::List);
    Frame frame = frameWithFlags(0x20, 0x10);
    // Sign bit set with a magnitude of zero: the text must keep the minus, as -0.000. The three
    // indexes are those frameWithFlags() uses for value 1.
    frame[17 + valueOffset(1) - 1] = 0x80; // X: 80 00 00
    frame[17 + valueOffset(1)] = 0x00;
    frame[17 + valueOffset(1) + 1] = 0x00;
    table.appendRowText(measurementRow("23:59:59", measurementBlockOf(frame)));
    table.appendRowText(""); // a row with every cell blank

    // Texts hold four digits and are cut, not rounded: value 18 is 19.998 and reads 19.99, value
    // 19 is 21.109 and reads 21.10. After 26.66 come its own TAB and those of three empty cells.
    // The blank row is 28 TABs, so it survives as a line.
    const std::string expected =
        std::string(kListHeaderLine) +
        "23:59:59\t-0.000\t2.222\t3.333\t4.444\t5.555\t6.666\t7.777\t8.888\t9.999\t11.11\t12.22"
        "\t13.33\t14.44\t15.55\t16.66\t17.77\t18.88\t19.99\t21.10\t22.22\t23.33\t24.44\t25.55"
        "\t26.66\t\t\t\t\r\n" +
        std::string(28, '\t') + "\r\n";
    QCOMPARE(QByteArray::fromStdString(dataFileText(table)), QByteArray::fromStdString(expected));
}

void ListsTest::itemReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("items");
    // The line end after the last line closes that item and does not begin an empty one.
    QTest::newRow("CR LF lines") << QByteArray("a\tb\t\r\nc\t\r\n") << QStringList{"a\tb\t", "c\t"};
    QTest::newRow("LF and CR lines") << QByteArray("a\nb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    // A decimal comma therefore breaks a row in two: "1,5" ends one item at 1 and starts the next
    // at 5.
    QTest::newRow("comma splits a line") << QByteArray("1,5\t2\r\n") << QStringList{"1", "5\t2"};
    // The comma ends "a", and the line end then closes an empty item of its own.
    QTest::newRow("trailing comma") << QByteArray("a,\r\nb\r\n") << QStringList{"a", "", "b"};
    // Only spaces in front are dropped. The space after b stays, and so does a leading TAB, which
    // stands for an empty first cell.
    QTest::newRow("leading blanks skipped, TABs kept")
        << QByteArray("   a b \r\n\tc\r\n") << QStringList{"a b ", "\tc"};
    QTest::newRow("quoted item keeps commas")
        << QByteArray("\"a,b\"\r\nc\r\n") << QStringList{"a,b", "c"};
    // Blanks and one comma after the closing quote belong to the quoted item, so no empty item
    // appears between a and b.
    QTest::newRow("quoted item, then blanks and comma")
        << QByteArray("\"a\"  ,b\r\n") << QStringList{"a", "b"};
    QTest::newRow("quoted item spans a line end")
        << QByteArray("\"a\r\nb\"\r\nc") << QStringList{"a\r\nb", "c"};
    QTest::newRow("text after a closing quote starts an item")
        << QByteArray("\"a\"b\r\n") << QStringList{"a", "b"};
    QTest::newRow("unclosed quote runs to the end")
        << QByteArray("\"a\r\nb") << QStringList{"a\r\nb"};
    QTest::newRow("empty line is an empty item")
        << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    // Blanks alone are enough to start an item, which ends up empty; compare the first row, where
    // nothing follows the line end.
    QTest::newRow("blanks after the last line") << QByteArray("a\r\n  ") << QStringList{"a", ""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void ListsTest::itemReader()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, items);
    // The same items whatever pieces the file arrives in.
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(1) << 20}) {
        DataItemReader::Result last{};
        QCOMPARE(readItems(text.toStdString(), piece, &last), items);
        QCOMPARE(last, DataItemReader::Result::End);
    }
}

void ListsTest::itemReaderLimits_data()
{
    // Read with a cap of 16 bytes an item.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("items"); // read before the end or the fault
    QTest::addColumn<int>("last");
    const int end = int(DataItemReader::Result::End);
    const int tooLong = int(DataItemReader::Result::ItemTooLong);
    const int notText = int(DataItemReader::Result::NotText);
    // One item exactly at the cap and one a single byte over it.
    const QByteArray x16(16, 'x'), x17(17, 'x');
    // The line end is not counted, so a full 16-byte item must wait for its terminator without
    // being refused.
    QTest::newRow("line of the cap, CR LF")
        << x16 + "\r\nb\r\n" << QStringList{x16, "b"} << end;
    QTest::newRow("line of the cap, CR alone") << x16 + "\rb" << QStringList{x16, "b"} << end;
    QTest::newRow("line of the cap, comma") << x16 + ",b" << QStringList{x16, "b"} << end;
    QTest::newRow("line of the cap at the end") << x16 << QStringList{x16} << end;
    // The item delivered has 12 bytes, but the 4 skipped blanks count too, which makes 16.
    QTest::newRow("leading blanks count") << "    " + QByteArray(12, 'x') + "\r\n"
                                          << QStringList{QByteArray(12, 'x')} << end;
    // Both quotes count: 14 + 2 = 16. The blanks behind the closing quote are not added to that.
    QTest::newRow("quoted item of the cap, blanks, CR LF")
        << "\"" + QByteArray(14, 'x') + "\"   \r\nb" << QStringList{QByteArray(14, 'x'), "b"}
        << end;
    QTest::newRow("quoted item of the cap, blanks, text")
        << "\"" + QByteArray(14, 'x') + "\"  b" << QStringList{QByteArray(14, 'x'), "b"} << end;
    QTest::newRow("line over the cap") << QByteArray("short\r\n") + x17 + "\r\n"
                                       << QStringList{"short"} << tooLong;
    // The fault comes without any line end having been seen, so memory use stays bounded on a file
    // that is one long line.
    QTest::newRow("endless line") << QByteArray("short\r\n") + QByteArray(100, 'x')
                                  << QStringList{"short"} << tooLong;
    QTest::newRow("blanks over the cap") << QByteArray(17, ' ') + "a" << QStringList{} << tooLong;
    // 15 bytes and two quotes make 17.
    QTest::newRow("quoted item over the cap")
        << "\"" + QByteArray(15, 'x') + "\"\r\n" << QStringList{} << tooLong;
    QTest::newRow("unclosed quote over the cap")
        << QByteArray("\"") + QByteArray(40, '\n') << QStringList{} << tooLong;
    // A run of blanks behind a quoted item has the cap applied to it as well, and the item is then
    // not delivered although its quote was closed.
    QTest::newRow("blanks after a closing quote over the cap")
        << "\"a\"" + QByteArray(17, ' ') + "\r\n" << QStringList{} << tooLong;
    // The explicit length is needed: built from the literal alone, the array would stop at the
    // NUL.
    QTest::newRow("NUL byte") << QByteArray("a\r\nb\0c\r\n", 8) << QStringList{"a"} << notText;
    QTest::newRow("NUL in quotes") << QByteArray("\"b\0\"", 4) << QStringList{} << notText;
    // The cap is passed before the NUL is reached, so the length fault wins, even when both arrive
    // in one piece.
    QTest::newRow("NUL after the cap") << x17 + QByteArray(1, '\0') << QStringList{} << tooLong;
}

void ListsTest::itemReaderLimits()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, items);
    QFETCH(int, last);
    const std::string file = text.toStdString();
    // The same outcome whatever pieces the file arrives in: fixed sizes, and two
    // pieces split at every place.
    auto check = [&](std::size_t pieceSize, std::optional<std::size_t> firstPiece) {
        DataItemReader::Result got{};
        const QStringList read = readItems(file, pieceSize, &got, 16, firstPiece);
        // Names the piece size or split position in the failure message, which is the only clue to
        // which pass failed.
        const QByteArray where = QByteArray::number(qulonglong(firstPiece.value_or(pieceSize)));
        QVERIFY2(read == items, where);
        QVERIFY2(int(got) == last, where);
    };
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 20}) {
        check(piece, std::nullopt);
        // QVERIFY2 inside the lambda returns from the lambda only, so the failure has to be asked
        // for here to stop the test.
        if (QTest::currentTestFailed())
            return;
    }
    // Both ends are included: split 0 gives an empty first piece, and a split at the size gives
    // the whole file in the first.
    for (std::size_t split = 0; split <= file.size(); ++split) {
        check(std::size_t(1) << 20, split);
        if (QTest::currentTestFailed())
            return;
    }
}

void ListsTest::loadFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows"); // rows 1 and up, as 28 cells joined by TABs
    QTest::addColumn<int>("items");
    // 28 empty cells joined by 27 TABs.
    const QString empties = QString(27, '\t');
    // Adds TABs until there are 27, the form in which the list keeps a short row.
    auto padded = [](QString row) {
        while (row.count('\t') < 27)
            row += '\t';
        return row;
    };
    QTest::newRow("empty file") << QByteArray() << QStringList{} << 0;
    // The item count includes the header, although it adds no row.
    QTest::newRow("header only") << QByteArray(kListHeaderLine) << QStringList{} << 1;
    QTest::newRow("header dropped, whatever it says")
        << QByteArray("anything\r\n1\t2\t\r\n") << QStringList{padded("1\t2")} << 2;
    // The header, "12:00:00\t1" and "5\t2\t" are the three items; the two after the header become
    // rows.
    QTest::newRow("comma gives two rows")
        << QByteArray("h\r\n12:00:00\t1,5\t2\t\r\n")
        << QStringList{padded("12:00:00\t1"), padded("5\t2")} << 3;
    QTest::newRow("fewer than 28 fields, trailing TAB")
        << QByteArray("h\r\n1\t2\t3\t\r\n") << QStringList{padded("1\t2\t3")} << 2;
    QTest::newRow("empty line is an empty row")
        << QByteArray("h\r\n\r\n") << QStringList{empties} << 2;
    // A seven-byte header puts the CR of the long line last in a five-byte piece.
    const QByteArray longest(int(kMaxItemLength), '7');
    QTest::newRow("line of the longest item, its CR last in a piece")
        << "head:\r\n" + longest + "\r\n" << QStringList{padded(longest)} << 2;
}

void ListsTest::loadFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QFETCH(int, items);
    ReadingTable table(ListKind::FileList);
    DataFileLoad load(table);
    const std::string text = file.toStdString();
    // Pieces of five bytes cut through fields and line ends. For an empty file the loop does not
    // run, and finish() alone must report Done.
    for (std::size_t at = 0; at < text.size(); at += 5)
        QCOMPARE(load.add(std::string_view(text).substr(at, 5)), DataFileLoad::Status::Reading);
    // Without this call a last line that has no line end would still be waiting for more text.
    QCOMPARE(load.finish(), DataFileLoad::Status::Done);
    QCOMPARE(load.itemCount(), items);
    // The header row stays FileList's own.
    QCOMPARE(std::string(table.cell(0, 0)), std::string(" "));
    QStringList got;
    // Starts at 1 to leave out the header row.
    for (int r = 1; r < table.rowCount(); ++r)
        got << QString::fromStdString(std::string(table.rowText(r)));
    QCOMPARE(got, rows);
}

void ListsTest::loadStopsAtListLimit_data()
{
    QTest::addColumn<QByteArray>("row");   // the data lines, %1 the line's number from 0
    QTest::addColumn<int>("fieldsPadded"); // TABs the list adds to keep a line
    QTest::addColumn<int>("limit");        // room for the header (85 bytes) and a few rows
    // Each of these rows takes 28 bytes with its 27 TABs: 85 + 4 * 28 = 197 fits in 200, and a
    // fifth would need 225.
    QTest::newRow("short lines with a TAB") << QByteArray("%1\t") << 26 << 200;
    // A line without TABs takes more room in the list than in the file: three of
    // these fill 184 bytes, and a fourth (33 bytes) no longer fits.
    QTest::newRow("lines without TABs") << QByteArray("line %1") << 27 << 214;
}

void ListsTest::loadStopsAtListLimit()
{
    QFETCH(QByteArray, row);
    QFETCH(int, fieldsPadded);
    QFETCH(int, limit);
    ReadingTable table(ListKind::FileList);
    DataFileLoad load(table, std::size_t(limit));
    std::string file = "h\r\n";
    for (int i = 0; i < 100; ++i)
        file += QString(row).arg(i).toStdString() + "\r\n";
    QCOMPARE(load.add(file), DataFileLoad::Status::TooLarge);
    // The fault sticks: finish() reports it again and does not turn it into Done.
    QCOMPARE(load.finish(), DataFileLoad::Status::TooLarge);
    QVERIFY(table.textBytes() <= std::size_t(limit));
    // The next line would not have fitted.
    const std::string next = QString(row).arg(table.rowCount() - 1).toStdString();
    // The header is one of the rows, so rowCount() - 1 is the number of data lines kept and also
    // the number, from 0, of the first one left out.
    QVERIFY(table.textBytes() + next.size() + std::size_t(fieldsPadded) > std::size_t(limit));
    QVERIFY(table.rowCount() > 1);
    QCOMPARE(QString::fromStdString(std::string(table.rowText(table.rowCount() - 1))),
             QString(row).arg(table.rowCount() - 2) + QString(fieldsPadded, '\t'));
}

void ListsTest::listTellsWhatItHolds()
{
    // The list's windows, charts and statistics learn of rows only from its
    // notices: every row exactly once, a held-back batch in one notice.
    ReadingList list(ListKind::DataList);
    // Both spies must exist before the first row is added, or they would miss notices.
    QSignalSpy appended(&list, &ReadingList::rowsAppended);
    QSignalSpy closing(&list, &ReadingList::closing);
    list.appendRowTextHeldBack("1");
    list.appendRowTextHeldBack("2");
    QCOMPARE(appended.count(), 0);
    list.appendRowText("3"); // publishes the batch first
    list.publishRows();      // nothing new
    QCOMPARE(appended.count(), 2);
    // The arguments are the first and last row of the batch, header excluded: rows 1 and 2 in one
    // notice, then row 3 alone.
    QCOMPARE(appended.at(0), (QList<QVariant>{1, 2}));
    QCOMPARE(appended.at(1), (QList<QVariant>{3, 3}));
    // Counts the header too, unlike unsavedRows(), which gives 3 for the same list.
    QCOMPARE(list.publishedRows(), 4);

    QVERIFY(list.hasUnsavedRows());
    QCOMPARE(list.unsavedRows(), 3);
    // Takes a row count that includes the header, so passing rowCount() marks everything up to now
    // as saved and later rows as unsaved.
    list.markSaved(list.rowCount());
    QVERIFY(!list.hasUnsavedRows());
    list.appendRowText("4");
    QCOMPARE(list.unsavedRows(), 1);

    // Its job and sample names: defaults that a blank name gives back.
    QSignalSpy jobs(&list, &ReadingList::jobChanged);
    QSignalSpy names(&list, &ReadingList::sampleNameChanged);
    // Formatted to the minute from the list's own start time, so the expected default does not
    // depend on when this line runs.
    const QString started = list.startedAt().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    QCOMPARE(list.job(), QStringLiteral("Data List ") + started);
    list.setJob(QStringLiteral("  Roll 17 "));
    // The same name once trimmed, so it brings no second notice.
    list.setJob(QStringLiteral("Roll 17"));
    QCOMPARE(list.job(), QStringLiteral("Roll 17"));
    list.setJob(QStringLiteral(" "));
    QCOMPARE(list.job(), QStringLiteral("Data List ") + started);
    // One for "Roll 17" and one for the return to the default.
    QCOMPARE(jobs.count(), 2);
    QCOMPARE(list.sampleName(2), QStringLiteral("2"));
    list.setSampleName(2, QStringLiteral("Left edge"));
    list.setSampleName(2, QStringLiteral("Left edge"));
    // The list ends at row 4; a name for a row beyond it is ignored and not announced.
    list.setSampleName(9, QStringLiteral("no such row"));
    QCOMPARE(list.sampleName(2), QStringLiteral("Left edge"));
    QVERIFY(list.hasOwnSampleName(2) && !list.hasOwnSampleName(3));
    list.setSampleName(2, QString());
    QCOMPARE(list.sampleName(2), QStringLiteral("2"));
    // Setting the name and clearing it; the repeat and the missing row are not counted.
    QCOMPARE(names.count(), 2);

    list.close();
    list.close();
    // Closing again is harmless and must not send a second notice.
    QCOMPARE(closing.count(), 1);
    QVERIFY(list.isClosed());
}

void ListsTest::roundTrip()
{
    ReadingTable saved(ListKind::List);
    // The four combinations of 0x20 and 0x80, so rows with a gap in the middle and with an empty
    // tail both make the trip.
    for (std::uint8_t flags : {0x20, 0x80, 0xA0, 0x00}) {
        const Frame frame = frameWithFlags(flags, 0x10);
        saved.appendRowText(measurementRow("10:11:12", measurementBlockOf(frame)));
    }
    // A blank row is the one most easily lost on reading back.
    saved.appendRowText("");
    const std::string text = dataFileText(saved);

    ReadingTable opened(ListKind::FileList);
    DataFileLoad load(opened);
    // The result is not looked at here, since finish() reports a fault met earlier as well.
    load.add(text);
    QCOMPARE(load.finish(), DataFileLoad::Status::Done);
    QCOMPARE(opened.rowCount(), saved.rowCount());
    // Row 0 is left out because it differs by design: "Time" in the saved list, a blank in
    // FileList.
    for (int r = 1; r < saved.rowCount(); ++r)
        QCOMPARE(opened.rowText(r), saved.rowText(r));
}

void ListsTest::printLines_data()
{
    QTest::addColumn<QByteArray>("rowText");
    QTest::addColumn<QByteArray>("line");
    const QByteArray blank7(7, ' ');
    // The first column is 10 wide, and FileList's header cell there is a blank; each value column
    // is 7 wide with its text to the right.
    QByteArray header = QByteArray(10, ' ');
    for (const char *h : {"X", "Y", "Z", "L", "a", "b", "Cab", "hab", "x", "y", "Rs", "Gs", "Bs",
                          "DX", "DY", "DZ", "DL", "Da", "Db", "DCab", "DEab", "DHab", "Dx", "Dy",
                          "DRs", "DGs", "DBs"})
        header += QByteArray(7 - int(qstrlen(h)), ' ') + h;
    // A null array, as opposed to an empty one, tells printLines() to print the header row.
    QTest::newRow("FileList header") << QByteArray() << header;
    QTest::newRow("values and empty cells")
        << QByteArray("12:00:01\t41.23\t\t-0.000")
        << QByteArray("  12:00:01  41.23") + blank7 + " -0.000" + blank7.repeated(24);
    // 10 + 27 * 7 = 199 blanks: empty cells keep their width at the end of the line too.
    QTest::newRow("empty row") << QByteArray("\t") << QByteArray(199, ' ');
    // Widths are minimums. The 16-character time and the 8-character value are not cut; they push
    // the rest of the line to the right.
    QTest::newRow("long texts printed whole")
        << QByteArray("2023-01-01 10:00\t12345678\t1.5")
        << QByteArray("2023-01-01 10:00") + "12345678" + "    1.5" + blank7.repeated(25);
}

void ListsTest::printLines()
{
    QFETCH(QByteArray, rowText);
    QFETCH(QByteArray, line);
    ReadingTable table(ListKind::FileList);
    const int row = rowText.isNull() ? 0 : 1;
    if (row == 1)
        table.appendRowText(rowText.toStdString());
    QCOMPARE(QByteArray::fromStdString(printLine(table, row)), line);
}

void ListsTest::printedDocument()
{
    ReadingTable table(ListKind::FileList);
    table.appendRowText("1");
    table.appendRowText("2");
    // Five blank lines, the header, the rule and two data rows.
    QCOMPARE(printedLineCount(table.rowCount()), 5 + 1 + 1 + 2);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(printedLine(table, i), std::string());
    QCOMPARE(printedLine(table, 5), printLine(table, 0));
    const std::string rule = printedLine(table, 6);
    // The rule is 200 characters long in all, one more than a line of normal cells.
    QCOMPARE(QByteArray::fromStdString(rule), QByteArray("  ") + QByteArray(198, '-'));
    QCOMPARE(printedLine(table, 7), printLine(table, 1));
    QCOMPARE(printedLine(table, 8), printLine(table, 2));

    // Pages of 4 lines: breaks before lines 4 and 8, none before the first line.
    std::vector<int> breaks;
    for (int i = 0; i < 9; ++i)
        if (startsNewPage(i, 4))
            breaks.push_back(i);
    QCOMPARE(breaks, (std::vector<int>{4, 8}));
}

void ListsTest::fileFilterInQtForm()
{
    // Qt takes the patterns from the parentheses in each description, so the separate pattern is
    // left out and ";;" joins the entries.
    QCOMPARE(QString::fromStdString(listtext::qtFileFilter(listtext::kDataFileFilter)),
             QStringLiteral("Data Files (*.tnd);;All Files (*.*)"));
    const auto entries = listtext::fileFilterEntries(listtext::kDataFileFilter);
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].description + "|" + entries[0].pattern,
             std::string("Data Files (*.tnd)|*.tnd"));
    QCOMPARE(entries[1].description + "|" + entries[1].pattern,
             std::string("All Files (*.*)|*.*"));
}

// No application object is created. The signal spies work without one because they are called
// directly, but a test that needs an event loop would not run under this main().
QTEST_APPLESS_MAIN(ListsTest)
#include "tst_lists.moc"
