#pragma once

// The fuzzer's bytes read front to back as small decisions. Once they are used
// up every decision reads as 0, which each target takes to mean "nothing more".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    std::size_t remaining() const { return m_size - m_at; }

    std::uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }

    // 0 to max from one byte, or two when max is above 255.
    unsigned number(unsigned max)
    {
        unsigned v = byte();
        if (max > 255)
            v = v << 8 | byte();
        return max == 0 ? 0 : v % (max + 1);
    }

    // Up to n bytes, fewer when the input runs out.
    std::vector<std::uint8_t> bytes(std::size_t n)
    {
        const std::size_t k = n < remaining() ? n : remaining();
        std::vector<std::uint8_t> out(m_data + m_at, m_data + m_at + k);
        m_at += k;
        return out;
    }

    std::string text(std::size_t n)
    {
        const auto b = bytes(n);
        return std::string(b.begin(), b.end());
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
