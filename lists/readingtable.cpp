/*
 * Keeps the rows of a reading list as TAB-separated text packed into large blocks, with a small
 * record of block, offset and length for each row. Appending normalises a row to exactly 28 fields
 * and copies it in; reading hands out views into the blocks, and cells are found by scanning for
 * TABs. Row 0 is the header, added by the constructor.
 */
#include "readingtable.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

// Names differ by case alone in places, such as "DX" in column 14 and "Dx" in column 23, so a
// lookup by name has to be case-sensitive.
constexpr std::array<std::string_view, kGridColumns> headersWithFirst(std::string_view first)
{
    return {first, "X",  "Y",  "Z",  "L",  "a",    "b",    "Cab",  "hab",  "x",
            "y",   "Rs", "Gs", "Bs", "DX", "DY",   "DZ",   "DL",   "Da",   "Db",
            "DCab", "DEab", "DHab", "Dx", "Dy", "DRs", "DGs", "DBs"};
}

constexpr auto kListHeaders = headersWithFirst("Time");
constexpr auto kFileListHeaders = headersWithFirst(" ");
constexpr auto kDataListHeaders = headersWithFirst("No.s");

} // namespace

const std::array<std::string_view, kGridColumns> &gridHeaders(ListKind kind)
{
    switch (kind) {
    case ListKind::FileList:
        return kFileListHeaders;
    case ListKind::DataList:
        return kDataListHeaders;
    case ListKind::List:
        break;
    }
    return kListHeaders;
}

std::string_view columnWidthPlaceholder(ListKind kind, int column)
{
    if (column != 0)
        return "AAAAAA";
    return kind == ListKind::DataList ? "AAAA" : "AA:AA:AA";
}

ReadingTable::ReadingTable(ListKind kind)
{
    std::string header;
    for (int column = 0; column < kGridColumns; ++column) {
        if (column != 0)
            header += '\t';
        header += gridHeaders(kind)[static_cast<std::size_t>(column)];
    }
    appendRowText(header);
}

std::string_view ReadingTable::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const RowRef &ref = m_rows[static_cast<std::size_t>(row)];
    return {m_blocks[ref.block].data.get() + ref.offset, ref.length};
}

// Skips one TAB per column. An empty field gives an empty view, as does a row or column out of
// range; column 27 has no TAB after it and takes the rest of the row.
std::string_view ReadingTable::cell(int row, int column) const
{
    if (column < 0 || column >= kGridColumns)
        return {};
    std::string_view text = rowText(row);
    for (int c = 0; c < column; ++c) {
        const auto tab = text.find('\t');
        if (tab == std::string_view::npos)
            return {};
        text.remove_prefix(tab + 1);
    }
    return text.substr(0, text.find('\t'));
}

void ReadingTable::appendRowText(std::string_view text)
{
    // Keep fields 0 to 27: cut at the 28th TAB, then pad to 27 separators.
    int tabs = 0;
    std::size_t kept = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t')
            continue;
        if (tabs == kGridColumns - 1) {
            kept = i;
            break;
        }
        ++tabs;
    }
    // For "a", TAB, "b" one TAB is counted, so 26 are added and the row is 29 bytes long.
    const std::size_t padding = static_cast<std::size_t>(kGridColumns - 1 - tabs);
    const std::size_t length = kept + padding;
    char *out = reserveRow(length);
    if (kept != 0)
        std::memcpy(out, text.data(), kept);
    std::memset(out + kept, '\t', padding);
    m_textBytes += length;
}

// Returns room for length bytes that the caller must fill. With 262100 of a block's 262144 bytes
// used, a 100-byte row opens a new block and the last 44 bytes stay unused. Text already stored
// does not move when m_blocks grows, as each block only owns a pointer to it.
char *ReadingTable::reserveRow(std::size_t length)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().size < length) {
        // A row longer than a block gets a block of its own.
        Block block;
        block.capacity = std::max(kBlockSize, length);
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    m_rows.push_back({static_cast<std::uint32_t>(m_blocks.size() - 1),
                      static_cast<std::uint32_t>(block.size),
                      static_cast<std::uint32_t>(length)});
    char *out = block.data.get() + block.size;
    block.size += length;
    return out;
}

std::size_t ReadingTable::memoryBytes() const
{
    // Counts what is reserved, not what is filled, so a table holding just its header already
    // reports over 256 KB.
    std::size_t bytes = sizeof(*this) + m_rows.capacity() * sizeof(RowRef) +
                        m_blocks.capacity() * sizeof(Block);
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    return bytes;
}
