#pragma once

#include "settingsexchange.h"
#include "standardlibrary.h"
#include "standardsdialogs.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;
class StandardEditor;
class StandardsTableModel;
struct Reading;

// "Standards": the library of standards. A table of the current revision of
// each standard (name, revision, target L*a*b*, its critical rules), the
// details of the one selected, and keys to make a new standard, edit one (an
// edit is stored as its next revision), make one from the meter's target and
// tolerances read with "Cal", and import and export the library as CGATS or CSV.
class StandardsWindow : public QWidget {
    Q_OBJECT
public:
    // The library is kept in `store`; `user` is recorded as the maker of what is
    // added. Without dialogs, Qt's own are shown.
    StandardsWindow(StandardStore &store, std::string user, StandardsDialogs *dialogs = nullptr,
                    QWidget *parent = nullptr);
    ~StandardsWindow() override;

    // What "Cal" read last, for "Make from "Cal"" (the key waits for it).
    void setMeterSettings(std::optional<MeterSettings> settings);
    // "Make standard" from a reading: the editor, filled with it, for a new standard.
    StandardEditor *makeFromReading(const Reading &reading, const QString &name);

    // Reads the library from its store again, keeping the selection.
    void reload();

    const StandardLibrary &library() const { return m_library; }
    QTableView *table() const { return m_table; }
    StandardsTableModel *model() const { return m_model; }
    // The editor open from this window, if any.
    StandardEditor *editor() const { return m_editor; }
    QString detailText() const;
    // The selected standard's current revision.
    std::optional<Standard> selected() const;
    void select(const QUuid &id);

signals:
    // A standard was added, edited or imported.
    void libraryChanged();

private:
    void newStandard();
    void editStandard();
    void makeFromCal();
    void importLibrary();
    void exportLibrary();
    void importFile(const QString &fileName);
    void exportFile(const LibraryExportChoice &choice);
    StandardEditor *openEditor(const Standard &base, const QString &title, bool newRevision);
    void fill();
    void showDetail();
    void message(QMessageBox::Icon icon, const QString &text, const QString &detail = {});

    std::unique_ptr<StandardsDialogs> m_ownDialogs;
    StandardsDialogs *m_dialogs;
    StandardLibrary m_library;
    std::optional<MeterSettings> m_settings;
    QPointer<StandardEditor> m_editor;
    QString m_folder; // where the file dialogs start
    StandardsTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_fromCal = nullptr;
    QPushButton *m_export = nullptr;
};
