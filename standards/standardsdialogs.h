#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// A file to export a library into: its name, its format, and whether every
// revision goes in or only the current one of each standard.
struct LibraryExportChoice {
    QString fileName;
    bool cgats = true;
    bool everyRevision = false;
};

// The dialogs of the library window, behind one interface so that tests answer
// them. None of them waits in an event loop of its own: each answers through its
// callback (and not at all on Cancel), so that an exchange with the meter that
// runs meanwhile is never held up by an open dialog.
class StandardsDialogs {
public:
    virtual ~StandardsDialogs() = default;

    // The open dialog for a CGATS or CSV file.
    virtual void chooseImportFile(QWidget *parent, const QString &startFolder,
                                  std::function<void(const QString &)> chosen) = 0;
    // The save dialog, offering CGATS and CSV, current revisions or every revision.
    virtual void chooseExportFile(QWidget *parent, const QString &startName,
                                  std::function<void(const LibraryExportChoice &)> chosen) = 0;
    // A message; `detail` may be empty.
    virtual void showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                             const QString &detail) = 0;
};

// The dialogs as Qt shows them, each opened without an event loop of its own.
class QtStandardsDialogs : public StandardsDialogs {
public:
    void chooseImportFile(QWidget *parent, const QString &startFolder,
                          std::function<void(const QString &)> chosen) override;
    void chooseExportFile(QWidget *parent, const QString &startName,
                          std::function<void(const LibraryExportChoice &)> chosen) override;
    void showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                     const QString &detail) override;
};
