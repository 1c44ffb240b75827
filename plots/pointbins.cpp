/*
 * Sorts points into pixel cells for the plane and pixel columns for the run chart. reset() fixes
 * the map and the grid size and has to come before add(), which updates one entry and returns its
 * index, or -1 if none changed; rebuild() is reset() followed by add() for each point.
 */
#include "pointbins.h"

#include <algorithm>
#include <cmath>

void PlaneBins::reset(const PixelMap &map, int cellPx)
{
    m_map = map;
    m_cellPx = std::max(1, cellPx);
    // Rounded up, so a partial cell at the edge counts: 101 pixels in cells of 4 make 26 columns.
    m_columns = std::max(0, int(std::ceil(map.width / m_cellPx)));
    m_rows = std::max(0, int(std::ceil(map.height / m_cellPx)));
    m_occupied = 0;
    m_cells.assign(std::size_t(m_columns) * std::size_t(m_rows), 0);
}

void PlaneBins::rebuild(const PixelMap &map, int cellPx, const std::vector<PlanePoint> &points)
{
    reset(map, cellPx);
    for (const PlanePoint &point : points)
        add(point);
}

int PlaneBins::add(const PlanePoint &point)
{
    const double x = (m_map.px(point.a) - m_map.left) / m_cellPx;
    const double y = (m_map.py(point.b) - m_map.top) / m_cellPx;
    if (!(x >= 0 && x < m_columns && y >= 0 && y < m_rows))
        return -1;
    const int index = int(y) * m_columns + int(x);
    std::uint8_t &cell = m_cells[std::size_t(index)];
    // Rank 0 is stored as 1, since 0 means empty.
    const auto shown = std::uint8_t(shownRank(point.cls) + 1);
    if (cell >= shown)
        return -1;
    if (cell == 0)
        ++m_occupied;
    cell = shown;
    return index;
}

void RunColumns::reset(const PixelMap &map)
{
    m_map = map;
    m_columns.assign(std::size_t(std::max(0, int(std::ceil(map.width)))), Column{});
}

void RunColumns::rebuild(const PixelMap &map, const std::vector<RunPoint> &points)
{
    reset(map);
    for (const RunPoint &point : points)
        add(point);
}

int RunColumns::add(const RunPoint &point)
{
    const double x = m_map.px(point.x) - m_map.left;
    if (!(x >= 0 && x < double(m_columns.size())))
        return -1;
    const int index = int(x);
    Column &c = m_columns[std::size_t(index)];
    if (c.count == 0) {
        c.first = c.low = c.high = point.y;
    } else {
        c.low = std::min(c.low, point.y);
        c.high = std::max(c.high, point.y);
    }
    // Overwritten on each call, so points have to arrive in drawing order.
    c.last = point.y;
    ++c.count;
    return index;
}
