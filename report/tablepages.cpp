/*
 * Fills pages in one pass, opening another whenever the next row exceeds the room left.
 */
#include "tablepages.h"

std::vector<TablePage> tablePages(const std::vector<double> &rowHeights, double firstPageRoom,
                                  double pageRoom)
{
    std::vector<TablePage> pages{{0, 0}};
    double room = firstPageRoom;
    std::size_t i = 0;
    while (i < rowHeights.size()) {
        TablePage &page = pages.back();
        // A row taller than a page stays alone on a fresh one.
        const bool freshPage = page.count == 0 && pages.size() > 1;
        // Heights 30, 30, 30 with rooms 50 and then 100 give the pages {0, 1} and {1, 2}.
        if (rowHeights[i] <= room || freshPage) {
            ++page.count;
            room -= rowHeights[i];
            ++i;
        } else {
            // The row index stays put, so the same row is tried again on the new page.
            pages.push_back({i, 0});
            room = pageRoom;
        }
    }
    return pages;
}
