#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The three reading lists share one grid; they differ in caption, in the header
// and width of column 0, and in their toolbar keys.
enum class ListKind { List, FileList, DataList };

constexpr int kGridColumns = 28;

// Row 0 of a kind's grid: "Time", " " or "No.s", then "X" to "DBs".
const std::array<std::string_view, kGridColumns> &gridHeaders(ListKind kind);

// The text whose width in the window's font is the width of a column:
// "AA:AA:AA" (column 0 of List and FileList), "AAAA" (column 0 of DataList),
// "AAAAAA" (every other column).
std::string_view columnWidthPlaceholder(ListKind kind, int column);

// The cells of a reading grid: row 0 the headers, then one row per reading, each
// of 28 text cells addressed from 0.
//
// A list may hold a hundred thousand rows, so a row is kept as one run of bytes,
// its cells joined by TABs (cell texts never hold a TAB, since rows arrive as
// TAB-separated text), in large shared blocks: no allocation per row or per cell,
// and no reallocation of what is already stored when the list grows.
class ReadingTable {
public:
    explicit ReadingTable(ListKind kind);
    ReadingTable(const ReadingTable &) = delete;
    ReadingTable &operator=(const ReadingTable &) = delete;

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    static constexpr int columnCount() { return kGridColumns; }

    // The text of a cell; empty outside the grid.
    std::string_view cell(int row, int column) const;

    // A row's 28 cells joined by 27 TABs.
    std::string_view rowText(int row) const;

    // Adds a row at the end from a TAB-separated text: the fields fill columns 0,
    // 1, 2, ... in order; fields beyond column 27 are ignored (so a TAB after the
    // 28th field adds nothing) and missing fields leave their cells empty.
    void appendRowText(std::string_view text);

    // Bytes of cell text and separators held, and an estimate of all memory held.
    std::size_t textBytes() const { return m_textBytes; }
    // The bytes appendRowText(text) adds to textBytes().
    static std::size_t rowBytes(std::string_view text);
    std::size_t memoryBytes() const;

private:
    struct RowRef {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct FreeBlock {
        void operator()(char *data) const;
    };
    struct Block {
        std::unique_ptr<char[], FreeBlock> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    char *reserveRow(std::size_t length);

    std::vector<Block> m_blocks;
    std::vector<RowRef> m_rows;
    std::size_t m_textBytes = 0;
};
