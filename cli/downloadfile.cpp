/*
 * Turns a finished memory download into the chosen format and puts it in the target's place.
 * open() must succeed first; write() then takes writeWorkbook() for Xlsx and writeText() for the
 * other formats. Both return an empty string for success or the reason for failure, and only an
 * empty one leads to the commit. Each reading goes through m_printer on either path, so judging()
 * has its counts even for formats that show no verdicts.
 */
#include "downloadfile.h"

#include "datafile.h"
#include "readingtable.h"
#include "rowreadings.h"
#include "xlsxworkbook.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace {

OutputFormat printedAs(FileFormat format)
{
    switch (format) {
    case FileFormat::Csv:
        return OutputFormat::Csv;
    case FileFormat::Json:
        return OutputFormat::Json;
    case FileFormat::Cgats:
        return OutputFormat::Cgats;
    case FileFormat::Tnd:
    case FileFormat::Xlsx:
        break;
    }
    // Only judged: the data file and the workbook have no place for verdicts.
    return OutputFormat::Text;
}

// The Data List's rows: its header, then record i as "i" and its 27 values.
void fillTable(ReadingTable &table, RowReadings &readings, const MemoryDownload &download)
{
    // rowCount() - 1 is the row just appended, which ties each reading to its own text.
    // download.rows needs an entry for every reading, in the same order.
    for (std::size_t i = 0; i < download.readings.size(); ++i) {
        table.appendRowText(download.rows[i]);
        readings.add(table.rowCount() - 1, download.readings[i]);
    }
}

} // namespace

std::string memoryDataFileText(const MemoryDownload &download)
{
    ReadingTable table(ListKind::DataList);
    RowReadings readings;
    fillTable(table, readings, download);
    return dataFileText(table);
}

DownloadFile::DownloadFile(const std::string &fileName, FileFormat format,
                           const StandardJudge *judge)
    : m_file(QFile::decodeName(QByteArray::fromStdString(fileName))), m_format(format),
      m_printer(printedAs(format), ReadingPrinter::Source::Memory, judge, true)
{
}

bool DownloadFile::open(std::string &problem)
{
    if (m_file.open(QIODevice::WriteOnly))
        return true;
    problem = m_file.errorString().toStdString();
    return false;
}

std::string DownloadFile::writeText(const MemoryDownload &download, std::string_view created)
{
    std::string text;
    if (m_format == FileFormat::Tnd) {
        text = memoryDataFileText(download);
    } else {
        text = m_printer.begin();
    }
    // Judged in any case; printed where the format has room for it.
    for (std::size_t i = 0; i < download.readings.size(); ++i) {
        // Records are numbered from 1, so index 0 is printed as 1. For Tnd the call still counts
        // the verdict, and only its text is dropped.
        std::string line = m_printer.reading(int(i) + 1, download.readings[i]);
        if (m_format != FileFormat::Tnd)
            text += line;
    }
    if (m_format != FileFormat::Tnd)
        text += m_printer.end(created);
    // A short write counts as a failure too, so a file cut off by a full disk is not committed.
    if (m_file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return m_file.errorString().toStdString();
    return {};
}

std::string DownloadFile::writeWorkbook(const MemoryDownload &download)
{
    ReadingTable table(ListKind::DataList);
    RowReadings readings;
    fillTable(table, readings, download);
    // Called for the verdict counts alone; the returned text is not used.
    for (std::size_t i = 0; i < download.readings.size(); ++i)
        m_printer.reading(int(i) + 1, download.readings[i]);
    // The library writes the file by its name: the writer's own file.
    XlsxWorkbook book(QFile::encodeName(m_file.nameForLibrary()).toStdString(),
                      QFile::encodeName(QDir::tempPath()).toStdString());
    const std::string sheet =
        "Data List " + QDate::currentDate().toString(Qt::ISODate).toStdString();
    if (!book.addSheet(sheet, table, readings))
        return book.problem();
    if (!book.close()) {
        // The library tells only that writing failed; the system tells why.
        const QString why = m_file.whyWritesFail();
        return why.isEmpty() ? book.problem() : why.toStdString();
    }
    return {};
}

bool DownloadFile::write(const MemoryDownload &download, std::string_view created,
                         std::string &problem)
{
    problem = m_format == FileFormat::Xlsx ? writeWorkbook(download) : writeText(download, created);
    // The commit is skipped once there is a problem, and its own failure is reported the same way.
    if (problem.empty() && !m_file.commit())
        problem = m_file.errorString().toStdString();
    if (!problem.empty())
        m_file.close();
    return problem.empty();
}
