#pragma once

class QApplication;

// Qt runs some context menus in an event loop of its own until they close: the
// menu of a widget that shows its actions (Qt::ActionsContextMenu, as a list's
// grid does) and a scroll bar's own ("Scroll here", "Top", "Bottom", ...). In
// the middle of an exchange with the meter, that loop would keep the exchange's
// waits from ending for as long as the menu stayed open. From this call on,
// these menus show the same entries, doing the same, popped up instead.
void popUpContextMenus(QApplication &app);
