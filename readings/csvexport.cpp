#include "csvexport.h"

#include "statistics.h"

#include <charconv>
#include <numeric>
#include <optional>

void appendLatin1AsUtf8(std::string &out, std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
}

namespace {

// A text cell as a spreadsheet reads it: one that begins like a formula ("=",
// "+", "-", "@", or a TAB or CR before one) gets an apostrophe first, the mark
// of a text, so that a hand-made file's "=HYPERLINK(...)" or "@SUM(...)" is shown
// and not run when the export is opened. Numbers ("-5") go out unchanged.
void appendTextCell(std::string &out, std::string_view text)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos &&
        !parsePlainDecimal(text))
        out += '\'';
    appendLatin1AsUtf8(out, text);
}

void appendWithPoint(std::string &out, std::string_view number, char point)
{
    const std::size_t from = out.size();
    out += number;
    if (point != '.')
        for (std::size_t i = from; i < out.size(); ++i)
            if (out[i] == '.')
                out[i] = point;
}

void appendFixed4(std::string &out, double x, char point)
{
    char text[32];
    // to_chars, unlike printf, ignores the C locale's decimal point.
    const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 4);
    appendWithPoint(out, std::string_view(text, std::size_t(result.ptr - text)), point);
}

} // namespace

// One row of an export, prepared once for all its cells: its reading, or its
// cells split apart, and its colour differences when first asked for.
class ExportCells::Row {
public:
    Row(const ExportCells &cells, int row)
        : m_cells(cells), m_row(row), m_reading(cells.m_readings.find(row))
    {
        if (!m_reading)
            m_text = splitRow(cells.m_table.rowText(row));
    }

    // Appends a cell; false when its text may need quoting (text as it stands in
    // the table), true when it is made of digits, signs, points and colons.
    bool appendCell(std::string &out, int column)
    {
        const char point = m_cells.m_point;
        if (m_row == 0) {
            if (column >= numericcolumn::kDe2000)
                out += computedColumnName(column);
            else
                appendTextCell(out, m_cells.m_table.cell(0, column));
            return false;
        }
        if (column >= numericcolumn::kDe2000) {
            if (!m_differencesKnown) {
                m_differencesKnown = true;
                const auto pair = m_reading ? colourPairOfRow(m_cells.m_table,
                                                              m_cells.m_readings, m_row)
                                            : colourPairOf(m_text);
                if (pair)
                    m_differences = computedDifferences(*pair);
            }
            if (m_differences)
                appendFixed4(out, column == numericcolumn::kDe2000 ? m_differences->de2000
                                                                   : m_differences->cmc21,
                             point);
            return true;
        }
        if (m_reading) {
            if (column != 0) {
                appendExactValue(out, *m_reading, column, point);
                return true;
            }
            if (m_reading->takenAt) {
                out += isoDateTimeText(*m_reading->takenAt);
                return true;
            }
            appendTextCell(out, m_cells.m_table.cell(m_row, 0));
            return false;
        }
        const std::string_view text = m_text[static_cast<std::size_t>(column)];
        if (column > 0 && parsePlainDecimal(text)) {
            appendWithPoint(out, text, point);
            return true;
        }
        appendTextCell(out, text);
        return false;
    }

private:
    const ExportCells &m_cells;
    int m_row;
    const Reading *m_reading;
    RowCells m_text{};
    bool m_differencesKnown = false;
    std::optional<ComputedDifferences> m_differences;
};

ExportCells::ExportCells(const ReadingTable &table, const RowReadings &readings, char decimalPoint)
    : m_table(table), m_readings(readings), m_point(decimalPoint)
{
}

void ExportCells::appendCell(std::string &out, int row, int column) const
{
    Row(*this, row).appendCell(out, column);
}

std::string ExportCells::cell(int row, int column) const
{
    std::string text;
    appendCell(text, row, column);
    return text;
}

void ExportCells::appendRecord(std::string &out, int row, std::span<const int> columns,
                               char separator) const
{
    Row cells(*this, row);
    std::string field;
    bool first = true;
    for (const int column : columns) {
        if (!first)
            out += separator;
        first = false;
        // Numbers go straight out; a number's point is never its separator.
        const std::size_t at = out.size();
        if (cells.appendCell(out, column) && m_point != separator)
            continue;
        field.assign(out, at);
        out.resize(at);
        appendCsvField(out, field, separator);
    }
    out += "\r\n";
}

void appendCsvField(std::string &out, std::string_view field, char separator)
{
    bool quote = false;
    for (const char c : field)
        quote = quote || c == separator || c == '"' || c == '\r' || c == '\n';
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvRecord(std::string &out, const ExportCells &cells, int row,
                     std::span<const int> columns, char separator)
{
    cells.appendRecord(out, row, columns, separator);
}

std::span<const int> allExportColumns()
{
    static const auto columns = [] {
        std::array<int, kExportColumns> all{};
        std::iota(all.begin(), all.end(), 0);
        return all;
    }();
    return columns;
}

std::string tabSeparatedText(const ExportCells &cells, std::span<const int> rows,
                             std::span<const int> columns)
{
    std::string text;
    appendCsvRecord(text, cells, 0, columns, '\t');
    for (const int row : rows)
        appendCsvRecord(text, cells, row, columns, '\t');
    return text;
}

std::string csvText(const ExportCells &cells, CsvFormat format)
{
    std::string text(kUtf8Bom);
    for (int row = 0; row < cells.rowCount(); ++row)
        appendCsvRecord(text, cells, row, allExportColumns(), format.separator);
    return text;
}
