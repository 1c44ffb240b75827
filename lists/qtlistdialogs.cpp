#include "qtlistdialogs.h"

#include "listtexts.h"
#include "userchoices.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>

namespace {

// The patterns a filter entry matches with. "*.*" stands for every file, as it
// does where the filter comes from; Qt matches it only against names with a dot.
QStringList matchingPatterns(const std::string &pattern)
{
    QStringList patterns;
    for (const QString &p : QString::fromStdString(pattern).split(';', Qt::SkipEmptyParts))
        patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
    return patterns;
}

// A name chosen earlier in this run keeps its folder; a bare name, or none, starts
// in the folder this dialog used last time.
QString startIn(userchoices::Folder which, const QString &startName)
{
    if (QFileInfo(startName).isAbsolute())
        return startName;
    const QString folder = userchoices::lastFolder(which);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return startName;
    return startName.isEmpty() ? folder : QDir(folder).filePath(startName);
}

std::optional<QString> runFileDialog(QWidget *parent, QFileDialog::AcceptMode mode,
                                     const QString &startName)
{
    const auto which = mode == QFileDialog::AcceptSave ? userchoices::Folder::Save
                                                       : userchoices::Folder::Open;
    const std::unique_ptr<QFileDialog> dialog =
        dataFileDialog(parent, mode, startIn(which, startName));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog->selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    userchoices::rememberFolder(which, name);
    return name;
}

} // namespace

std::unique_ptr<QFileDialog> dataFileDialog(QWidget *parent, QFileDialog::AcceptMode mode,
                                            const QString &startName)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    // The platform's dialog would match "*.*" as it stands; only Qt's own lets
    // the entry match every file (on Windows "*.*" does so by itself).
#ifndef Q_OS_WIN
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog->setNameFilter(
        QString::fromStdString(listtext::qtFileFilter(listtext::kDataFileFilter)));
    if (!startName.isEmpty()) {
        const QFileInfo start(startName);
        if (start.isDir()) {
            dialog->setDirectory(startName);
        } else {
            dialog->setDirectory(start.absolutePath());
            dialog->selectFile(start.fileName());
        }
    }
    // The dialog has applied the entry's own patterns when it reports the choice:
    // put the matching ones in their place.
    if (auto *model = dialog->findChild<QFileSystemModel *>()) {
        const auto entries = listtext::fileFilterEntries(listtext::kDataFileFilter);
        QObject::connect(dialog.get(), &QFileDialog::filterSelected, model,
                         [model, entries](const QString &chosen) {
                             for (const listtext::FileFilterEntry &entry : entries)
                                 if (QString::fromStdString(entry.description) == chosen)
                                     model->setNameFilters(matchingPatterns(entry.pattern));
                         });
    }
    // Qt also gives the typed name the entry's suffix, "*" for "*.*" ("a.tnd"
    // becomes "a.*"): a name nobody means, so the name stays as it was.
    auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (mode == QFileDialog::AcceptSave && nameEdit) {
        auto names = std::make_shared<std::pair<QString, QString>>(QString(), nameEdit->text());
        QObject::connect(nameEdit, &QLineEdit::textChanged, nameEdit, [names](const QString &t) {
            *names = {names->second, t}; // the name before the last change, and now
        });
        QObject::connect(dialog.get(), &QFileDialog::filterSelected, nameEdit, [nameEdit, names] {
            if (nameEdit->text().endsWith(QLatin1String(".*")))
                nameEdit->setText(names->first);
        });
    }
    return dialog;
}

std::optional<QString> QtListDialogs::chooseSaveName(QWidget *parent, const QString &startName)
{
    // The name is kept exactly as chosen: no default suffix is added.
    return runFileDialog(parent, QFileDialog::AcceptSave, startName);
}

std::optional<QString> QtListDialogs::chooseOpenName(QWidget *parent, const QString &startName)
{
    return runFileDialog(parent, QFileDialog::AcceptOpen, startName);
}

bool QtListDialogs::setUpPrinter(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtListDialogs::showProblem(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, {}, text);
}

bool QtListDialogs::confirmDiscard(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, {}, text, QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Discard;
}

ListDialogs::UnsavedAnswer QtListDialogs::askAboutUnsaved(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tintrix"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // Enter keeps the readings; Escape or closing the box changes nothing.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    default:
        return UnsavedAnswer::Cancel;
    }
}

void QtListDialogs::showNotice(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tintrix"), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool QtListDialogs::offerLeftRows(QWidget *parent, const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tintrix"), text, QMessageBox::NoButton,
                    parent);
    box.setInformativeText(detail);
    QPushButton *putBack = box.addButton(QMessageBox::tr("Put Back"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QMessageBox::tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(putBack);
    // Closing the box loses nothing: the rows come back and can be discarded later.
    box.setEscapeButton(putBack);
    box.exec();
    return box.clickedButton() != discard;
}

std::optional<ExportChoice> QtListDialogs::chooseExportFile(QWidget *parent,
                                                            const QString &startName,
                                                            CsvFormat proposed)
{
    // The format is chosen with the file type, so that one dialog asks both.
    const QString commaPoint = QFileDialog::tr("CSV, comma-separated, decimal point (*.csv)");
    const QString semicolonComma =
        QFileDialog::tr("CSV, semicolon-separated, decimal comma (*.csv)");
    const QString workbook = QFileDialog::tr("Excel workbook (*.xlsx)");
    QFileDialog dialog(parent, QFileDialog::tr("Export"),
                       startIn(userchoices::Folder::Export, startName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({commaPoint, semicolonComma, workbook, QFileDialog::tr("All Files (*)")});
    const bool startsWorkbook = startName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    dialog.selectNameFilter(startsWorkbook              ? workbook
                            : proposed.separator == ';' ? semicolonComma
                                                        : commaPoint);
    auto suffixFor = [&](const QString &filter) {
        return filter == workbook ? QStringLiteral("xlsx") : QStringLiteral("csv");
    };
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    // The name shown takes the suffix of the type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(suffixFor(filter));
        auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameEdit || filter == dialog.nameFilters().constLast())
            return;
        const QString typed = nameEdit->text();
        const QString own = QFileInfo(typed).completeBaseName();
        const QString suffix = QFileInfo(typed).suffix().toLower();
        if (!own.isEmpty() && (suffix == QLatin1String("csv") || suffix == QLatin1String("xlsx")))
            nameEdit->setText(own + QLatin1Char('.') + suffixFor(filter));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    userchoices::rememberFolder(userchoices::Folder::Export, name);
    const QString filter = dialog.selectedNameFilter();
    // A name's own suffix says what it is, whatever type is selected: a CSV file
    // is never written under ".xlsx", nor a workbook under ".csv". "All Files"
    // keeps the proposed CSV format.
    const QString suffix = QFileInfo(name).suffix().toLower();
    const bool asWorkbook = suffix == QLatin1String("xlsx") ||
                            (filter == workbook && suffix != QLatin1String("csv"));
    if (asWorkbook)
        return ExportChoice{name, proposed, true};
    const CsvFormat format = filter == semicolonComma ? kCsvSemicolonComma
                             : filter == commaPoint   ? kCsvCommaPoint
                                                      : proposed;
    return ExportChoice{name, format};
}

std::optional<QString> QtListDialogs::chooseImageFile(QWidget *parent, const QString &startName)
{
    const QString png = QFileDialog::tr("PNG picture (*.png)");
    const QString svg = QFileDialog::tr("SVG drawing (*.svg)");
    QFileDialog dialog(parent, QFileDialog::tr("Save Image"),
                       startIn(userchoices::Folder::Export, startName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({png, svg});
    const bool startsSvg = startName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    dialog.selectNameFilter(startsSvg ? svg : png);
    dialog.setDefaultSuffix(startsSvg ? QStringLiteral("svg") : QStringLiteral("png"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString name = dialog.selectedFiles().constFirst();
    if (name.isEmpty())
        return std::nullopt;
    userchoices::rememberFolder(userchoices::Folder::Export, name);
    return name;
}
