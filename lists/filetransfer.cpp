#include "filetransfer.h"

#include "datafile.h"
#include "listdialogs.h"
#include "listtexts.h"
#include "meterline.h"
#include "printerfile.h"
#include "printlayout.h"
#include "readinglistwindow.h"
#include "readingtablemodel.h"
#include "safefilewriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPrinter>

#include <string>

namespace {

// Long loops hand the event loop a turn this often, well inside one frame.
constexpr qint64 kSliceMs = 16;
// Progress captions are refreshed at most this often while saving.
constexpr qint64 kCaptionMs = 50;
constexpr qint64 kReadPiece = 64 * 1024;
constexpr std::size_t kWritePiece = 64 * 1024;

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString progressCaption(long long count, std::string_view suffix)
{
    return QString::number(count) + latin1(suffix);
}

// The hourglass for the length of a scope.
class BusyPointer {
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { release(); }
    void release()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_active = true;
};

// Ends the progress (the caption before it comes back) however the scope is left.
class CaptionKeeper {
public:
    explicit CaptionKeeper(const ShowProgress &progress) : m_progress(progress) {}
    ~CaptionKeeper() { restore(); }
    void restore()
    {
        if (m_progress)
            m_progress(QString());
    }
    CaptionKeeper(const CaptionKeeper &) = delete;
    CaptionKeeper &operator=(const CaptionKeeper &) = delete;

private:
    const ShowProgress &m_progress;
};

} // namespace

void chooseSaveFile(QWidget *parent, ListDialogs &dialogs, FileDialogState &dialog,
                    MeterState &state)
{
    const std::optional<QString> name = dialogs.chooseSaveName(parent, dialog.fileName);
    if (!name || QFileInfo(*name).fileName().isEmpty()) {
        state.savePending = false;
        return;
    }
    dialog.fileName = *name;
    state.saveFileName = name->toStdString();
    state.savePending = true;
}

// A write that stops short (a disk that fills) is followed by one for the rest:
// a file reports the system's reason only from a write that writes nothing, the
// short one leaves it at "Unknown error".
QString writeAll(QIODevice &device, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return device.errorString();
        data += written;
        size -= written;
    }
    return {};
}

QString writeDataFile(const ReadingTable &table, QIODevice &device,
                      const std::function<void(int row)> &progress)
{
    std::string piece;
    piece.reserve(kWritePiece + 1024);
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        if (progress)
            progress(row);
        appendDataFileLine(piece, table, row);
        if (piece.size() >= kWritePiece || row == rows - 1) {
            const QString problem = writeAll(device, piece.data(), qint64(piece.size()));
            piece.clear();
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

bool saveGrid(ReadingListWindow &window, MeterState &state, ListDialogs &dialogs)
{
    return saveGrid(window.readingList(), window.captionProgress(), &window, state, dialogs);
}

bool saveGrid(ReadingList &list, const ShowProgress &progress, QWidget *parent, MeterState &state,
              ListDialogs &dialogs)
{
    BusyPointer busy;
    CaptionKeeper caption(progress);
    const QString name = QString::fromStdString(state.saveFileName);
    const ReadingTable &table = list.table();
    const int rows = table.rowCount();

    // Written as every user's file is (see SafeFileWriter): beside the target
    // first, replacing it only once complete.
    SafeFileWriter file(name);
    QString problem;
    if (!file.open(QIODevice::WriteOnly)) {
        problem = file.errorString();
    } else {
        QElapsedTimer sinceCaption;
        sinceCaption.start();
        problem = writeDataFile(table, file, [&](int row) {
            // No events are processed while saving, so most captions would
            // never be seen: one every 50 ms, and always the first and last.
            if (row == 0 || row == rows - 1 || sinceCaption.elapsed() >= kCaptionMs) {
                if (progress)
                    progress(progressCaption(row, listtext::kRecordsCompleted));
                sinceCaption.restart();
            }
        });
        if (problem.isEmpty() && !file.commit())
            problem = file.errorString();
    }
    const bool inPlace = file.writtenInPlace();
    if (!problem.isEmpty()) {
        caption.restore();
        busy.release();
        const QString kept =
            inPlace ? QCoreApplication::translate(
                          "saveGrid", "Its rows are still in the window. The file was being "
                                      "written in place, as its folder takes no new files, so "
                                      "it may now be incomplete.")
                    : QCoreApplication::translate(
                          "saveGrid", "Its rows are still in the window, and any earlier file "
                                      "of that name is unchanged.");
        dialogs.showProblem(
            parent, QCoreApplication::translate("saveGrid",
                                                "The list could not be saved as\n%1\n\n%2\n\n%3")
                        .arg(name, problem, kept));
        return false;
    }
    list.markSaved(rows);
    state.savePending = false;
    return true;
}

LoadOutcome loadDataFile(QIODevice &file, ReadingListWindow &window,
                         const std::function<bool()> &stop)
{
    return loadDataFile(file, window.readingList(), window.captionProgress(), stop);
}

LoadOutcome loadDataFile(QIODevice &file, ReadingList &list, const ShowProgress &progress,
                         const std::function<bool()> &stop)
{
    QPointer<ReadingList> alive(&list);
    ReadingList *model = &list;
    DataFileLoad load(model->tableForLoading());
    auto showProgress = [&] {
        model->publishRows();
        // The line counter after the header item is 0, then the rows so far.
        if (load.itemCount() > 0 && progress)
            progress(progressCaption(load.itemCount() - 1, listtext::kRecordsCompleted));
    };

    QByteArray piece(kReadPiece, Qt::Uninitialized);
    QElapsedTimer slice;
    slice.start();
    DataFileLoad::Status status = DataFileLoad::Status::Reading;
    while (status == DataFileLoad::Status::Reading) {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0) {
            showProgress();
            return {LoadOutcome::Status::ReadError,
                    QCoreApplication::translate("loadDataFile",
                                                "Reading stopped after %n row(s): %1", nullptr,
                                                model->table().rowCount() - 1)
                        .arg(file.errorString())};
        }
        status = got == 0 ? load.finish()
                          : load.add(std::string_view(piece.constData(), std::size_t(got)));
        if (status == DataFileLoad::Status::Reading && slice.elapsed() >= kSliceMs) {
            showProgress();
            QCoreApplication::processEvents();
            if (!alive || (stop && stop()))
                return {LoadOutcome::Status::Stopped, {}};
            slice.restart();
        }
    }
    showProgress();

    const int rows = model->table().rowCount() - 1;
    switch (status) {
    case DataFileLoad::Status::ItemTooLong:
        return {LoadOutcome::Status::NotDataFile,
                QCoreApplication::translate(
                    "loadDataFile", "Item %1 is longer than %2 characters: this is not a data "
                                    "file. Reading stopped there; the %n row(s) before it are "
                                    "listed.",
                    nullptr, rows)
                    .arg(load.itemCount() + 1)
                    .arg(kMaxItemLength)};
    case DataFileLoad::Status::NotText:
        return {LoadOutcome::Status::NotDataFile,
                QCoreApplication::translate(
                    "loadDataFile", "Item %1 holds binary data: this is not a data file. "
                                    "Reading stopped there; the %n row(s) before it are listed.",
                    nullptr, rows)
                    .arg(load.itemCount() + 1)};
    case DataFileLoad::Status::TooLarge:
        return {LoadOutcome::Status::TooLarge,
                QCoreApplication::translate(
                    "loadDataFile", "The file is larger than a list can hold: only its first "
                                    "%n row(s) are listed.",
                    nullptr, rows)};
    case DataFileLoad::Status::Reading:
    case DataFileLoad::Status::Done:
        break;
    }
    return {};
}

namespace {

// The print font: 5-point "Lucida Console", or the system's fixed-pitch face in
// its place; a proportional stand-in would ruin the columns.
QFont printFont()
{
    const QString family = QStringLiteral("Lucida Console");
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QFont::insertSubstitution(family, QFontInfo(fixed).family());
    }
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(5);
    return font;
}

} // namespace

void printGrid(ReadingList &list, const ShowProgress &progress, QWidget *parent, MeterLine &line,
               ListDialogs &dialogs, const std::function<bool()> &windowGone)
{
    QPointer<ReadingList> alive(&list);
    QPrinter printer(QPrinter::HighResolution);
    // A line of the list is wider than a portrait page: the dialog proposes landscape.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!dialogs.setUpPrinter(parent, printer))
        return;
    // Printed into a file: as every user's file is written.
    PrinterFile file(printer);

    // Prints inside a scope, so that the pointer, the poll and the caption are back
    // before any problem is shown.
    const QString problem = [&]() -> QString {
        if (!file.problem().isEmpty())
            return file.problem();
        BusyPointer busy;
        MeterLine::Pause pause = line.pausePoll();
        CaptionKeeper caption(progress);
        QPainter painter;
        if (!painter.begin(&printer))
            return QCoreApplication::translate("printGrid", "The printer could not be started.");
        const QFont font = printFont();
        painter.setFont(font);
        const QFontMetricsF metrics(font, &printer);
        const ReadingTable &table = list.table();
        // Whatever page the user chose, no line is cut: the whole printout is
        // scaled down until its widest line fits the page's width.
        const QRectF page = printer.pageRect(QPrinter::DevicePixel);
        const qreal widest = metrics.horizontalAdvance(QString(widestPrintedLine(table), 'M'));
        const qreal scale = widest > page.width() ? page.width() / widest : 1.0;
        painter.scale(scale, scale);
        const qreal lineHeight = metrics.lineSpacing();
        const int linesPerPage = std::max(1, int(page.height() / (lineHeight * scale)));
        int index = 0;
        auto put = [&](const std::string &line) {
            if (startsNewPage(index, linesPerPage) && !printer.newPage())
                return false;
            if (!line.empty())
                painter.drawText(
                    QPointF(0, (index % linesPerPage) * lineHeight + metrics.ascent()),
                    latin1(line));
            ++index;
            return true;
        };
        bool ok = true;
        for (int i = 0; ok && i < kPrintBlankLines; ++i)
            ok = put({});
        QElapsedTimer slice;
        slice.start();
        // The row count is read again before every row.
        for (int row = 0; ok && row < table.rowCount(); ++row) {
            if (progress)
                progress(progressCaption(row, listtext::kRecordsPrinted));
            ok = put(printLine(table, row)) && (row != 0 || put(printRuleLine()));
            if (slice.elapsed() >= kSliceMs) {
                QCoreApplication::processEvents();
                if (!alive || (windowGone && windowGone()) || line.clock().stopping()) {
                    // The list is gone: drop the unfinished printout.
                    printer.abort();
                    painter.end();
                    return {};
                }
                slice.restart();
            }
        }
        if (!painter.end() || !ok || printer.printerState() == QPrinter::Error)
            return file.fileFailed()
                       ? file.problem()
                       : QCoreApplication::translate("printGrid", "The printer reported an error.");
        if (!file.commit())
            return file.problem();
        return {};
    }();
    if (!problem.isEmpty() && alive)
        dialogs.showProblem(
            parent,
            QCoreApplication::translate("printGrid", "The list was not printed: %1").arg(problem));
}
