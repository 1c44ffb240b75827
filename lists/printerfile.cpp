/*
 * Routes a printer's file output through a SafeFileWriter. The constructor swaps the output name,
 * so it must run before printing starts; commit() or fileFailed() comes once printing has ended.
 * The first reason for failure stays in m_problem and blocks commit().
 */
#include "printerfile.h"

#include "safefilewriter.h"

#include <QCoreApplication>
#include <QPrinter>

PrinterFile::PrinterFile(QPrinter &printer)
{
    const QString name = printer.outputFileName();
    if (name.isEmpty())
        return;
    m_file = std::make_unique<SafeFileWriter>(name);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(m_file->errorString());
        return;
    }
    printer.setOutputFileName(m_file->nameForLibrary());
}

// Defined here because unique_ptr needs the complete SafeFileWriter to delete it.
PrinterFile::~PrinterFile() = default;

bool PrinterFile::fail(const QString &reason)
{
    m_problem = QCoreApplication::translate("PrinterFile", "the file\n%1\ncould not be written: %2")
                    .arg(m_file->fileName(), reason);
    return false;
}

bool PrinterFile::whole()
{
    // The printer says nothing of a write that failed: a whole PDF ends with its
    // end-of-file mark.
    if (m_file->lastBytes(64).trimmed().endsWith("%%EOF"))
        return true;
    const QString why = m_file->whyWritesFail();
    return fail(why.isEmpty()
                    ? QCoreApplication::translate("PrinterFile", "The printout is incomplete.")
                    : why);
}

bool PrinterFile::commit()
{
    if (!m_file)
        return true;
    if (!m_problem.isEmpty() || !whole())
        return false;
    if (!m_file->commit())
        return fail(m_file->errorString());
    return true;
}

bool PrinterFile::fileFailed()
{
    if (!m_file)
        return false;
    // whole() also fills in m_problem through fail(), which reads the file's name, so it has to
    // run before the reset.
    const bool failed = !m_problem.isEmpty() || !whole();
    m_file.reset();
    return failed;
}
