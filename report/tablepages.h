#pragma once

#include <cstddef>
#include <vector>

// The rows of a long table spread over pages: as many whole rows as fit on each,
// the first page with the room left below what precedes the table, each further
// page with a page's room. A row is never split; one taller than a whole page
// gets a page of its own. There is always at least one page, empty when there
// are no rows, and a first page too full for the first row holds none.
struct TablePage {
    std::size_t first = 0; // index of the page's first row
    std::size_t count = 0;
};
std::vector<TablePage> tablePages(const std::vector<double> &rowHeights, double firstPageRoom,
                                  double pageRoom);
