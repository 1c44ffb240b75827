#pragma once

#include <QString>

#include <memory>

class QPrinter;
class SafeFileWriter;

// A printout that the print dialog sends into a file ("Print to File", a PDF) is
// written as every user's file is (see SafeFileWriter): the printer writes into
// the writer's own file, which takes the chosen name's place once the printout is
// complete. A name that is no regular file is refused before anything is printed.
class PrinterFile {
public:
    // Sends the printer's file output, if it has one, into a writer's file;
    // problem() tells why not.
    explicit PrinterFile(QPrinter &printer);
    ~PrinterFile();
    PrinterFile(const PrinterFile &) = delete;
    PrinterFile &operator=(const PrinterFile &) = delete;

    // Once the printout has ended: puts the file in place if it is whole (a PDF
    // that a full disk cut short is not). True also without a file; otherwise
    // false with problem(). Without commit() the file is discarded.
    bool commit();
    // Once a printout has failed: whether for the file's sake (problem() then
    // tells why); the file is discarded in any case.
    bool fileFailed();
    // Why the file could not be written ("the file ... could not be written:
    // reason"), or empty.
    const QString &problem() const { return m_problem; }

private:
    bool fail(const QString &reason);
    bool whole();

    std::unique_ptr<SafeFileWriter> m_file;
    QString m_problem;
};
