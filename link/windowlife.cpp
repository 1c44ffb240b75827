/*
 * Keeps a handler count and a retired mark as dynamic properties on the window itself; whichever
 * of HandlerScope and retireWindow() finds the window retired with a count of 0 schedules its
 * deletion.
 */
#include "windowlife.h"

namespace {

constexpr const char *kRunning = "tintrixHandlersRunning";
constexpr const char *kRetired = "tintrixRetired";

int running(const QWidget *window)
{
    return window->property(kRunning).toInt();
}

} // namespace

HandlerScope::HandlerScope(QWidget *window) : m_window(window)
{
    if (m_window)
        m_window->setProperty(kRunning, running(m_window) + 1);
}

HandlerScope::~HandlerScope()
{
    if (!m_window)
        return;
    // With two nested handlers and a close during the inner one, the count goes 2, 1, 0 and only
    // the outer one deletes.
    const int left = running(m_window) - 1;
    m_window->setProperty(kRunning, left);
    if (left == 0 && isRetired(m_window))
        m_window->deleteLater();
}

void retireWindow(QWidget *window)
{
    if (!window || isRetired(window))
        return;
    window->setProperty(kRetired, true);
    window->hide();
    if (running(window) == 0)
        window->deleteLater();
}

bool isRetired(const QWidget *window)
{
    return window && window->property(kRetired).toBool();
}
