// The data file reader with the fuzzer's bytes as a file, and the writer and
// reader together on rows made from them.
//
// Promises checked: a file gives the same rows, line counter and outcome whether
// it is read whole or in pieces of any size (with the program's item cap, and
// with a cap of 16 that small inputs reach); every row has 28 fields; a list
// never holds more cell text than its limit; and a list saved and opened again
// gives the same rows, read whole or in pieces.

#include "datafile.h"
#include "fuzzinput.h"
#include "promise.h"
#include "readingtable.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Hands text over in pieces, their sizes taken in turn from `sizes` (0 is an
// empty piece), to add(piece), then calls finish().
template <typename Add, typename Finish>
auto feed(std::string_view text, const std::vector<std::size_t> &sizes, Add add, Finish finish)
{
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t n = std::min(sizes[i % sizes.size()], text.size() - at);
        if (!add(text.substr(at, n)))
            break;
        at += n;
    }
    return finish();
}

struct Loaded {
    DataFileLoad::Status status;
    long long items;
    std::vector<std::string> rows;
};

Loaded load(std::string_view file, const std::vector<std::size_t> &sizes,
            std::size_t maxListedBytes = kMaxListedBytes)
{
    ReadingTable table(ListKind::FileList);
    DataFileLoad loader(table, maxListedBytes);
    const DataFileLoad::Status status = feed(
        file, sizes,
        [&](std::string_view piece) { return loader.add(piece) == DataFileLoad::Status::Reading; },
        [&] { return loader.finish(); });
    promise(table.textBytes() <= maxListedBytes, "a list of at most %zu bytes holds %zu",
            maxListedBytes, table.textBytes());
    Loaded got{status, loader.itemCount(), {}};
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string_view row = table.rowText(r);
        promise(std::count(row.begin(), row.end(), '\t') == 27, "row %d has %ld fields", r,
                long(std::count(row.begin(), row.end(), '\t')) + 1);
        got.rows.emplace_back(row);
    }
    return got;
}

struct Items {
    DataItemReader::Result last;
    std::vector<std::string> items;
};

Items readItems(std::string_view file, const std::vector<std::size_t> &sizes)
{
    DataItemReader reader(16);
    Items got{};
    std::size_t at = 0, i = 0;
    for (;;) {
        const auto result = reader.next();
        if (result == DataItemReader::Result::Item) {
            promise(got.items.size() < file.size() + 1, "more items than bytes");
            got.items.emplace_back(reader.item());
        } else if (result == DataItemReader::Result::NeedData) {
            if (at == file.size()) {
                reader.setEndOfData();
                continue;
            }
            const std::size_t n = std::min(sizes[i++ % sizes.size()], file.size() - at);
            reader.addData(file.substr(at, n));
            at += n;
        } else {
            got.last = result;
            return got;
        }
    }
}

void sameLoad(const Loaded &a, const Loaded &b, const char *what)
{
    promise(a.status == b.status, "%s: outcome %d whole, %d in pieces", what, int(a.status),
            int(b.status));
    promise(a.items == b.items, "%s: %lld items whole, %lld in pieces", what, a.items, b.items);
    promise(a.rows == b.rows, "%s: other rows in pieces", what);
}

// A cell as the program writes one: no TAB, line end, comma, quote or NUL, and
// the first of a line not starting with a blank (the reader skips those).
std::string cellFrom(FuzzInput &input, bool firstOfLine)
{
    std::string cell = input.text(input.byte() % 12);
    for (char &c : cell)
        if (c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '"' || c == '\0')
            c = '.';
    if (firstOfLine && !cell.empty() && cell[0] == ' ')
        cell[0] = '0';
    return cell;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // Piece sizes, then the file.
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 3; ++i)
        sizes.push_back(input.number(9000));
    if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 0; }))
        sizes.push_back(1);
    const std::string file = input.text(input.remaining());

    // The same file whole and in pieces.
    const Loaded whole = load(file, {file.size() + 1});
    sameLoad(whole, load(file, sizes), "the file");
    // A list limited to a few rows stops at its limit, the same way in pieces.
    const std::size_t limit = ReadingTable(ListKind::FileList).textBytes() + sizes[0] % 512;
    sameLoad(load(file, {file.size() + 1}, limit), load(file, sizes, limit), "a limited list");
    const Items wholeItems = readItems(file, {file.size() + 1});
    const Items pieceItems = readItems(file, sizes);
    promise(wholeItems.last == pieceItems.last && wholeItems.items == pieceItems.items,
            "items with a cap of 16 differ in pieces (outcome %d whole, %d in pieces)",
            int(wholeItems.last), int(pieceItems.last));

    // Rows made from the same bytes, saved and opened again.
    FuzzInput cells(data, size);
    ReadingTable saved(ListKind::List);
    const int rows = cells.byte() % 8;
    for (int r = 0; r < rows; ++r) {
        std::string row = cellFrom(cells, true);
        for (int c = 1; c < kGridColumns; ++c)
            row += '\t' + cellFrom(cells, false);
        saved.appendRowText(row);
    }
    const std::string text = dataFileText(saved);
    for (const auto &pieces : {std::vector<std::size_t>{text.size() + 1}, sizes}) {
        const Loaded opened = load(text, pieces);
        promise(opened.status == DataFileLoad::Status::Done && opened.items == rows + 1,
                "a saved list of %d rows opens with outcome %d after %lld items", rows,
                int(opened.status), opened.items);
        for (int r = 1; r <= rows; ++r)
            promise(opened.rows[static_cast<std::size_t>(r - 1)] == saved.rowText(r),
                    "row %d changed on its way through a file", r);
    }
    return 0;
}
