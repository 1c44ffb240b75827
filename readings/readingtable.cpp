#include "readingtable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Blocks grow from small (a live list holds a few rows) to 2 MiB, the size of a
// huge page: filling a large list then faults in one page per 2 MiB instead of
// one per 4 KiB, which is most of the cost of opening a large file.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargeBlock = 2 * 1024 * 1024;

char *allocateBlock(std::size_t capacity)
{
    void *data = nullptr;
    if (capacity == kLargeBlock) {
        data = std::aligned_alloc(kLargeBlock, capacity);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (data)
            madvise(data, capacity, MADV_HUGEPAGE); // a hint: failure only costs speed
#endif
    } else {
        data = std::malloc(capacity);
    }
    if (!data)
        throw std::bad_alloc();
    return static_cast<char *>(data);
}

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

namespace {

// How a row text is kept: fields 0 to 27 of it, then TABs up to 27 separators.
struct RowShape {
    std::size_t kept;
    std::size_t padding;
};

RowShape shapeOf(std::string_view text)
{
    // Rows almost always have 27 TABs or fewer, which one pass over the text finds out.
    std::size_t tabs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
    std::size_t kept = text.size();
    if (tabs > kGridColumns - 1) {
        // Cut at the 28th TAB: fields beyond column 27 (and a TAB after it) are ignored.
        tabs = 0;
        for (kept = 0; tabs < kGridColumns; ++kept)
            tabs += text[kept] == '\t';
        --kept;
        tabs = kGridColumns - 1;
    }
    return {kept, kGridColumns - 1 - tabs};
}

} // namespace

std::size_t ReadingTable::rowBytes(std::string_view text)
{
    const RowShape shape = shapeOf(text);
    return shape.kept + shape.padding;
}

void ReadingTable::appendRowText(std::string_view text)
{
    const RowShape shape = shapeOf(text);
    const std::size_t length = shape.kept + shape.padding;
    char *out = reserveRow(length);
    if (shape.kept != 0)
        std::memcpy(out, text.data(), shape.kept);
    std::memset(out + shape.kept, '\t', shape.padding);
    m_textBytes += length;
}

char *ReadingTable::reserveRow(std::size_t length)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().size < length) {
        // Each block twice the last, up to the large size; a row longer than that
        // gets a block of its own.
        const std::size_t grown =
            m_blocks.empty() ? kFirstBlock : std::min(kLargeBlock, 2 * m_blocks.back().capacity);
        Block block;
        block.capacity = std::max(grown, length);
        block.data.reset(allocateBlock(block.capacity));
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

void ReadingTable::FreeBlock::operator()(char *data) const
{
    std::free(data);
}

std::size_t ReadingTable::memoryBytes() const
{
    std::size_t bytes = sizeof(*this) + m_rows.capacity() * sizeof(RowRef) +
                        m_blocks.capacity() * sizeof(Block);
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    return bytes;
}
