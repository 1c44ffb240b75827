#pragma once

#include "readingtable.h"

#include <cstddef>
#include <string>
#include <string_view>

// The data file: plain ASCII text, one line per grid row from the header row on,
// every cell followed by one TAB (28 TABs a line), lines ended by CR LF, cells
// written as they stand (no quotes, no escapes).

// Appends row's line, CR LF included, to out.
void appendDataFileLine(std::string &out, const ReadingTable &table, int row);

// The whole file for a table (small tables and tests; saving writes line by line).
std::string dataFileText(const ReadingTable &table);

// Longest item a data file may hold. A line the program writes is under 300
// characters; a longer one means the file is not a data file, and reading stops
// there rather than holding an arbitrary amount of it. The cap counts an item's
// leading blanks and its text with its quotes, not what closes it; a run of
// blanks after a closing quote longer than the cap stops reading too.
constexpr std::size_t kMaxItemLength = 8192;

// Most cell text one opened file may bring into a list (about 1.4 million rows
// of readings); past that the file is not listed further.
constexpr std::size_t kMaxListedBytes = 256u * 1024 * 1024;

// Reads a data file item by item with the free-format rule:
// - blanks (spaces) in front of an item are skipped;
// - an item that begins with a double quote runs to the next double quote, both
//   quotes left out (line ends inside the quotes belong to the item); blanks and
//   then one comma or line end directly after the closing quote are consumed;
// - any other item runs up to, not including, the next comma or line end, and
//   that comma or line end is consumed.
// A line end is CR LF, LF or CR. An item is read as long as any byte remains, so
// an empty line gives an empty item and the line end of the last line gives none.
// The file arrives in pieces of any size, and where the pieces end changes
// neither the items nor where reading stops.
class DataItemReader {
public:
    enum class Result {
        Item,        // item() holds the next item
        NeedData,    // give the next piece, or call setEndOfData()
        End,         // every item has been read
        ItemTooLong, // an item runs past kMaxItemLength
        NotText,     // a NUL byte: the file is binary, not text
    };

    explicit DataItemReader(std::size_t maxItemLength = kMaxItemLength);

    void addData(std::string_view piece);
    void setEndOfData() { m_endOfData = true; }

    // Reads the next item; the text stays valid until the next call.
    Result next();
    std::string_view item() const { return m_item; }

private:
    Result scanItem(std::size_t &pos);

    std::string m_buffer;
    std::size_t m_pos = 0; // start of the first unread item in m_buffer
    std::string_view m_item;
    std::size_t m_maxItemLength;
    bool m_endOfData = false;
};

// Loading a data file into a table: item 0, the file's header line, is dropped;
// every later item is appended as a row. Feed the file in pieces, then finish().
class DataFileLoad {
public:
    enum class Status {
        Reading,     // more pieces welcome
        Done,        // the whole file is read
        ItemTooLong, // stopped at an item longer than kMaxItemLength
        NotText,     // stopped at a NUL byte
        TooLarge,    // stopped after kMaxListedBytes of cell text
    };

    explicit DataFileLoad(ReadingTable &table, std::size_t maxListedBytes = kMaxListedBytes);

    Status add(std::string_view piece);
    Status finish();

    // Items read so far, the header line included (the line counter).
    long long itemCount() const { return m_items; }
    Status status() const { return m_status; }

private:
    Status drain();

    ReadingTable &m_table;
    DataItemReader m_reader;
    std::size_t m_maxListedBytes;
    long long m_items = 0;
    Status m_status = Status::Reading;
};
