#pragma once

#include "listdialogs.h"

#include <QFileDialog>

#include <memory>

// The save-as (AcceptSave) or open (AcceptOpen) dialog for data files: the
// filter's entries with the first preselected, starting at startName. Qt's own
// dialog, where every entry matches what it says: "All Files (*.*)" lists every
// file, also names without a dot.
std::unique_ptr<QFileDialog> dataFileDialog(QWidget *parent, QFileDialog::AcceptMode mode,
                                            const QString &startName);

// The program's own dialogs: Qt's file dialogs, QPrintDialog and message boxes.
// The file dialogs start in the folder their kind used last, this run or an
// earlier one, unless the start name carries a folder of its own.
class QtListDialogs : public ListDialogs {
public:
    std::optional<QString> chooseSaveName(QWidget *parent, const QString &startName) override;
    std::optional<QString> chooseOpenName(QWidget *parent, const QString &startName) override;
    bool setUpPrinter(QWidget *parent, QPrinter &printer) override;
    void showProblem(QWidget *parent, const QString &text) override;
    bool confirmDiscard(QWidget *parent, const QString &text) override;
    UnsavedAnswer askAboutUnsaved(QWidget *parent, const QString &text) override;
    void showNotice(QWidget *parent, const QString &text) override;
    bool offerLeftRows(QWidget *parent, const QString &text, const QString &detail) override;
    std::optional<ExportChoice> chooseExportFile(QWidget *parent, const QString &startName,
                                                 CsvFormat proposed) override;
    std::optional<QString> chooseImageFile(QWidget *parent, const QString &startName) override;
};
