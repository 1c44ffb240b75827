#pragma once

class ListDialogs;
class PlotWindow;
class ReadingListWindow;
class ListWindows;

// The "Plot" key of the three reading lists opens the list's chart window.
void usePlotWindows(ListWindows &lists);

// The chart window of a list: the one open, shown and raised, or a new one
// beside the list. One per list; it closes with the list.
PlotWindow *showPlotWindow(ReadingListWindow &list, ListDialogs &dialogs);
// The list's open chart window, or nullptr.
PlotWindow *plotWindowOf(const ReadingListWindow &list);
