#pragma once

#include "readingtable.h"

#include <string>

// The printed table: a plain monospaced listing, one line per grid row.
//
// A row's line is column 0 right-aligned in 10 characters, then columns 1 to 27
// right-aligned in 7 characters each, without separators: 199 characters when
// every text fits. A text longer than its field is printed whole, pushing the
// rest of that line to the right, so no digit is ever lost.
std::string printLine(const ReadingTable &table, int row);

// Two spaces and 198 hyphens, printed once under the header line.
std::string printRuleLine();

// The length in characters of the longest line the table prints (the rule line's
// 200 at least).
int widestPrintedLine(const ReadingTable &table);

// The document as a run of lines: five empty lines, the header line (row 0), the
// rule line, then one line per data row. printedLineCount gives how many lines a
// table of rowCount rows (header included) prints, printedLine the text of one.
constexpr int kPrintBlankLines = 5;
int printedLineCount(int rowCount);
std::string printedLine(const ReadingTable &table, int index);

// Lines run down the page; a line that does not fit starts a new page, so page
// breaks come every linesPerPage lines. The blank lines, header and rule are
// only on the first page.
constexpr bool startsNewPage(int index, int linesPerPage)
{
    return index > 0 && linesPerPage > 0 && index % linesPerPage == 0;
}
