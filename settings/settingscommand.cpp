/*
 * Reads the meter's settings over the shared line and shows them in a window that is reused while
 * it lives. run() asks the line for its turn, and the line's callback enters read(), which takes
 * the lease, does the exchange and fills the window. Listeners and messages come only after the
 * block that holds the lease, so a message box waiting for the user does not keep the line
 * occupied.
 */
#include "settingscommand.h"

#include "settingsexchange.h"
#include "settingswindow.h"
#include "texts.h"
#include "windowlife.h"

#include <QGuiApplication>

namespace {

ShowMessage messageBoxes(QWidget *parent)
{
    return [parent](QMessageBox::Icon icon, const QString &text, const QString &detail) {
        QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        parent);
        box.setInformativeText(detail);
        box.exec();
    };
}

// Any letter but 'E' reads as the tolerances, so read() must deal with 'A' before it calls this.
QString frameName(char letter)
{
    return letter == 'E' ? QStringLiteral("target") : QStringLiteral("tolerances");
}

} // namespace

SettingsCommand::SettingsCommand(MeterLine &line, QWidget *panel, ShowMessage showMessage)
    : QObject(panel), m_line(line), m_panel(panel),
      m_showMessage(showMessage ? std::move(showMessage) : messageBoxes(panel))
{
}

// The window is created without a parent, so it is deleted here; the guarded pointer is null if it
// has already gone.
SettingsCommand::~SettingsCommand()
{
    delete m_window.data();
}

SettingsWindow *SettingsCommand::window() const
{
    return m_window && !isRetired(m_window) && m_window->isVisible() ? m_window.data() : nullptr;
}

void SettingsCommand::run()
{
    if (m_line.state().measuring)
        return;
    // The guarded pointer makes the callback do nothing if this command has been destroyed by
    // then.
    m_line.request(MeterLine::Use::Settings, [self = QPointer<SettingsCommand>(this)] {
        if (self)
            self->read();
    });
}

void SettingsCommand::read()
{
    MeterState &state = m_line.state();
    // Tested again because logging could have started between the request and this call.
    if (state.measuring)
        return;
    // Declared outside the lease's block because the result is reported after it.
    SettingsRead read;
    {
        MeterLine::Lease lease = m_line.take(MeterLine::Use::Settings, MeterLine::Busy::Mark);
        if (!lease)
            return;
        read = readSettings(m_line.port(), m_line.clock(), state);
        if (read.status == LinkStatus::Ok) {
            // A closed window is gone for good: the next one is a new window.
            if (!m_window || isRetired(m_window))
                m_window = new SettingsWindow;
            m_window->showSettings(read.settings);
        }
    }
    if (read.status == LinkStatus::Ok)
        emit settingsRead(read.settings);

    // A stop ends without a message, as the program is closing; silence and malformed replies go
    // on to the texts below, which depend on the letter that failed.
    switch (read.status) {
    case LinkStatus::Ok:
    case LinkStatus::Stopped:
        return;
    case LinkStatus::PortError:
        m_showMessage(QMessageBox::Warning,
                      QStringLiteral("The line to the meter was lost while its settings were "
                                     "read."),
                      QStringLiteral("Check the cable and the adapter, then press \"Cal\" again."));
        return;
    default:
        break;
    }
    if (read.failedLetter == 'A') {
        m_showMessage(QMessageBox::Warning, QString::fromLatin1(texts::kMeterSilent),
                      QString::fromLatin1(texts::kMeterSilentDetail));
        return;
    }
    const QString what = frameName(read.failedLetter);
    m_showMessage(QMessageBox::Warning,
                  QStringLiteral("The meter's %1 could not be read.").arg(what),
                  QStringLiteral("Three replies in a row to the %1 request ('%2') were missing, "
                                 "incomplete after 2 seconds or malformed.")
                      .arg(what, QChar::fromLatin1(read.failedLetter)));
}
