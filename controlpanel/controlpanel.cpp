#include "controlpanel.h"

#include "windowlife.h"

#include <QGuiApplication>

ControlPanel::ControlPanel(MeterLine &line, QWidget *panel, ShowMessage showMessage)
    : QObject(panel), m_line(line), m_panel(panel), m_showMessage(std::move(showMessage))
{
    if (!m_showMessage) {
        m_showMessage = [this](QMessageBox::Icon icon, const QString &text,
                               const QString &detail) {
            QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text,
                            QMessageBox::Ok, m_window ? m_window.data() : m_panel);
            box.setInformativeText(detail);
            box.exec();
        };
    }
}

ControlPanelWindow *ControlPanel::window() const
{
    return m_window && !isRetired(m_window) && m_window->isVisible() ? m_window.data() : nullptr;
}

void ControlPanel::show()
{
    if (window()) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // A closed window is gone (or about to go, once a key's exchange running in
    // it is over): opening again loads a new one, keys at rest, placed anew.
    if (m_window)
        retireWindow(m_window);
    m_window = new ControlPanelWindow(m_line, m_showMessage, m_panel);
    if (m_panel)
        m_window->placeUnder(*m_panel);
    m_window->show();
    // Its own border is known only once shown: centre it again with it.
    if (m_panel)
        m_window->placeUnder(*m_panel);
}
