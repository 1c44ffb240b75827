#pragma once

#include "csvexport.h"

#include <QString>

#include <vector>

class QIODevice;
class ReadingList;

// Writes a list's rows as CSV (see csvText: the UTF-8 mark, the header
// line, every row at the full precision known, the computed colour differences)
// to device, piece by piece. The device's error text when a write fails,
// otherwise an empty text.
QString writeCsvFile(const ReadingList &list, CsvFormat format, QIODevice &device);

// Exports into fileName the way every user's file is written (see
// SafeFileWriter): beside the target first, replacing it only once complete, so a
// failed export leaves any earlier file of that name as it was. The reason when it
// fails, otherwise an empty text; inPlace, where given, tells whether the earlier
// file was being written in place (its folder takes no new files).
QString exportCsvFile(const ReadingList &list, CsvFormat format, const QString &fileName,
                      bool *inPlace = nullptr);

// A sheet of a workbook: a list and the name it goes by.
struct WorkbookSheet {
    const ReadingList *list;
    QString name;
};
// Exports lists into one spreadsheet workbook (.xlsx, see XlsxWorkbook), one
// sheet each, in the same way as exportCsvFile.
QString exportWorkbookFile(const std::vector<WorkbookSheet> &sheets, const QString &fileName,
                           bool *inPlace = nullptr);

// A list's own name, for its exports: the name of the file it was opened from or
// last saved to, without folder and suffix; otherwise its caption and the date
// of its first reading, or today's ("List 2024-05-01").
QString listOwnName(const ReadingList &list);

// The format a user's locale suggests: semicolons and a decimal comma where the
// locale writes numbers with a comma.
CsvFormat localeCsvFormat();
