/*
 * Shows the current revision of each standard in a table with its details below, and lets the user
 * make, edit, import and export standards. The library holds the data; the model holds a copy for
 * the table, so whatever changes the library has to call fill, which copies it again and restores
 * the selection. Making and editing both go through openEditor, whose callback stores the result.
 * Dialogs answer through callbacks too, so no action here waits for the user. libraryChanged is
 * emitted only after something was really stored, and after the table has been refilled.
 */
#include "standardswindow.h"

#include "librarycgats.h"
#include "librarycsv.h"
#include "makestandard.h"
#include "standardeditor.h"
#include "standardstablemodel.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

// Without `dialogs` the window makes and owns the Qt ones; dialogs passed in stay the caller's and
// must outlive the window. Members are initialised in the order of their declaration, so
// m_ownDialogs has to be declared before m_dialogs, which reads it.
StandardsWindow::StandardsWindow(StandardStore &store, std::string user, StandardsDialogs *dialogs,
                                 QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<QtStandardsDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()), m_library(store, std::move(user)),
      m_folder(QDir::homePath())
{
    setObjectName(QStringLiteral("Standards"));
    setWindowTitle(QStringLiteral("Standards"));

    auto *keys = new QHBoxLayout;
    // The button is made without a parent; it gets the window as its parent when `keys` joins the
    // window's layout. It is returned so that keys that are enabled and disabled later can be
    // kept.
    const auto key = [&](const char *name, const QString &text, void (StandardsWindow::*slot)()) {
        auto *button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, slot);
        keys->addWidget(button);
        return button;
    };
    key("NewStandard", QStringLiteral("&New…"), &StandardsWindow::newStandard);
    m_edit = key("EditStandard", QStringLiteral("&Edit…"), &StandardsWindow::editStandard);
    m_fromCal =
        key("MakeFromCal", QStringLiteral("Make from \"&Cal\""), &StandardsWindow::makeFromCal);
    keys->addStretch(1);
    key("ImportStandards", QStringLiteral("&Import…"), &StandardsWindow::importLibrary);
    m_export = key("ExportStandards", QStringLiteral("E&xport…"), &StandardsWindow::exportLibrary);

    m_model = new StandardsTableModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("StandardsTable"));
    // Has to come before the header modes and the selection connection below: the columns exist
    // only once there is a model, and setModel gives the view a new selection model.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Critical rules takes the width the other columns leave; those from Revision to B fit their
    // texts, and Name can be dragged.
    header->setSectionResizeMode(StandardsTableModel::CriticalRules, QHeaderView::Stretch);
    header->setHighlightSections(false);
    m_table->setColumnWidth(StandardsTableModel::Name, 240);
    for (const int column : {StandardsTableModel::Revision, StandardsTableModel::L,
                             StandardsTableModel::A, StandardsTableModel::B})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &StandardsWindow::showDetail);
    connect(m_table, &QTableView::doubleClicked, this, [this] { editStandard(); });

    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("StandardDetail"));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::RichText);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Many rules scroll rather than stretch the window.
    auto *detailArea = new QScrollArea;
    detailArea->setObjectName(QStringLiteral("StandardDetailArea"));
    detailArea->setWidget(m_detail);
    // The label follows the width of the area, so its text wraps and long details scroll
    // downwards.
    detailArea->setWidgetResizable(true);
    detailArea->setFrameShape(QFrame::NoFrame);
    detailArea->setMinimumHeight(fontMetrics().lineSpacing() * 6);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_table, 3);
    layout->addWidget(detailArea, 1);
    resize(800, 460);

    // These two come last because they use the widgets made above: setMeterSettings sets the "Cal"
    // key, and reload fills the table and the details, and may show a message.
    setMeterSettings(std::nullopt);
    reload();
}

StandardsWindow::~StandardsWindow() = default;

// Without settings the "Cal" key is disabled and its tooltip tells how to get them. The parameter
// has been moved from after the first line, so the rest reads m_settings.
void StandardsWindow::setMeterSettings(std::optional<MeterSettings> settings)
{
    m_settings = std::move(settings);
    m_fromCal->setEnabled(m_settings.has_value());
    m_fromCal->setToolTip(m_settings ? QStringLiteral("A standard from the meter's target No. %1 "
                                                      "and its tolerances")
                                           .arg(m_settings->settingNumber)
                                     : QStringLiteral("Read the meter's target and tolerances "
                                                      "with \"Cal\" first"));
}

void StandardsWindow::reload()
{
    std::string error;
    if (!m_library.reload(&error))
        message(QMessageBox::Warning, QStringLiteral("The library of standards cannot be read."),
                qs(error));
    // Runs after a failure too: the library then still holds what it had before, and the table
    // goes on showing that.
    fill();
}

// Brings the table in line with the library and keeps the same standard selected, even if its row
// has moved. The selection is remembered by id, as row numbers mean nothing once the standards are
// replaced.
void StandardsWindow::fill()
{
    const auto keep = selected();
    std::vector<Standard> current = m_library.current();
    std::vector<std::size_t> revisions;
    revisions.reserve(current.size());
    for (const Standard &s : current)
        revisions.push_back(m_library.revisionCount(s.id));
    {
        // Resetting the model drops the selection. The blocker keeps showDetail from running in
        // the middle of the change; it ends with this block, before rows are selected again.
        const QSignalBlocker quiet(m_table->selectionModel());
        m_model->setStandards(std::move(current), std::move(revisions));
    }
    if (keep)
        select(keep->id);
    // Reached with no selection on the first fill, or when the kept standard is gone; the first
    // row is then taken.
    if (!selected() && m_model->rowCount() > 0)
        m_table->selectRow(0);
    // Selecting a row updates the details by itself, but an empty table selects nothing, so they
    // are set here in any case.
    showDetail();
}

// Returns a copy, so that the result outlives a change of the model; fill depends on that. Nothing
// selected, or a row beyond the standards shown, gives nullopt.
std::optional<Standard> StandardsWindow::selected() const
{
    const auto rows = m_table->selectionModel()->selectedRows();
    const auto &shown = m_model->standards();
    if (rows.isEmpty() || rows.front().row() >= int(shown.size()))
        return std::nullopt;
    return shown[std::size_t(rows.front().row())];
}

// The table has one row per standard, so at most one row matches. An id that is not shown leaves
// the selection alone.
void StandardsWindow::select(const QUuid &id)
{
    const auto &shown = m_model->standards();
    for (int row = 0; row < int(shown.size()); ++row)
        if (shown[std::size_t(row)].id == id)
            m_table->selectRow(row);
}

QString StandardsWindow::detailText() const
{
    return m_detail->text();
}

// Edit needs a selected standard, while Export needs only a table that is not empty. The hint on
// how to begin is shown for an empty library; rows without a selection give an empty text.
void StandardsWindow::showDetail()
{
    const auto s = selected();
    m_edit->setEnabled(s.has_value());
    m_export->setEnabled(m_model->rowCount() > 0);
    m_detail->setText(s ? standardDetails(*s, m_library.revisionCount(s->id))
                      : m_model->rowCount() == 0
                          ? QStringLiteral("The library holds no standards yet: make one with "
                                           "New, from \"Cal\", or import a file.")
                          : QString());
}

// `newRevision` decides how the result is stored: true adds a revision to the standard with the
// same id, false makes a new standard with a new id. If an editor is open already, that one is
// returned and the arguments are not used.
StandardEditor *StandardsWindow::openEditor(const Standard &base, const QString &title,
                                            bool newRevision)
{
    // One editor at a time: a second key brings the open one forward.
    if (m_editor) {
        m_editor->raise();
        m_editor->activateWindow();
        return m_editor;
    }
    // The callback runs later, when the editor hands over its standard. It returns the reason if
    // storing failed, and nullopt if the standard was stored or the edit changed nothing.
    m_editor = new StandardEditor(
        base, title,
        [this, newRevision](const Standard &s) -> std::optional<QString> {
            const auto stored = newRevision ? m_library.addRevision(s) : m_library.addNew(s);
            if (!stored.standard && !stored.unchanged)
                return qs(stored.error);
            // fill first, since a new standard has no row until then. fill keeps the earlier
            // selection; select then moves it to the standard just stored.
            fill();
            if (stored.standard)
                select(stored.standard->id);
            if (!stored.unchanged)
                emit libraryChanged();
            return std::nullopt;
        },
        this);
    m_editor->setWindowFlag(Qt::Window);
    // Closing deletes the editor, so m_editor has to become null by then: the test at the top
    // would otherwise use a deleted object.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal without an event loop of its own.
    m_editor->open();
    return m_editor;
}

void StandardsWindow::newStandard()
{
    openEditor(typedStandard("", 50000, 0, 0), QStringLiteral("New Standard"), false);
}

void StandardsWindow::editStandard()
{
    const auto s = selected();
    if (!s)
        return;
    // The table shows newest revisions, so the next number is one more: editing revision 2
    // announces revision 3. An edit that changes nothing stores no such revision.
    openEditor(*s, QStringLiteral("Edit Standard (saved as revision %1)").arg(s->revision + 1),
               true);
}

void StandardsWindow::makeFromCal()
{
    if (m_settings)
        openEditor(standardFromSettings(*m_settings), QStringLiteral("New Standard from \"Cal\""),
                   false);
}

// toStdString gives UTF-8, the encoding in which qs reads names back. The editor returned may be
// one that was open before, and then the reading is not used.
StandardEditor *StandardsWindow::makeFromReading(const Reading &reading, const QString &name)
{
    return openEditor(standardFromReading(reading, name.toStdString()),
                      QStringLiteral("New Standard from a Reading"), false);
}

void StandardsWindow::importLibrary()
{
    m_dialogs->chooseImportFile(this, m_folder, [this](const QString &name) { importFile(name); });
}

void StandardsWindow::importFile(const QString &fileName)
{
    // Remembered before the file is read, so the next dialog starts in this folder even if the
    // import fails.
    m_folder = QFileInfo(fileName).absolutePath();
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (QFileInfo(fileName).size() > qint64(kMaxLibraryFileBytes)) {
        message(QMessageBox::Warning, QStringLiteral("The file is no library of standards."),
                shown + QStringLiteral(": larger than 32 MB."));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        message(QMessageBox::Warning, QStringLiteral("The file cannot be opened."),
                shown + QStringLiteral(": ") + file.errorString());
        return;
    }
    // The read is bounded as well, at one byte over the limit, because the file may have grown
    // since its size was checked. `text` only points into `bytes`, which must live until the
    // reading is done.
    const QByteArray bytes = file.read(qint64(kMaxLibraryFileBytes) + 1);
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    bool cgats = false;
    const LibraryRead read = readLibraryText(text, &cgats);
    if (!read.ok) {
        message(QMessageBox::Warning,
                QStringLiteral("The file cannot be read as a library of standards (%1).")
                    .arg(cgats ? QStringLiteral("CGATS") : QStringLiteral("CSV")),
                shown + QStringLiteral(", ") + qs(read.message()));
        return;
    }
    const StandardLibrary::ImportOutcome outcome =
        m_library.import(read.standards, read.keepsIdentity);
    // The counts go in first and the file name last, so that a "%1" in the name is not taken for a
    // place to fill. Of 10 standards with 3 stored already, the text says 7 of 10 were added and 3
    // were there.
    QString text2 = QStringLiteral("%1 of %2 standards added from %3.")
                        .arg(outcome.added)
                        .arg(read.standards.size())
                        .arg(QFileInfo(fileName).fileName());
    if (outcome.alreadyThere > 0)
        text2 += QStringLiteral(" %1 were in the library already.").arg(outcome.alreadyThere);
    QStringList detail;
    for (const std::string &note : read.notes)
        detail << qs(note);
    for (const std::string &problem : outcome.problems)
        detail << qs(problem);
    // An import can add some standards and report problems with others. The table is refilled and
    // libraryChanged emitted for what was added, and the message comes last.
    fill();
    if (outcome.added > 0)
        emit libraryChanged();
    // Notes from reading appear in the detail but do not make it a warning; only problems from the
    // import do.
    message(outcome.problems.empty() ? QMessageBox::Information : QMessageBox::Warning, text2,
            detail.join('\n'));
}

void StandardsWindow::exportLibrary()
{
    m_dialogs->chooseExportFile(this, QDir(m_folder).filePath(QStringLiteral("standards.txt")),
                                [this](const LibraryExportChoice &choice) { exportFile(choice); });
}

void StandardsWindow::exportFile(const LibraryExportChoice &choice)
{
    m_folder = QFileInfo(choice.fileName).absolutePath();
    // Current revisions come from the model, which holds just those; older ones are only in the
    // library.
    std::vector<Standard> standards =
        choice.everyRevision ? m_library.revisions() : m_model->standards();
    // By name, then revision, as the table shows them.
    std::stable_sort(standards.begin(), standards.end(), [](const Standard &x, const Standard &y) {
        // The id comes between name and revision so that two standards of the same name do not
        // mix: with two called "Blue", all revisions of one come before those of the other, not
        // both first revisions and then both second ones.
        const int byName = qs(x.name).compare(qs(y.name), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : x.id != y.id ? x.id < y.id : x.revision < y.revision;
    });
    const std::string text =
        choice.cgats ? libraryCgatsText(standards, "Tintrix " + std::string(TINTRIX_VERSION),
                                        StandardLibrary::currentTimeMs())
                     : libraryCsvText(standards);
    // QSaveFile writes to a temporary file and replaces the target only in commit, which runs only
    // if every byte was written. After a failure an existing file keeps its old content. Success
    // shows no message.
    QSaveFile file(choice.fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        message(QMessageBox::Warning, QStringLiteral("The standards could not be exported."),
                QDir::toNativeSeparators(choice.fileName) + QStringLiteral(": ") +
                    file.errorString());
    }
}

void StandardsWindow::message(QMessageBox::Icon icon, const QString &text, const QString &detail)
{
    m_dialogs->showMessage(this, icon, text, detail);
}
