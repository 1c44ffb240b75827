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
