/*
 * Turns reading lists into CSV files or workbooks and proposes names and formats for them. CSV
 * rows are gathered in a buffer and handed to a device piece by piece; for a file, that device is
 * a SafeFileWriter, whose commit() comes last. A workbook goes through the same kind of writer,
 * but the library writes it by file name. Failures travel as texts, an empty one meaning success.
 */
#include "listexport.h"

#include "filetransfer.h"
#include "listtexts.h"
#include "readinglist.h"
#include "safefilewriter.h"
#include "xlsxworkbook.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <string>

namespace {

constexpr std::size_t kWritePiece = 64 * 1024;

} // namespace

QString writeCsvFile(const ReadingList &list, CsvFormat format, QIODevice &device)
{
    const ExportCells cells(list.table(), list.readings(), format.decimalPoint);
    std::string piece(kUtf8Bom);
    piece.reserve(kWritePiece + 1024);
    const int rows = cells.rowCount();
    for (int row = 0; row < rows; ++row) {
        appendCsvRecord(piece, cells, row, allExportColumns(), format.separator);
        // With 200-byte records a piece goes out after 328 of them (3 + 328 * 200 = 65603 bytes,
        // past 65536); the last row sends whatever is left.
        if (piece.size() >= kWritePiece || row == rows - 1) {
            const QString problem = writeAll(device, piece.data(), qint64(piece.size()));
            piece.clear();
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

QString exportCsvFile(const ReadingList &list, CsvFormat format, const QString &fileName,
                      bool *inPlace)
{
    SafeFileWriter file(fileName);
    QString problem;
    // commit() is reached only when opening and every write succeeded; its own failure is reported
    // as well.
    if (!file.open(QIODevice::WriteOnly))
        problem = file.errorString();
    else if (problem = writeCsvFile(list, format, file); problem.isEmpty() && !file.commit())
        problem = file.errorString();
    if (inPlace)
        *inPlace = file.writtenInPlace();
    return problem;
}

QString exportWorkbookFile(const std::vector<WorkbookSheet> &sheets, const QString &fileName,
                           bool *inPlace)
{
    SafeFileWriter file(fileName);
    // A lambda, so that each step can return its own reason while inPlace is still filled in
    // below, on failure too.
    const QString problem = [&]() -> QString {
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // The library writes the file by its name: the writer's own file, which
        // then takes the target's place as any other.
        XlsxWorkbook book(QFile::encodeName(file.nameForLibrary()).toStdString(),
                          QFile::encodeName(QDir::tempPath()).toStdString());
        for (const WorkbookSheet &sheet : sheets)
            if (!book.addSheet(sheet.name.toStdString(), sheet.list->table(),
                               sheet.list->readings()))
                return QString::fromStdString(book.problem());
        // The workbook must be closed, and so fully written, before commit() puts the file in its
        // place.
        if (!book.close()) {
            // The library tells only that writing failed; the system tells why.
            const QString why = file.whyWritesFail();
            return why.isEmpty() ? QString::fromStdString(book.problem()) : why;
        }
        if (!file.commit())
            return file.errorString();
        return {};
    }();
    if (inPlace)
        *inPlace = file.writtenInPlace();
    return problem;
}

QString listOwnName(const ReadingList &list)
{
    if (const QString base = QFileInfo(list.fileName()).completeBaseName(); !base.isEmpty())
        return base;
    QDate date = QDate::currentDate();
    // The first dated row in list order decides, not the earliest date; rows without a reading or
    // a date are passed over.
    for (int row = 1; row < list.rowCount(); ++row) {
        if (const Reading *reading = list.readings().find(row); reading && reading->takenAt) {
            const ReadingTime &t = *reading->takenAt;
            date = QDate(t.year, t.month, t.day);
            break;
        }
    }
    const std::string_view caption = listtext::caption(list.kind());
    return QString::fromLatin1(caption.data(), qsizetype(caption.size())) + QLatin1Char(' ') +
           date.toString(Qt::ISODate);
}

CsvFormat localeCsvFormat()
{
    // Only a comma selects the comma format; any other sign counts as a point.
    const QString point = QLocale().decimalPoint();
    return csvFormatFor(point == QLatin1String(",") ? ',' : '.');
}
