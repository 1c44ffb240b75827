#pragma once

#include "rownumbers.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

struct lxw_format;
struct lxw_workbook;

// A spreadsheet workbook (Office Open XML, ".xlsx") of reading lists, one sheet
// per list, written with libxlsxwriter. Unlike a CSV file it is read the same in
// every locale: numbers are numbers, not texts with a decimal separator.
//
// A sheet holds the columns of a CSV export (see ExportCells) in a header row,
// frozen with the first column, and one row per list row:
// - a live row's date and time as a date-time cell ("yyyy-mm-dd hh:mm:ss");
// - a reading's values as numbers, exactly the meter's thousandths, shown with
//   three decimals; a value the meter did not send is an empty cell;
// - a row without a reading (from a file): plain decimals as numbers, a time of
//   day ("09:05:07") as a time, anything else as text (a text never runs as a
//   formula, whatever it begins with);
// - the computed ΔE00 and ΔE CMC(2:1) at full precision, shown with four
//   decimals, in italics on the grid's tint, their headers carrying a note that
//   they are computed and not sent by the meter.
class XlsxWorkbook {
public:
    // The workbook is written into fileName by close(); its working files go
    // into temporaryFolder meanwhile (empty: the system's).
    XlsxWorkbook(const std::string &fileName, const std::string &temporaryFolder);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    // Adds a sheet named after the list (see sheetNameFor; made unique in the
    // workbook) holding all rows of the table. False when it fails (problem()).
    bool addSheet(std::string_view listName, const ReadingTable &table,
                  const RowReadings &readings);
    // Writes the file and ends the workbook. False when it fails (problem(): the
    // library's reason, which is no system's reason for a failed write).
    bool close();
    const std::string &problem() const { return m_problem; }

private:
    struct Formats {
        lxw_format *header = nullptr;
        lxw_format *computedHeader = nullptr;
        lxw_format *value = nullptr;
        lxw_format *computed = nullptr;
        lxw_format *dateTime = nullptr;
        lxw_format *time = nullptr;
    };

    lxw_workbook *m_workbook = nullptr;
    std::string m_temporaryFolder;
    Formats m_formats;
    std::set<std::string> m_sheetNames; // folded to lower case, as Excel compares them
    std::string m_problem;
};

// A sheet name spreadsheets accept, from a list's name: at most 31 characters,
// none of : \ / ? * [ ], no apostrophe first or last, never empty ("Sheet"),
// never Excel's own "History". name is UTF-8.
std::string sheetNameFor(std::string_view name);

// A time of day "hh:mm:ss" (or "h:mm:ss") as a fraction of a day, as spreadsheets
// keep times; nothing for anything else.
std::optional<double> timeOfDayFraction(std::string_view text);
