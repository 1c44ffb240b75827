#include "listdialogs.h"

#include "listtexts.h"
#include "userchoices.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QString fileFilter()
{
    return QString::fromStdString(listtext::qtFileFilter(listtext::kDataFileFilter));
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

std::optional<QString> chosen(userchoices::Folder which, const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    userchoices::rememberFolder(which, name);
    return name;
}

} // namespace

std::optional<QString> QtListDialogs::chooseSaveName(QWidget *parent, const QString &startName)
{
    // The name is kept exactly as chosen: no default suffix is added.
    const auto which = userchoices::Folder::Save;
    return chosen(which,
                  QFileDialog::getSaveFileName(parent, {}, startIn(which, startName), fileFilter()));
}

std::optional<QString> QtListDialogs::chooseOpenName(QWidget *parent, const QString &startName)
{
    const auto which = userchoices::Folder::Open;
    return chosen(which,
                  QFileDialog::getOpenFileName(parent, {}, startIn(which, startName), fileFilter()));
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
