#pragma once

#include "reading.h"

#include <string>
#include <string_view>
#include <vector>

// One JSON object on one line (JSON Lines), for programs that read what
// tintrix-cli prints: objects and arrays nest, texts are escaped as JSON asks
// (UTF-8 passes as it is; control characters, quotes and backslashes are
// escaped), numbers are written as the text given, so that the meter's exact
// thousandths go out as sent ("52.345", "-0.000").
class JsonLine {
public:
    JsonLine() { beginObject(); }

    // The next member's name, inside an object.
    JsonLine &key(std::string_view name);
    JsonLine &text(std::string_view utf8);
    // A number's text as it stands: digits, a sign, a point, an exponent.
    JsonLine &number(std::string_view numberText);
    JsonLine &number(long long n);
    JsonLine &boolean(bool b);
    JsonLine &null();
    JsonLine &beginObject();
    JsonLine &endObject();
    JsonLine &beginArray();
    JsonLine &endArray();

    // The 27 values of a reading by the lists' column names ("X", …, "DBs"): each
    // its exact thousandths, or null when the meter did not send it.
    JsonLine &readingValues(const Reading &reading);

    // Closes what is open and returns the line, ended by a line feed.
    std::string finish();

private:
    void separate();

    struct Open {
        char closer;       // '}' or ']'
        bool empty = true; // nothing written in it yet
    };
    JsonLine &open(char opener, char closer);
    JsonLine &close();

    std::string m_out;
    std::vector<Open> m_open;
    bool m_afterKey = false;
};

// A text as a JSON string, quotes included.
void appendJsonString(std::string &out, std::string_view utf8);
