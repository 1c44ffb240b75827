#include "memorycommand.h"

#include "listwindows.h"
#include "readinglistwindow.h"
#include "texts.h"

#include <QGuiApplication>
#include <QLocale>

using Outcome = MemoryDownload::Outcome;

MemoryCommand::MemoryCommand(MeterLine &line, ListWindows &lists, QWidget *panel,
                             ShowMessage showMessage)
    : QObject(panel), m_line(line), m_lists(lists), m_panel(panel),
      m_showMessage(std::move(showMessage))
{
    if (!m_showMessage) {
        m_showMessage = [this](QMessageBox::Icon icon, const QString &text,
                               const QString &detail) {
            if (m_filling) {
                showBesideDownload(icon, text, detail);
                return;
            }
            QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text,
                            QMessageBox::Ok, m_panel);
            box.setInformativeText(detail);
            box.exec();
        };
    }
    // DataList's "Save" key asks first while a download fills the list.
    m_lists.setSaveRefusal(
        [this](ReadingListWindow &window) { return refuseSave(window.readingList()); });
}

void MemoryCommand::showBesideDownload(QMessageBox::Icon icon, const QString &text,
                                       const QString &detail)
{
    // A modal box would hold up the download's waits for as long as it stays open,
    // and the port drops what no longer fits its buffer meanwhile. One box at a
    // time; it stays until the user closes it.
    if (!m_besideBox) {
        m_besideBox = new QMessageBox(icon, QGuiApplication::applicationDisplayName(), text,
                                      QMessageBox::Ok, m_panel);
        m_besideBox->setAttribute(Qt::WA_DeleteOnClose);
        m_besideBox->setWindowModality(Qt::NonModal);
    }
    m_besideBox->setIcon(icon);
    m_besideBox->setText(text);
    m_besideBox->setInformativeText(detail);
    m_besideBox->show();
    m_besideBox->raise();
    m_besideBox->activateWindow();
}

QString MemoryCommand::progressCaption(double percent)
{
    // One decimal, with the user's decimal separator.
    return QLocale().toString(percent, 'f', 1) + QStringLiteral("% Completed");
}

void MemoryCommand::run()
{
    const MeterState &state = m_line.state();
    if (state.measuring)
        return;
    if (state.flags.readMode || state.flags.readNoNumber) {
        m_showMessage(QMessageBox::NoIcon, QStringLiteral("Error! Read Mode!"), QString());
        return;
    }
    m_line.request(MeterLine::Use::Memory, [self = QPointer<MemoryCommand>(this)] {
        if (self)
            self->download();
    });
}

void MemoryCommand::download()
{
    MeterState &state = m_line.state();
    if (state.measuring)
        return;
    MemoryDownload download;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Memory, MeterLine::Busy::Mark);
        if (!lease)
            return;
        download = downloadMemory(m_line.port(), m_line.clock(), state, *this);
        if (download.outcome == Outcome::NoData)
            m_showMessage(QMessageBox::Critical, QStringLiteral("No Data in Memory"), QString());
        else if (download.outcome != Outcome::Stopped && download.outcome != Outcome::MeterSilent)
            listRows(download);
        // A reply cut short leaves the meter waiting for a letter: the poll's
        // keep-alive wakes it, as after an empty memory.
        if (download.outcome == Outcome::StoppedShort || download.outcome == Outcome::LineLost ||
            download.outcome == Outcome::MeterSilent)
            state.pollCount = 0;
        m_filling = false;
    }
    reportEarlyEnd(download);
}

void MemoryCommand::fillDataList()
{
    ReadingListWindow *window = m_lists.showDataList();
    m_target = &window->readingList();
    m_showCaption = window->captionProgress();
}

void MemoryCommand::downloadStarting(int)
{
    fillDataList();
    m_caption.clear();
    m_filling = true;
}

void MemoryCommand::downloadProgress(std::size_t received, std::size_t expected)
{
    m_caption = progressCaption(percentCompleted(received, expected));
    // A window closed meanwhile gets no caption; the rows find a new one.
    if (m_target && !m_target->isClosed())
        m_showCaption(m_caption);
}

void MemoryCommand::listRows(const MemoryDownload &download)
{
    // Closed during the download while it held unsaved rows, the window asks now
    // that the records are in, before they join its rows: a yes discards only its
    // own. Asked while the line is still held, so that what else waited for the
    // download (the main window closed meanwhile) comes after the listing.
    if (m_target)
        m_lists.closeWaiting(*m_target);
    // The window closed during the download: the rows go to a new one.
    if (!m_target || m_target->isClosed()) {
        fillDataList();
        m_showCaption(m_caption);
    }
    for (std::size_t i = 0; i < download.readings.size(); ++i)
        m_target->appendReadingRow(download.rows[i], download.readings[i]);
}

void MemoryCommand::reportEarlyEnd(const MemoryDownload &d)
{
    const QString arrived = QStringLiteral("%1 of the %2 records arrived")
                                .arg(d.recordsReceived())
                                .arg(d.records);
    switch (d.outcome) {
    case Outcome::MeterSilent:
        m_showMessage(QMessageBox::Warning, QString::fromLatin1(texts::kMeterSilent),
                      QString::fromLatin1(texts::kMeterSilentDetail));
        break;
    case Outcome::StoppedShort:
        m_showMessage(QMessageBox::Warning,
                      QStringLiteral("The memory download stopped short: %1.").arg(arrived),
                      d.resumedAfterPause
                          ? QStringLiteral("The reply broke off, and what the meter sent "
                                           "afterwards was no part of it. The records that "
                                           "arrived whole before the break are listed.")
                          : QStringLiteral("The meter sent nothing more for 2 seconds. The "
                                           "records that arrived whole are listed."));
        break;
    case Outcome::LineLost:
        m_showMessage(QMessageBox::Warning,
                      QStringLiteral("The line to the meter was lost during the memory "
                                     "download: %1.")
                          .arg(arrived),
                      QStringLiteral("The records that arrived whole are listed. Check the "
                                     "cable and the adapter."));
        break;
    default:
        break;
    }
}

bool MemoryCommand::refuseSave(const ReadingList &list)
{
    if (!m_filling || list.kind() != ListKind::DataList)
        return false;
    m_showMessage(QMessageBox::Critical,
                  QStringLiteral("Aready in recording mode, close it and try again !"), QString());
    return true;
}
