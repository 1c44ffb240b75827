#include "csvexport.h"

#include "statistics.h"

#include <charconv>
#include <numeric>

namespace {

// Cells are bytes as a data file holds them, one character each (Latin-1);
// exports are UTF-8.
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

ExportCells::ExportCells(const ReadingTable &table, const ListReadings &readings, char decimalPoint)
    : m_table(table), m_readings(readings), m_point(decimalPoint)
{
}

void ExportCells::appendCell(std::string &out, int row, int column) const
{
    if (row == 0) {
        if (column >= numericcolumn::kDe2000)
            out += computedColumnName(column);
        else
            appendLatin1AsUtf8(out, m_table.cell(0, column));
        return;
    }
    if (column >= numericcolumn::kDe2000) {
        if (const auto pair = colourPairOfRow(m_table, m_readings, row)) {
            const ComputedDifferences d = computedDifferences(*pair);
            appendFixed4(out, column == numericcolumn::kDe2000 ? d.de2000 : d.cmc21, m_point);
        }
        return;
    }
    if (const Reading *reading = m_readings.find(row)) {
        if (column == 0) {
            if (reading->takenAt)
                out += isoDateTimeText(*reading->takenAt);
            else
                appendLatin1AsUtf8(out, m_table.cell(row, 0));
        } else {
            out += exactValueText(*reading, column, m_point);
        }
        return;
    }
    const std::string_view text = m_table.cell(row, column);
    if (column > 0 && parsePlainDecimal(text))
        appendWithPoint(out, text, m_point);
    else
        appendLatin1AsUtf8(out, text);
}

std::string ExportCells::cell(int row, int column) const
{
    std::string text;
    appendCell(text, row, column);
    return text;
}

void appendCsvField(std::string &out, std::string_view field, char separator)
{
    const bool quote = field.find_first_of(std::string{separator, '"', '\r', '\n'}) !=
                       std::string_view::npos;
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
    std::string field;
    bool first = true;
    for (const int column : columns) {
        if (!first)
            out += separator;
        first = false;
        field.clear();
        cells.appendCell(field, row, column);
        appendCsvField(out, field, separator);
    }
    out += "\r\n";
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
