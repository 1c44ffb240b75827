/*
 * Shows context menus for scroll bars and for widgets that offer their actions as a menu. An event
 * filter on the application gets the context menu event before its receiver, builds the menu and
 * pops it up. popup() returns at once, where Qt's own handling of an actions menu runs a nested
 * event loop until the menu closes. The menus therefore live on the heap and delete themselves on
 * closing. Events that fit neither case go on to their receiver.
 */
#include "contextmenus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// The English text is the lookup key, so it must match Qt's source text exactly; without a
// translation it comes back unchanged.
QString scrollBarText(const char *text)
{
    // Qt's own words for these entries, in the user's language where Qt has them.
    return QCoreApplication::translate("QScrollBar", text);
}

// The value a scroll bar's slider takes when it is put at a pixel of its groove.
int valueAt(const QScrollBar &bar, QPoint pos)
{
    // QScrollBar's initStyleOption() is protected, so the option is filled from the public
    // getters; the style places groove and slider by these values.
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = bar.orientation();
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    opt.upsideDown = bar.invertedAppearance();
    const bool horizontal = bar.orientation() == Qt::Horizontal;
    if (horizontal)
        opt.state |= QStyle::State_Horizontal;
    const QStyle *style = bar.style();
    const QRect groove =
        style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, &bar);
    const QRect slider =
        style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &bar);
    // The slider's leading edge can travel the groove's length less its own. With a groove from 16
    // to 215 and a slider of 40, last is 176 and the span 160; a click at 96 is 80 along, which is
    // 50 in a range of 0 to 100. Clicks outside the span give the nearer end of the range.
    int first = 0;
    int last = 0;
    if (horizontal) {
        first = groove.x();
        last = groove.right() - slider.width() + 1;
        // In a right-to-left layout the minimum is at the right, so the direction flips once more.
        if (bar.layoutDirection() == Qt::RightToLeft)
            opt.upsideDown = !opt.upsideDown;
    } else {
        first = groove.y();
        last = groove.bottom() - slider.height() + 1;
    }
    return QStyle::sliderValueFromPosition(bar.minimum(), bar.maximum(),
                                           (horizontal ? pos.x() : pos.y()) - first, last - first,
                                           opt.upsideDown);
}

// A scroll bar's own menu, with Qt's entries.
void popUpScrollBarMenu(QScrollBar *bar, const QContextMenuEvent &click)
{
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    auto *menu = new QMenu(bar);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Worked out now, because the event no longer exists when the entry is chosen.
    const int here = valueAt(*bar, click.pos());
    QObject::connect(menu->addAction(scrollBarText("Scroll here")), &QAction::triggered, bar,
                     [bar, here] { bar->setValue(here); });
    const auto add = [bar, menu](const char *text, QAbstractSlider::SliderAction action) {
        QObject::connect(menu->addAction(scrollBarText(text)), &QAction::triggered, bar,
                         [bar, action] { bar->triggerAction(action); });
    };
    menu->addSeparator();
    add(horizontal ? "Left edge" : "Top", QAbstractSlider::SliderToMinimum);
    add(horizontal ? "Right edge" : "Bottom", QAbstractSlider::SliderToMaximum);
    menu->addSeparator();
    add(horizontal ? "Page left" : "Page up", QAbstractSlider::SliderPageStepSub);
    add(horizontal ? "Page right" : "Page down", QAbstractSlider::SliderPageStepAdd);
    menu->addSeparator();
    add(horizontal ? "Scroll left" : "Scroll up", QAbstractSlider::SliderSingleStepSub);
    add(horizontal ? "Scroll right" : "Scroll down", QAbstractSlider::SliderSingleStepAdd);
    menu->popup(click.globalPos());
}

// The widget whose actions a context menu event asks for, if it shows them: a
// scroll area's viewport stands for the area.
QWidget *actionsMenuOwner(QObject *receiver)
{
    // The application's filter also sees events for objects that are not widgets.
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget)
        return nullptr;
    // The event arrives at the viewport, while policy and actions are set on the area around it.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
        area && area->viewport() == widget)
        widget = area;
    return widget->contextMenuPolicy() == Qt::ActionsContextMenu && !widget->actions().isEmpty()
               ? widget
               : nullptr;
}

class ContextMenus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        const auto &click = *static_cast<QContextMenuEvent *>(event);
        // Where the style wants no scroll bar menu, the bar is still tried as an owner of actions
        // below.
        if (auto *bar = qobject_cast<QScrollBar *>(watched);
            bar && bar->style()->styleHint(QStyle::SH_ScrollBar_ContextMenu, nullptr, bar)) {
            popUpScrollBarMenu(bar, click);
            // Returning true stops the event here, so the bar's own handler does not open a second
            // menu.
            return true;
        }
        if (QWidget *owner = actionsMenuOwner(watched)) {
            auto *menu = new QMenu(owner);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The menu only lists the actions; they stay with their owner when it is deleted.
            menu->addActions(owner->actions());
            menu->popup(click.globalPos());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void popUpContextMenus(QApplication &app)
{
    // As a child of the application the filter lasts as long as the application does.
    app.installEventFilter(new ContextMenus(&app));
}
