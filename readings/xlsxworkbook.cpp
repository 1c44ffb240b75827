/*
 * Turns reading tables into the sheets of an .xlsx file through libxlsxwriter. The constructor
 * starts the workbook and makes the cell formats, addSheet writes one table from the header row
 * downwards, and close has the library put the file together. The library runs in its
 * constant-memory mode, which lets go of a row once a later one is begun, so cells must be written
 * row by row. A failed call returns false. While m_workbook is null, after a failed start or after
 * close, addSheet and close do nothing but return false.
 */
#include "xlsxworkbook.h"

#include "colour.h"
#include "csvexport.h"
#include "statistics.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace {

// The grid's tint of the computed columns.
constexpr lxw_color_t kComputedTint = 0xFFF8C8;
// Counted in characters, not bytes, and a suffix such as " (2)" has to fit within it too.
constexpr std::size_t kMaxSheetName = 31;
// Column widths in characters: the date and time, the values.
constexpr double kFirstColumnWidth = 19;
constexpr double kValueColumnWidth = 10;

// libxlsxwriter takes UTF-8 while table cells are Latin-1: the single byte E9 (é) has to become C3
// A9.
std::string utf8(std::string_view latin1)
{
    std::string out;
    appendLatin1AsUtf8(out, latin1);
    return out;
}

std::string folded(const std::string &name)
{
    std::string lower = name;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of non-ASCII letters are where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// The first count characters of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t characters = 0, end = 0;
    while (end < text.size()) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The loop stops at
        // the first byte of the character after the last wanted one, so no multi-byte character is
        // cut in two: one character of "éa" is two bytes.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == count)
            break;
        ++end;
    }
    return std::string(text.substr(0, end));
}

} // namespace

// The length alone tells the two forms apart, 8 characters for "09:05:07" and 7 for "9:05:07"; the
// colons and digits are then checked at fixed places.
std::optional<double> timeOfDayFraction(std::string_view text)
{
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const std::size_t hourDigits = text.size() == 8 ? 2 : 1;
    // The length is compared first, so the two index accesses stay inside the text.
    if (text.size() != hourDigits + 6 || text[hourDigits] != ':' || text[hourDigits + 3] != ':')
        return std::nullopt;
    const auto hour = digits(0, hourDigits), minute = digits(hourDigits + 1, 2),
               second = digits(hourDigits + 4, 2);
    // Refusing 24:00:00 and a second of 60 keeps the result below one day.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // 09:05:07 is 32400 + 300 + 7 = 32707 seconds, about 0.37855 of a day.
    return (*hour * 3600 + *minute * 60 + *second) / 86400.0;
}

// The order of the steps matters: cutting the name can leave an apostrophe at its end, so
// apostrophes go after the cut, and the test for an empty name comes after both. "L*a*b*" becomes
// "L_a_b_", and a name of nothing but apostrophes becomes "Sheet".
std::string sheetNameFor(std::string_view name)
{
    std::string clean;
    for (const char c : name)
        clean += std::string_view(":\\/?*[]").find(c) == std::string_view::npos ? c : '_';
    clean = firstCharacters(clean, kMaxSheetName);
    while (!clean.empty() && clean.front() == '\'')
        clean.erase(clean.begin());
    while (!clean.empty() && clean.back() == '\'')
        clean.pop_back();
    if (clean.empty())
        return "Sheet";
    // Excel keeps this name for a sheet of its own.
    if (folded(clean) == "history")
        return clean + '_';
    return clean;
}

XlsxWorkbook::XlsxWorkbook(const std::string &fileName, const std::string &temporaryFolder)
    : m_temporaryFolder(temporaryFolder)
{
    lxw_workbook_options options{};
    // Rows go to a working file as they are written: a list of 100,000 rows does
    // not sit in memory as cells.
    options.constant_memory = LXW_TRUE;
    // Points into the member, not the parameter, so the text lasts as long as this object.
    options.tmpdir = m_temporaryFolder.empty() ? nullptr : m_temporaryFolder.data();
    m_workbook = workbook_new_opt(fileName.c_str(), &options);
    if (!m_workbook) {
        m_problem = "The workbook could not be started.";
        return;
    }
    // The formats belong to the workbook and are shared by its sheets, so they must not be used
    // once it is closed or freed.
    Formats &f = m_formats;
    f.header = workbook_add_format(m_workbook);
    format_set_bold(f.header);
    f.computedHeader = workbook_add_format(m_workbook);
    format_set_bold(f.computedHeader);
    format_set_italic(f.computedHeader);
    format_set_bg_color(f.computedHeader, kComputedTint);
    f.value = workbook_add_format(m_workbook);
    format_set_num_format(f.value, "0.000");
    f.computed = workbook_add_format(m_workbook);
    format_set_num_format(f.computed, "0.0000");
    format_set_italic(f.computed);
    format_set_bg_color(f.computed, kComputedTint);
    f.dateTime = workbook_add_format(m_workbook);
    format_set_num_format(f.dateTime, "yyyy-mm-dd hh:mm:ss");
    f.time = workbook_add_format(m_workbook);
    format_set_num_format(f.time, "hh:mm:ss");
}

XlsxWorkbook::~XlsxWorkbook()
{
    // A workbook never closed writes nothing, but its memory must go.
    if (m_workbook)
        lxw_workbook_free(m_workbook);
}

// A failure while cells are being written leaves the sheet in the workbook and its name taken.
bool XlsxWorkbook::addSheet(std::string_view listName, const ReadingTable &table,
                            const RowReadings &readings)
{
    if (!m_workbook)
        return false;
    // Unique among the sheets, as spreadsheets compare names (ignoring case).
    const std::string base = sheetNameFor(listName);
    std::string name = base;
    // Each try starts from base again, so suffixes do not pile up, and base is shortened to make
    // room: " (2)" leaves it 27 characters, " (10)" only 26. After a sheet "Batch", a list "batch"
    // becomes "batch (2)".
    for (int n = 2; m_sheetNames.count(folded(name)); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = firstCharacters(base, kMaxSheetName - suffix.size()) + suffix;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(m_workbook, name.c_str());
    if (!sheet) {
        m_problem = "The sheet \"" + name + "\" could not be added.";
        return false;
    }
    m_sheetNames.insert(folded(name));

    const Formats &f = m_formats;
    worksheet_freeze_panes(sheet, 1, 1);
    worksheet_set_column(sheet, 0, 0, kFirstColumnWidth, nullptr);
    worksheet_set_column(sheet, 1, kExportColumns - 1, kValueColumnWidth, nullptr);

    auto fail = [&](lxw_error error) {
        m_problem = lxw_strerror(error);
        return false;
    };
    // True means carry on; on an error the library's reason goes into m_problem first, so callers
    // need only return false.
    auto write = [&](lxw_error error) { return error == LXW_NO_ERROR || !fail(error); };
    // A number a spreadsheet cannot hold (past a double's range) is left out.
    auto number = [&](int row, int column, double x, lxw_format *format) {
        // A number left out counts as written, so the row carries on with an empty cell.
        return !std::isfinite(x) ||
               write(worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), x, format));
    };
    auto text = [&](int row, int column, std::string_view latin1, lxw_format *format) {
        return latin1.empty() ||
               write(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                            utf8(latin1).c_str(), format));
    };
    // A cell of a row without a reading: what it holds, as a spreadsheet keeps it.
    auto cell = [&](int row, int column, std::string_view latin1) {
        // Numbers are tried before times. A decimal too large for a double is not dropped here but
        // falls through to text, which keeps its digits.
        if (const auto x = parsePlainDecimal(latin1); x && std::isfinite(*x))
            return number(row, column, *x, nullptr);
        // Only the first column holds times of day.
        if (const auto t = timeOfDayFraction(latin1); t && column == 0)
            return number(row, column, *t, f.time);
        return text(row, column, latin1, nullptr);
    };

    // The header row.
    for (int column = 0; column < kGridColumns; ++column)
        if (!text(0, column, table.cell(0, column), f.header))
            return false;
    // The column numbers serve directly as the sheet's zero-based columns, because column 0 holds
    // the date and time: 28 is column AC, 29 is AD.
    for (const int column : {numericcolumn::kDe2000, numericcolumn::kCmc21}) {
        if (!text(0, column, computedColumnName(column), f.computedHeader) ||
            !write(worksheet_write_comment(
                sheet, 0, lxw_col_t(column),
                column == numericcolumn::kDe2000
                    ? "Computed by Tintrix: CIEDE2000 colour difference of the row's L*a*b* "
                      "from the target behind its differences. Not sent by the meter."
                    : "Computed by Tintrix: CMC(2:1) colour difference of the row's L*a*b* "
                      "from the target behind its differences. Not sent by the meter.")))
            return false;
    }

    // Row 0 is the header in the table and in the sheet alike, so a table row keeps its number.
    for (int row = 1; row < table.rowCount(); ++row) {
        const Reading *reading = readings.find(row);
        if (reading) {
            if (reading->takenAt) {
                const ReadingTime &t = *reading->takenAt;
                lxw_datetime when{t.year, t.month, t.day, t.hour, t.minute, double(t.second)};
                if (!write(worksheet_write_datetime(sheet, lxw_row_t(row), 0, &when, f.dateTime)))
                    return false;
            } else if (!cell(row, 0, table.cell(row, 0))) {
                return false;
            }
            // Values come from the reading as numbers, not from text: formatThousandths would cut
            // 123.456 to "123.4".
            for (int i = 1; i <= value::kCount; ++i)
                if (reading->present(i) && !number(row, i, reading->number(i), f.value))
                    return false;
        } else {
            const RowCells cells = splitRow(table.rowText(row));
            for (int column = 0; column < kGridColumns; ++column)
                if (!cell(row, column, cells[std::size_t(column)]))
                    return false;
        }
        // Comes before the loop moves on, while the row can still take cells. A row without a
        // colour pair keeps both computed cells empty.
        if (const auto pair = colourPairOfRow(table, readings, row)) {
            const ComputedDifferences d = computedDifferences(*pair);
            if (!number(row, numericcolumn::kDe2000, d.de2000, f.computed) ||
                !number(row, numericcolumn::kCmc21, d.cmc21, f.computed))
                return false;
        }
    }
    return true;
}

bool XlsxWorkbook::close()
{
    if (!m_workbook)
        return false;
    // workbook_close frees the workbook even when it fails. Clearing the member first keeps the
    // destructor from freeing it a second time.
    const lxw_error error = workbook_close(std::exchange(m_workbook, nullptr));
    if (error != LXW_NO_ERROR) {
        m_problem = lxw_strerror(error);
        return false;
    }
    return true;
}
