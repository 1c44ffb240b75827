#pragma once

#include "rownumbers.h"

#include <span>
#include <string>
#include <string_view>

// Exporting a list for spreadsheets: CSV files and the TAB-separated text of a copy.

// Field separator and decimal point. Spreadsheets in locales with a decimal
// comma expect semicolons between fields.
struct CsvFormat {
    char separator = ',';
    char decimalPoint = '.';
};
constexpr CsvFormat kCsvCommaPoint{',', '.'};
constexpr CsvFormat kCsvSemicolonComma{';', ','};
// The format that goes with a locale's decimal point.
constexpr CsvFormat csvFormatFor(char localeDecimalPoint)
{
    return localeDecimalPoint == ',' ? kCsvSemicolonComma : kCsvCommaPoint;
}

// Export columns: 0 (time, record number or a file's first field), 1 to 27 the
// values, then the computed ΔE00 and ΔE CMC(2:1) (numericcolumn::kDe2000, kCmc21).
constexpr int kExportColumns = 30;

// The texts a list exports, at the full precision known: a row with a Reading
// gives its values in exact thousandths ("95.678", "-0.000") and, for a live
// row, its date and time in ISO 8601 ("2024-03-07T09:05:07"); a row without one
// gives its cells as they stand, plain decimals among them with the chosen
// decimal point, and a text that begins like a formula after an apostrophe.
// Colour differences have four decimals and are empty where the row has no valid
// differences. Row 0 gives the headers: the grid's, then "DE00" and "DEcmc(2:1)".
class ExportCells {
public:
    ExportCells(const ReadingTable &table, const RowReadings &readings, char decimalPoint = '.');

    int rowCount() const { return m_table.rowCount(); }
    // Appends the text of one cell to out (unquoted).
    void appendCell(std::string &out, int row, int column) const;
    std::string cell(int row, int column) const;
    // Appends the given cells of a row as one record: each field quoted where
    // needed (appendCsvField), joined by the separator, ended by CR LF.
    void appendRecord(std::string &out, int row, std::span<const int> columns,
                      char separator) const;

private:
    class Row;

    const ReadingTable &m_table;
    const RowReadings &m_readings;
    char m_point;
};

// Appends a field as RFC 4180 asks: in double quotes, its own double quotes
// doubled, when it holds the separator, a double quote, CR or LF; otherwise as it is.
void appendCsvField(std::string &out, std::string_view field, char separator);

// Appends one record: the given columns of a row (row 0: the header line), each
// field quoted where needed, joined by the separator and ended by CR LF.
void appendCsvRecord(std::string &out, const ExportCells &cells, int row,
                     std::span<const int> columns, char separator);

// Every export column, 0 to 29.
std::span<const int> allExportColumns();

// Cells are bytes as a data file holds them, one character each (Latin-1);
// exports are UTF-8: appends text as UTF-8.
void appendLatin1AsUtf8(std::string &out, std::string_view text);

// The byte order mark that lets spreadsheets recognise UTF-8, at the file's start.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The text of a copy: the header line, then one line per given row, of the given
// columns, TAB-separated and quoted where a cell holds a TAB, a double quote or a
// line break, so that it pastes into a spreadsheet cell for cell.
std::string tabSeparatedText(const ExportCells &cells, std::span<const int> rows,
                             std::span<const int> columns);

// A whole CSV text (the mark, the header line, every data row) for small lists
// and tests; the program writes large lists piece by piece with appendCsvRecord.
std::string csvText(const ExportCells &cells, CsvFormat format);
