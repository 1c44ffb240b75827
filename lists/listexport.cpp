#include "listexport.h"

#include "filetransfer.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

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

QString exportCsvFile(const ReadingListWindow &window, CsvFormat format, const QString &fileName)
{
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return QCoreApplication::translate("exportCsvFile", "It is not a regular file.");
    // Unbuffered, as saving writes: a write that fails can tell why.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    QString problem = writeCsvFile(window, format, file);
    if (problem.isEmpty() && !file.commit())
        problem = file.errorString();
    return problem;
}

CsvFormat localeCsvFormat()
{
    const QString point = QLocale().decimalPoint();
    return csvFormatFor(point == QLatin1String(",") ? ',' : '.');
}
