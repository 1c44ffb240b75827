#pragma once

#include "cliarguments.h"
#include "memorydownload.h"
#include "readingprinter.h"
#include "safefilewriter.h"

#include <optional>
#include <string>

class StandardJudge;

// The records as the Data List saves them in a data file.
std::string memoryDataFileText(const MemoryDownload &download);

// A memory download written into the file named with --out, the way Tintrix
// writes every user's file (SafeFileWriter): the file is made beside the target
// before the download starts, so that a folder that takes no file is told at
// once, and takes the target's place only once it is whole; a download cut short
// or a failed write leaves any earlier file as it was.
//
// tnd: a data file, exactly as the Data List saves it. csv: as the Data List's
// export (comma and decimal point, UTF-8 with its mark). json, cgats: as
// tintrix-cli prints them. xlsx: a workbook of one sheet, as the Data List's
// export. With a standard, CSV, JSON and CGATS carry each reading's verdict.
class DownloadFile {
public:
    DownloadFile(const std::string &fileName, FileFormat format, const StandardJudge *judge);

    // Makes the file the records go into; false with the reason.
    bool open(std::string &problem);
    // Writes the records and puts the file in its place; false with the reason.
    // `created`: when the records were read, for a CGATS file's header.
    bool write(const MemoryDownload &download, std::string_view created, std::string &problem);

    // How the readings stood against the standard (after write()).
    const ReadingPrinter &judging() const { return m_printer; }

private:
    std::string writeText(const MemoryDownload &download, std::string_view created);
    std::string writeWorkbook(const MemoryDownload &download);

    SafeFileWriter m_file;
    FileFormat m_format;
    ReadingPrinter m_printer;
};
