#pragma once

#include "plotdata.h"
#include "plotscale.h"

#include <cstdint>
#include <vector>

// Drawing 100,000 points one by one would cost a paint in proportion to the
// list: the charts draw what the screen can show instead. The plane keeps
// which small cells of the plot area hold a point (and the worst class there);
// the run chart keeps, for each pixel column, the first, last, lowest and
// highest value that falls into it. Adding a point changes one cell or one
// column, whatever the length of the list; only a new scale builds them afresh.

// The colour plane's occupied cells.
class PlaneBins {
public:
    // Cells of cellPx by cellPx pixels over the map's plot area; all empty.
    void reset(const PixelMap &map, int cellPx);
    // Every point of the list.
    void rebuild(const PixelMap &map, int cellPx, const std::vector<PlanePoint> &points);

    // Marks a point's cell. Its cell index when what the cell shows changed (it
    // was empty, or now holds a worse class); -1 when nothing changed or the
    // point lies outside the plot area.
    int add(const PlanePoint &point);

    const PixelMap &map() const { return m_map; }
    int cellPx() const { return m_cellPx; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int occupied() const { return m_occupied; }
    // 0 for an empty cell, otherwise the shown class's rank + 1.
    std::uint8_t at(int column, int row) const
    {
        return m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)];
    }
    // The centre of a cell, in pixels.
    double centreX(int column) const { return m_map.left + (column + 0.5) * m_cellPx; }
    double centreY(int row) const { return m_map.top + (row + 0.5) * m_cellPx; }

private:
    PixelMap m_map;
    int m_cellPx = 1;
    int m_columns = 0, m_rows = 0;
    int m_occupied = 0;
    std::vector<std::uint8_t> m_cells;
};

// The run chart's pixel columns.
class RunColumns {
public:
    struct Column {
        float first = 0, last = 0, low = 0, high = 0;
        std::uint32_t count = 0;
    };

    // One column per whole pixel of the map's width; all empty.
    void reset(const PixelMap &map);
    void rebuild(const PixelMap &map, const std::vector<RunPoint> &points);

    // Adds a point to its column: the column's index, or -1 when the point lies
    // left or right of the map's x range.
    int add(const RunPoint &point);

    const PixelMap &map() const { return m_map; }
    const std::vector<Column> &columns() const { return m_columns; }
    double centreX(int column) const { return m_map.left + column + 0.5; }

private:
    PixelMap m_map;
    std::vector<Column> m_columns;
};
