/*
 * Builds one line of JSON by appending to a single string, with a stack of open brackets supplying
 * commas and closers. Each value or name first goes through separate(), which decides whether a
 * comma is due. The constructor opens the outer object, so callers begin with key() and then give
 * one value; finish() ends the line.
 */
#include "jsonline.h"

#include "readingtable.h"

#include <cstdio>

void appendJsonString(std::string &out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up are negative
            // and would be escaped as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// For key("a").number(1).key("b") the first name finds the object empty, 1 follows its name, and
// the second name gets the comma: {"a":1,"b":
void JsonLine::separate()
{
    // A member's value follows its name; anything else follows a comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_open.empty()) {
        if (!m_open.back().empty)
            m_out += ',';
        m_open.back().empty = false;
    }
}

JsonLine &JsonLine::key(std::string_view name)
{
    separate();
    appendJsonString(m_out, name);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonLine &JsonLine::text(std::string_view utf8)
{
    separate();
    appendJsonString(m_out, utf8);
    return *this;
}

JsonLine &JsonLine::number(std::string_view numberText)
{
    separate();
    m_out += numberText;
    return *this;
}

JsonLine &JsonLine::number(long long n)
{
    return number(std::to_string(n));
}

JsonLine &JsonLine::boolean(bool b)
{
    separate();
    m_out += b ? "true" : "false";
    return *this;
}

JsonLine &JsonLine::null()
{
    separate();
    m_out += "null";
    return *this;
}

JsonLine &JsonLine::open(char opener, char closer)
{
    separate();
    m_out += opener;
    // Pushed after separate(), which has to mark the enclosing bracket as filled, not this new
    // one.
    m_open.push_back({closer});
    return *this;
}

JsonLine &JsonLine::close()
{
    // The closer comes from the stack, so endObject() and endArray() do the same; with nothing
    // open, nothing is written.
    if (!m_open.empty()) {
        m_out += m_open.back().closer;
        m_open.pop_back();
    }
    return *this;
}

JsonLine &JsonLine::beginObject()
{
    return open('{', '}');
}
JsonLine &JsonLine::endObject()
{
    return close();
}
JsonLine &JsonLine::beginArray()
{
    return open('[', ']');
}
JsonLine &JsonLine::endArray()
{
    return close();
}

JsonLine &JsonLine::readingValues(const Reading &reading)
{
    const auto &names = gridHeaders(ListKind::List);
    std::string number;
    for (int i = 1; i <= value::kCount; ++i) {
        // Starts at 1, as name 0 heads the column before the values.
        key(names[std::size_t(i)]);
        if (!reading.present(i)) {
            null();
            continue;
        }
        number.clear();
        appendExactValue(number, reading, i);
        this->number(number);
    }
    return *this;
}

std::string JsonLine::finish()
{
    // Closing brackets match what is open: the innermost first.
    while (!m_open.empty())
        close();
    m_out += '\n';
    // Moves the buffer out, so the object is spent after this call.
    return std::move(m_out);
}
