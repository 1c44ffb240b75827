/*
 * Builds the text lines for one row of a list: a heading that depends on the kind of list, then
 * its values, differences, computed differences, one further quantity and a verdict. Each value's
 * text comes from the row's reading if there is one, else from the table's cell, while the
 * computed figures and the verdict rest on the row's numbers. The first two lines are there for
 * every row; the later ones depend on what the row holds and on the arguments.
 */
#include "rowdescription.h"

#include "colour.h"
#include "plotquantity.h"
#include "reading.h"

#include <cstdio>

namespace {

// Strips spaces only, not tabs. A text that is empty or all spaces gives an empty string, which
// describeRow tests for.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string decimals3(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", x);
    return text;
}

} // namespace

std::vector<std::string> describeRow(const ReadingTable &table, const RowReadings &readings,
                                     ListKind kind, int row, int quantity,
                                     const std::optional<Tolerances> &tolerances)
{
    const Reading *reading = readings.find(row);
    const std::string first = trimmed(table.cell(row, 0));
    const std::string number = std::to_string(row);
    std::string head;
    switch (kind) {
    case ListKind::List:
        if (reading && reading->takenAt) {
            std::string when = isoDateTimeText(*reading->takenAt);
            // Index 10 follows a ten-character YYYY-MM-DD date, so date and time then read as two
            // words.
            when[10] = ' ';
            head = "Row " + number + ", " + when;
        } else {
            head = "Row " + number + ", " + first;
        }
        break;
    case ListKind::DataList:
        head = "No. " + first + " (row " + number + ")";
        break;
    case ListKind::FileList:
        head = first.empty() ? "Row " + number : "Row " + number + ", " + first;
        break;
    }
    auto valueText = [&](int column) {
        // Without a reading, the value number doubles as the cell's column; column 0 holds the
        // row's first field.
        return reading ? exactValueText(*reading, column) : trimmed(table.cell(row, column));
    };
    auto line = [&](std::initializer_list<int> columns) {
        std::string text;
        for (int column : columns) {
            const std::string value = valueText(column);
            // Skipped before the separator is added, so a missing value in the middle leaves no
            // gap.
            if (value.empty())
                continue;
            if (!text.empty())
                text += "   ";
            text += std::string(quantityName(column)) + ' ' + value;
        }
        return text;
    };
    std::vector<std::string> lines{head, line({value::L, value::A, value::B})};
    if (std::string differences = line({value::DL, value::Da, value::Db, value::DEab});
        !differences.empty())
        lines.push_back(differences);
    const RowNumbers numbers = rowNumbers(table, readings, row);
    if (const auto pair = colourPairOf(numbers)) {
        const ComputedDifferences d = computedDifferences(*pair);
        lines.push_back(
            std::string(quantityName(numericcolumn::kDe2000)) + ' ' + decimals3(d.de2000) + "   " +
            std::string(quantityName(numericcolumn::kCmc21)) + ' ' + decimals3(d.cmc21));
    }
    // A quantity with a place above is not repeated, even if this row has no value for it there.
    const bool shown = quantity == value::L || quantity == value::A || quantity == value::B ||
                       quantity == value::DL || quantity == value::Da || quantity == value::Db ||
                       quantity == value::DEab || quantity == numericcolumn::kDe2000 ||
                       quantity == numericcolumn::kCmc21;
    if (!shown) {
        // Numbers up to kCount have a text of their own and keep its digits; a computed quantity
        // has only its number, so 1.23456 reads 1.235.
        if (const auto x = quantityValue(numbers, quantity))
            lines.push_back(std::string(quantityName(quantity)) + ' ' +
                            (quantity <= value::kCount ? valueText(quantity) : decimals3(*x)));
    }
    if (tolerances) {
        // The empty judgement is tested first because the later branches dereference it.
        const auto judgement = judge(numbers, *tolerances);
        lines.push_back(!judgement                      ? "No differences"
                        : *judgement == Judgement::Pass ? "Pass"
                        : *judgement == Judgement::Warn ? "Warn"
                                                        : "Fail");
    }
    return lines;
}
