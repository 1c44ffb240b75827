/*
 * Ties the chart windows to the reading lists: each window is a direct child of its list, and is
 * found again that way, without a separate register.
 */
#include "plots.h"

#include "listwindows.h"
#include "plotwindow.h"
#include "readinglistwindow.h"
#include "windowlife.h"

// Both lambdas hold lists by reference, so it must outlive every window opened here.
void usePlotWindows(ListWindows &lists)
{
    lists.setPlotOpener([&lists](ReadingListWindow &list, ListDialogs &dialogs) {
        showPlotWindow(list, dialogs)->setDialogRunner(
            [&lists](std::function<void()> dialog) { lists.outsideExchanges(std::move(dialog)); });
    });
}

PlotWindow *plotWindowOf(const ReadingListWindow &list)
{
    // Retired windows may still be children, so they are passed over.
    for (PlotWindow *window : list.findChildren<PlotWindow *>(Qt::FindDirectChildrenOnly))
        if (!isRetired(window))
            return window;
    return nullptr;
}

PlotWindow *showPlotWindow(ReadingListWindow &list, ListDialogs &dialogs)
{
    PlotWindow *window = plotWindowOf(list);
    if (!window) {
        window = new PlotWindow(list.readingList(), list, *list.grid(), dialogs);
        window->placeBeside(list);
    }
    window->show();
    window->raise();
    return window;
}
