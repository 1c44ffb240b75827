#include "listexport.h"

#include "filetransfer.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "safefilewriter.h"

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

CsvFormat localeCsvFormat()
{
    const QString point = QLocale().decimalPoint();
    return csvFormatFor(point == QLatin1String(",") ? ',' : '.');
}
