/*
 * Builds each dialog on the heap, shows it with open() and returns at once; the answer comes later
 * through the callback. WA_DeleteOnClose lets each dialog remove itself, whether it is accepted or
 * cancelled, so callers keep no pointer. The save dialog has no separate controls for format and
 * revisions: the chosen name filter carries both, and the handler turns it back into the two flags
 * of LibraryExportChoice.
 */
#include "standardsdialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The handler of the export dialog compares these texts whole, so the four must differ from one
// another and be offered exactly as they stand here.
const QString kCgatsCurrent = QStringLiteral("CGATS, current revisions (*.txt)");
const QString kCgatsEvery = QStringLiteral("CGATS, every revision (*.txt)");
const QString kCsvCurrent = QStringLiteral("CSV, current revisions (*.csv)");
const QString kCsvEvery = QStringLiteral("CSV, every revision (*.csv)");

} // namespace

void QtStandardsDialogs::chooseImportFile(QWidget *parent, const QString &startFolder,
                                          std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Import Standards"), startFolder,
                                   QStringLiteral("Standards (*.txt *.cgats *.it8 *.csv);;"
                                                  "All Files (*)"));
    dialog->setObjectName(QStringLiteral("ImportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // fileSelected comes only when the user accepts, so Cancel leaves `chosen` uncalled.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen](const QString &name) { chosen(name); });
    dialog->open();
}

void QtStandardsDialogs::chooseExportFile(QWidget *parent, const QString &startName,
                                          std::function<void(const LibraryExportChoice &)> chosen)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Export Standards"), startName);
    dialog->setObjectName(QStringLiteral("ExportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters({kCgatsCurrent, kCgatsEvery, kCsvCurrent, kCsvEvery});
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [dialog, chosen](const QString &name) {
                         const QString filter = dialog->selectedNameFilter();
                         LibraryExportChoice choice;
                         // Each flag is true for two of the four filters: kCsvEvery, for example,
                         // gives cgats false and everyRevision true.
                         choice.cgats = filter == kCgatsCurrent || filter == kCgatsEvery;
                         choice.everyRevision = filter == kCgatsEvery || filter == kCsvEvery;
                         choice.fileName = name;
                         // A bare name gets the suffix of its format: "blue" becomes "blue.csv"
                         // under a CSV filter. A name that has a suffix is kept as typed.
                         if (QFileInfo(name).suffix().isEmpty())
                             choice.fileName += choice.cgats ? ".txt" : ".csv";
                         chosen(choice);
                     });
    dialog->open();
}

void QtStandardsDialogs::showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     const QString &detail)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Standards"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("StandardsMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!detail.isEmpty())
        box->setInformativeText(detail);
    box->open();
}
