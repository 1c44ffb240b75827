#pragma once

class QApplication;

// Qt runs a scroll bar's own context menu ("Scroll here", "Top", "Bottom", ...)
// in an event loop of its own, which would hold up an exchange with the meter
// below it for as long as the menu stayed open. From this call on, every scroll
// bar of the program shows the same menu, with the same entries doing the same,
// popped up instead.
void popUpScrollBarMenus(QApplication &app);
