#include "datafile.h"

#include <cstring>

void appendDataFileLine(std::string &out, const ReadingTable &table, int row)
{
    // The table keeps 27 TABs between a row's cells; the file wants one after each.
    out += table.rowText(row);
    out += "\t\r\n";
}

std::string dataFileText(const ReadingTable &table)
{
    std::string text;
    for (int row = 0; row < table.rowCount(); ++row)
        appendDataFileLine(text, table, row);
    return text;
}

namespace {

// The first byte in [from, to) that ends an unquoted item (comma, CR, LF), or the
// NUL that marks a binary file; to when there is none. A line end is searched
// first, then the line for the rarer bytes: memchr reads many bytes a step.
const char *unquotedStop(const char *from, const char *to)
{
    const auto find = [](const char *begin, const char *end, char byte) {
        const void *at = std::memchr(begin, byte, static_cast<std::size_t>(end - begin));
        return at ? static_cast<const char *>(at) : end;
    };
    const char *stop = find(from, to, '\n');
    stop = find(from, stop, '\r');
    stop = find(from, stop, ',');
    return find(from, stop, '\0');
}

} // namespace

DataItemReader::DataItemReader(std::size_t maxItemLength) : m_maxItemLength(maxItemLength) {}

void DataItemReader::addData(std::string_view piece)
{
    // Drop what has been read; an unfinished item moves to the front.
    if (m_pos != 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(piece);
    m_item = {};
}

DataItemReader::Result DataItemReader::next()
{
    m_item = {};
    if (m_pos == m_buffer.size())
        return m_endOfData ? Result::End : Result::NeedData;
    std::size_t pos = m_pos;
    const Result result = scanItem(pos);
    if (result == Result::Item)
        m_pos = pos;
    return result;
}

DataItemReader::Result DataItemReader::scanItem(std::size_t &pos)
{
    const char *bytes = m_buffer.data();
    const std::size_t size = m_buffer.size();
    const std::size_t itemStart = pos;
    // The cap counts an item's own bytes only: its leading blanks and its text,
    // quotes included. What closes it (blanks after a closing quote, the comma or
    // line end) is not counted, so where a read piece ends cannot change the
    // verdict; a CR waiting for its LF, for one, is not part of the item.
    auto tooLong = [&](std::size_t itemEnd) { return itemEnd - itemStart > m_maxItemLength; };
    // An unfinished item whose bytes so far end at itemEnd waits for more data,
    // unless it is already too long.
    auto needMore = [&](std::size_t itemEnd) {
        return tooLong(itemEnd) ? Result::ItemTooLong : Result::NeedData;
    };
    auto finish = [&](std::size_t textStart, std::size_t textEnd, std::size_t itemEnd) {
        if (tooLong(itemEnd))
            return Result::ItemTooLong;
        m_item = std::string_view(bytes + textStart, textEnd - textStart);
        return Result::Item;
    };
    // A NUL marks a binary file, unless the item is too long before it.
    auto notText = [&](std::size_t nulAt) {
        return tooLong(nulAt) ? Result::ItemTooLong : Result::NotText;
    };
    // Consumes one line end at p (CR LF, LF or CR); false when CR is the last byte so far.
    auto consumeLineEnd = [&](std::size_t &p) {
        if (bytes[p] == '\n') {
            ++p;
            return true;
        }
        ++p; // CR
        if (p == size)
            return m_endOfData;
        if (bytes[p] == '\n')
            ++p;
        return true;
    };

    while (pos < size && bytes[pos] == ' ')
        ++pos;
    if (pos == size) {
        if (!m_endOfData)
            return needMore(size);
        return finish(pos, pos, pos);
    }

    if (bytes[pos] == '"') {
        const std::size_t textStart = pos + 1;
        std::size_t quote = textStart;
        while (quote < size && bytes[quote] != '"' && bytes[quote] != '\0')
            ++quote;
        if (quote < size && bytes[quote] == '\0')
            return notText(quote);
        if (quote == size) {
            if (!m_endOfData)
                return needMore(size);
            pos = size;
            return finish(textStart, size, size);
        }
        const std::size_t itemEnd = quote + 1;
        // The blanks after the closing quote are skipped, but no more of them
        // than an item may hold: a reader never keeps more than twice the cap.
        std::size_t after = itemEnd;
        while (after < size && bytes[after] == ' ')
            ++after;
        if (after - itemEnd > m_maxItemLength)
            return Result::ItemTooLong;
        if (after == size && !m_endOfData)
            return needMore(itemEnd);
        if (after < size) {
            if (bytes[after] == ',') {
                ++after;
            } else if (bytes[after] == '\r' || bytes[after] == '\n') {
                if (!consumeLineEnd(after))
                    return needMore(itemEnd);
            }
        }
        pos = after;
        return finish(textStart, quote, itemEnd);
    }

    const std::size_t textStart = pos;
    const std::size_t stop =
        static_cast<std::size_t>(unquotedStop(bytes + pos, bytes + size) - bytes);
    if (stop == size) {
        if (!m_endOfData)
            return needMore(size);
        pos = size;
        return finish(textStart, size, size);
    }
    if (bytes[stop] == '\0')
        return notText(stop);
    std::size_t after = stop;
    if (bytes[stop] == ',') {
        ++after;
    } else if (!consumeLineEnd(after)) {
        return needMore(stop);
    }
    pos = after;
    return finish(textStart, stop, stop);
}

DataFileLoad::DataFileLoad(ReadingTable &table, std::size_t maxListedBytes)
    : m_table(table), m_maxListedBytes(maxListedBytes)
{
}

DataFileLoad::Status DataFileLoad::add(std::string_view piece)
{
    if (m_status != Status::Reading)
        return m_status;
    m_reader.addData(piece);
    return m_status = drain();
}

DataFileLoad::Status DataFileLoad::finish()
{
    if (m_status != Status::Reading)
        return m_status;
    m_reader.setEndOfData();
    return m_status = drain();
}

DataFileLoad::Status DataFileLoad::drain()
{
    for (;;) {
        switch (m_reader.next()) {
        case DataItemReader::Result::Item:
            if (m_items != 0) {
                const std::string_view item = m_reader.item();
                if (m_table.textBytes() + ReadingTable::rowBytes(item) > m_maxListedBytes)
                    return Status::TooLarge;
                m_table.appendRowText(item);
            }
            ++m_items;
            break;
        case DataItemReader::Result::NeedData:
            return Status::Reading;
        case DataItemReader::Result::End:
            return Status::Done;
        case DataItemReader::Result::ItemTooLong:
            return Status::ItemTooLong;
        case DataItemReader::Result::NotText:
            return Status::NotText;
        }
    }
}
