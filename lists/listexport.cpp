#include "listexport.h"

#include "filetransfer.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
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

QString writeCsvFile(const ReadingListWindow &window, CsvFormat format, QIODevice &device)
{
    const ExportCells cells(window.table(), window.model()->readings(), format.decimalPoint);
    std::string piece(kUtf8Bom);
    piece.reserve(kWritePiece + 1024);
    const int rows = cells.rowCount();
    for (int row = 0; row < rows; ++row) {
        appendCsvRecord(piece, cells, row, allExportColumns(), format.separator);
        if (piece.size() >= kWritePiece || row == rows - 1) {
            const QString problem = writeAll(device, piece.data(), qint64(piece.size()));
            piece.clear();
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

QString exportCsvFile(const ReadingListWindow &window, CsvFormat format, const QString &fileName,
                      bool *inPlace)
{
    SafeFileWriter file(fileName);
    QString problem;
    if (!file.open(QIODevice::WriteOnly))
        problem = file.errorString();
    else if (problem = writeCsvFile(window, format, file); problem.isEmpty() && !file.commit())
        problem = file.errorString();
    if (inPlace)
        *inPlace = file.writtenInPlace();
    return problem;
}

QString exportWorkbookFile(const std::vector<WorkbookSheet> &sheets, const QString &fileName,
                           bool *inPlace)
{
    SafeFileWriter file(fileName);
    const QString problem = [&]() -> QString {
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // The library writes the file by its name: the writer's own file, which
        // then takes the target's place as any other.
        XlsxWorkbook book(QFile::encodeName(file.nameForLibrary()).toStdString(),
                          QFile::encodeName(QDir::tempPath()).toStdString());
        for (const WorkbookSheet &sheet : sheets)
            if (!book.addSheet(sheet.name.toStdString(), sheet.list->table(),
                               sheet.list->model()->readings()))
                return QString::fromStdString(book.problem());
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

QString listOwnName(const ReadingListWindow &window)
{
    if (const QString base = QFileInfo(window.fileName()).completeBaseName(); !base.isEmpty())
        return base;
    QDate date = QDate::currentDate();
    for (int row = 1; row < window.rowCount(); ++row) {
        if (const Reading *reading = window.model()->readings().find(row);
            reading && reading->takenAt) {
            const ReadingTime &t = *reading->takenAt;
            date = QDate(t.year, t.month, t.day);
            break;
        }
    }
    return ReadingListWindow::caption(window.kind()) + QLatin1Char(' ') +
           date.toString(Qt::ISODate);
}

CsvFormat localeCsvFormat()
{
    const QString point = QLocale().decimalPoint();
    return csvFormatFor(point == QLatin1String(",") ? ',' : '.');
}
