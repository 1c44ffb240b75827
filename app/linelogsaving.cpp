#include "linelogsaving.h"

#include "safefilewriter.h"
#include "userchoices.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include <memory>

namespace {

std::optional<QString> chooseWithDialog(QWidget *parent, const QString &proposed)
{
    const QString name =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Save Line Log"), proposed,
                                     QStringLiteral("Line logs (*.txt);;All files (*)"));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void showWithBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QStringLiteral("Save Line Log"), text);
}

// The reason when it fails, otherwise an empty text.
QString writeLog(const QString &fileName, const std::string &text, bool &inPlace)
{
    SafeFileWriter file(fileName);
    QString problem;
    if (!file.open(QIODevice::WriteOnly))
        problem = file.errorString();
    else if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        problem = file.errorString();
    else if (!file.commit())
        problem = file.errorString();
    inPlace = file.writtenInPlace();
    return problem;
}

} // namespace

QString proposedLineLogName()
{
    const QString name =
        QStringLiteral("tintrix-line-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    const QString folder = userchoices::lastFolder(userchoices::Folder::Export);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void addLineLogSaving(QWidget &window, DialogRunner outsideExchanges, LineLogSaving saving)
{
    auto *menu = window.findChild<QMenu *>(QStringLiteral("HelpMenu"));
    if (!menu || !saving.text)
        return;
    if (!outsideExchanges)
        outsideExchanges = [](std::function<void()> dialog) { dialog(); };
    if (!saving.chooseFile)
        saving.chooseFile = chooseWithDialog;
    if (!saving.showProblem)
        saving.showProblem = showWithBox;
    auto *entry = new QAction(QStringLiteral("Save line log…"), menu);
    entry->setObjectName(QStringLiteral("SaveLineLog"));
    QAction *about = menu->findChild<QAction *>(QStringLiteral("About"));
    menu->insertAction(about, entry);
    QObject::connect(entry, &QAction::triggered, &window, [&window, outsideExchanges, saving] {
        // The log as it stands now, not when the dialog closes.
        auto text = std::make_shared<const std::string>(saving.text());
        // A modal dialog: not inside an exchange with the meter.
        outsideExchanges([&window, saving, text] {
            const auto name = saving.chooseFile(&window, proposedLineLogName());
            if (!name)
                return;
            bool inPlace = false;
            const QString problem = writeLog(*name, *text, inPlace);
            if (!problem.isEmpty())
                saving.showProblem(
                    &window, QStringLiteral("The line log could not be saved as\n"
                                            "%1\n\n%2\n\n%3")
                                 .arg(*name, problem, SafeFileWriter::earlierFileText(inPlace)));
        });
    });
}
