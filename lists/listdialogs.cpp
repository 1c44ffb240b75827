/*
 * Puts the reading lists' questions to the user through Qt's own modal dialogs and boils each
 * outcome down to a plain value. Cancel comes back as false or as no value, so callers never see
 * Qt's result codes. No state is kept between calls: start names and the proposed format come in
 * with the call, and the open and save dialogs share one filter and one test for Cancel.
 */
#include "listdialogs.h"

#include "listtexts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QString fileFilter()
{
    return QString::fromStdString(listtext::qtFileFilter(listtext::kDataFileFilter));
}

// Qt's static file dialogs return an empty name on Cancel; here that becomes no value.
std::optional<QString> chosen(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

std::optional<QString> QtListDialogs::chooseSaveName(QWidget *parent, const QString &startName)
{
    // The name is kept exactly as chosen: no default suffix is added.
    return chosen(QFileDialog::getSaveFileName(parent, {}, startName, fileFilter()));
}

std::optional<QString> QtListDialogs::chooseOpenName(QWidget *parent, const QString &startName)
{
    return chosen(QFileDialog::getOpenFileName(parent, {}, startName, fileFilter()));
}

// The dialog edits the caller's printer itself, so after true the accepted settings are already in
// it.
bool QtListDialogs::setUpPrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtListDialogs::showProblem(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, {}, text);
}

// Cancel is the default button, and closing the box counts as Cancel too, so only a deliberate
// Discard gives true.
bool QtListDialogs::confirmDiscard(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, {}, text, QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Discard;
}

std::optional<ExportChoice> QtListDialogs::chooseExportFile(QWidget *parent,
                                                            const QString &startName,
                                                            CsvFormat proposed)
{
    // The format is chosen with the file type, so that one dialog asks both.
    const QString commaPoint = QFileDialog::tr("CSV, comma-separated, decimal point (*.csv)");
    const QString semicolonComma =
        QFileDialog::tr("CSV, semicolon-separated, decimal comma (*.csv)");
    QFileDialog dialog(parent, QFileDialog::tr("Export"), startName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({commaPoint, semicolonComma,
                           QFileDialog::tr("All Files (*)")});
    // Must follow setNameFilters(), since it picks one of the filters set there.
    dialog.selectNameFilter(proposed.separator == ';' ? semicolonComma : commaPoint);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    // "All Files" keeps the proposed format.
    const QString filter = dialog.selectedNameFilter();
    // The filter is recognised by its translated text, so these must be the very strings offered
    // above.
    const CsvFormat format = filter == semicolonComma ? kCsvSemicolonComma
                             : filter == commaPoint   ? kCsvCommaPoint
                                                      : proposed;
    return ExportChoice{name, format};
}
