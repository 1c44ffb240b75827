/*
 * Turns a ReadingTable into fixed-width text, built line by line on request: printedLine maps a
 * document index to a blank, header, rule or data line, and printedLineCount bounds that index.
 */
#include "printlayout.h"

#include <algorithm>

namespace {

void appendField(std::string &line, std::string_view text, std::size_t width)
{
    // Without this test the unsigned difference would wrap for a text longer than its field.
    if (text.size() < width)
        line.append(width - text.size(), ' ');
    line += text;
}

} // namespace

std::string printLine(const ReadingTable &table, int row)
{
    std::string line;
    line.reserve(10 + 27 * 7);
    appendField(line, table.cell(row, 0), 10);
    for (int column = 1; column < kGridColumns; ++column)
        appendField(line, table.cell(row, column), 7);
    return line;
}

std::string printRuleLine()
{
    return "  " + std::string(198, '-');
}

int widestPrintedLine(const ReadingTable &table)
{
    std::size_t widest = printRuleLine().size();
    for (int row = 0; row < table.rowCount(); ++row)
        widest = std::max(widest, printLine(table, row).size());
    return int(widest);
}

int printedLineCount(int rowCount)
{
    return rowCount > 0 ? kPrintBlankLines + rowCount + 1 : kPrintBlankLines;
}

std::string printedLine(const ReadingTable &table, int index)
{
    if (index < kPrintBlankLines)
        return {};
    if (index == kPrintBlankLines)
        return printLine(table, 0);
    if (index == kPrintBlankLines + 1)
        return printRuleLine();
    // The blank lines and the rule are taken off: index 7 gives row 7 - 5 - 1 = 1, the first data
    // row.
    return printLine(table, index - kPrintBlankLines - 1);
}
