#include "rowreadings.h"

void RowReadings::add(int row, const Reading &reading)
{
    const auto at = static_cast<std::size_t>(row - 1);
    if (row < 1 || at < m_indexOfRow.size())
        return; // rows come in order; an earlier row keeps what it has
    m_indexOfRow.resize(at + 1, -1);
    m_indexOfRow[at] = static_cast<std::int32_t>(m_readings.size());
    m_readings.push_back(reading);
}

std::size_t RowReadings::memoryBytes() const
{
    return m_indexOfRow.capacity() * sizeof(std::int32_t) + m_readings.capacity() * sizeof(Reading);
}
