#pragma once

#include "csvexport.h"

#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// A file to export into: a CSV file with its field separator and decimal point,
// or a spreadsheet workbook (.xlsx).
struct ExportChoice {
    QString fileName;
    CsvFormat format;
    bool workbook = false;
};

// The dialogs the reading lists show, behind one interface so that tests answer
// them without native dialogs.
class ListDialogs {
public:
    virtual ~ListDialogs() = default;

    // The save-as dialog: data file filter first, the overwrite question for an
    // existing file; starts at startName. The chosen path, or nothing on Cancel.
    virtual std::optional<QString> chooseSaveName(QWidget *parent, const QString &startName) = 0;

    // The open dialog, with the same filter; starts at startName.
    virtual std::optional<QString> chooseOpenName(QWidget *parent, const QString &startName) = 0;

    // The print set-up dialog (printer, orientation, copies); false on Cancel.
    virtual bool setUpPrinter(QWidget *parent, QPrinter &printer) = 0;

    // A message box telling why an action failed.
    virtual void showProblem(QWidget *parent, const QString &text) = 0;

    // Asks whether unsaved readings may be discarded; true to discard them.
    virtual bool confirmDiscard(QWidget *parent, const QString &text) = 0;

    // What to do with unsaved readings as their window closes.
    enum class UnsavedAnswer { Save, Discard, Cancel };
    // Asks it: Save, Discard or Cancel. Dialogs that offer no Save ask
    // confirmDiscard() instead.
    virtual UnsavedAnswer askAboutUnsaved(QWidget *parent, const QString &text)
    {
        return confirmDiscard(parent, text) ? UnsavedAnswer::Discard : UnsavedAnswer::Cancel;
    }

    // A warning that must not hold up what is running (live logging goes on
    // under it). Dialogs that have no such box show it as a problem.
    virtual void showNotice(QWidget *parent, const QString &text) { showProblem(parent, text); }

    // At start, the rows a run left in its live journal: true puts them back
    // into List, false discards them. Dialogs that do not ask put them back.
    virtual bool offerLeftRows(QWidget *parent, const QString &text, const QString &detail)
    {
        (void)parent, (void)text, (void)detail;
        return true;
    }

    // The export dialog: a file name and its type, one of the two CSV formats
    // (proposed: the one offered first) or a workbook (offered first for a start
    // name ending in ".xlsx"); nothing on Cancel. Dialogs that offer no export
    // answer Cancel.
    virtual std::optional<ExportChoice> chooseExportFile(QWidget *parent, const QString &startName,
                                                         CsvFormat proposed)
    {
        (void)parent, (void)startName, (void)proposed;
        return std::nullopt;
    }

    // The dialog for saving a chart: a PNG or SVG file name (the type chosen in
    // the dialog gives a name without one its suffix); nothing on Cancel.
    // Dialogs that offer no pictures answer Cancel.
    virtual std::optional<QString> chooseImageFile(QWidget *parent, const QString &startName)
    {
        (void)parent, (void)startName;
        return std::nullopt;
    }
};
