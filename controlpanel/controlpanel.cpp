#include "controlpanel.h"

#include "panelwindow.h"

#include <QGuiApplication>

ControlPanel::ControlPanel(MeterLink &link, QWidget *panel, ShowMessage showMessage)
    : QObject(panel), m_link(link), m_panel(panel), m_showMessage(std::move(showMessage))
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
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

void ControlPanel::show()
{
    if (window()) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // Closing only hides the window (a key's exchange may still be running in
    // it); opening it again loads it afresh: keys at rest, placed anew.
    if (!m_window)
        m_window = new ControlPanelWindow(m_link, m_showMessage, m_panel);
    m_window->reset();
    if (m_panel)
        m_window->placeUnder(*m_panel);
    m_window->show();
    // Its own border is known only once shown: centre it again with it.
    if (m_panel)
        m_window->placeUnder(*m_panel);
}

ControlPanel *installControlPanel(PanelWindow &panel, ShowMessage showMessage)
{
    auto *controlPanel = new ControlPanel(panel.link(), &panel, std::move(showMessage));
    panel.setKeyHandler(QStringLiteral("Buttons"), [controlPanel] { controlPanel->show(); });
    return controlPanel;
}
