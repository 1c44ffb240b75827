#include "windowplace.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint besideFrame(const QRect &other, const QSize &size, const QRect &screen)
{
    QPoint at(other.right() + 1, other.top());
    if (at.x() + size.width() > screen.right() + 1 &&
        other.bottom() + 1 + size.height() <= screen.bottom() + 1)
        at = QPoint(other.left(), other.bottom() + 1);
    at.setX(std::clamp(at.x(), screen.left(),
                       std::max(screen.left(), screen.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

void placeBeside(QWidget &window, const QWidget &other)
{
    // The size it will open with.
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    // A window's frame is known only once it is shown: until then the other's
    // frame stands for it. The place is given for the window's inside, because
    // window managers take a frame position given for a window that belongs to
    // another as its inside's, and its title bar would end up above the screen.
    const QRect outer = other.frameGeometry(), inner = other.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QScreen *screen = other.screen() ? other.screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
    const QPoint at = besideFrame(outer, window.size().grownBy(frame), room);
    window.setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window.size()));
}
