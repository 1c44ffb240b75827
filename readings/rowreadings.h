#pragma once

#include "reading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The readings behind a list's rows. A row made from a decoded measurement (a
// live row, a downloaded record) keeps its Reading, so that exports, statistics
// and colour differences see the exact values rather than the grid's cut texts.
// Rows from a file, or appended as text, have none: their cells are read instead.
class RowReadings {
public:
    // Keeps the reading of grid row `row` (1 and up; rows are added in order).
    void add(int row, const Reading &reading);
    // The reading of a grid row, or nullptr.
    const Reading *find(int row) const
    {
        const auto at = static_cast<std::size_t>(row - 1);
        if (row < 1 || at >= m_indexOfRow.size() || m_indexOfRow[at] < 0)
            return nullptr;
        return &m_readings[static_cast<std::size_t>(m_indexOfRow[at])];
    }
    bool empty() const { return m_readings.empty(); }
    std::size_t memoryBytes() const;

private:
    std::vector<std::int32_t> m_indexOfRow; // grid row r at r - 1; -1: no reading
    std::vector<Reading> m_readings;
};
