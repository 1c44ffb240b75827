#pragma once

#include "reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The live journal's text: what a run that ends without saving leaves of its
// live list, for the next start to put back. Line-oriented ASCII, one line per
// write, each line ended by LF and checked on its own, so that a line torn by a
// crash costs that line and never the ones before it:
//
//   TintrixJournal <TAB> 1 <TAB> started <TAB> check
//   n <TAB> kind <TAB> taken <TAB> value 1 ... value 27 <TAB> row text <TAB> check
//
// started and taken are local date and time, "2024-05-01T09:05:07" (taken empty
// when the row has no date). kind is "R" for a row made from a reading, whose 27
// values follow exactly as sent ("95.678", "-0.000", empty when absent), and "T"
// for a row known only by its text (values all empty). The row text is the
// grid's, TABs and all, and ends where the check begins. n counts rows from 1.
// check: CRC-32 of everything before the TAB in front of it, 8 lower-case hex digits.
namespace journal {

constexpr int kVersion = 1;

struct Row {
    std::string text;               // gridRowText: 28 TAB-separated fields
    std::optional<Reading> reading; // with takenAt where the PC clock gave one

    friend bool operator==(const Row &, const Row &);
};

// CRC-32 (the polynomial of zip and PNG) of bytes.
std::uint32_t crc32(std::string_view bytes);

// The header line, LF included.
std::string headerLine(const ReadingTime &started);
// Row number n's line, LF included. CR and LF in the row text (a row never has
// them) would end the line early, so they are written as blanks.
std::string rowLine(int n, const Row &row);

struct Contents {
    enum class Status {
        Ok,      // rows holds every intact row (perhaps none); damage tells of the rest
        Damaged, // not a live log this program can read at all; problem says why
        Newer,   // written by a newer version of the program (version): not read
    };
    Status status = Status::Ok;
    std::string problem;
    int version = 0;                    // the header's, where it could be read
    std::optional<ReadingTime> started; // from the header
    std::vector<Row> rows;
    // Whole lines (ended by LF) that cannot be read, one text each ("line 5: it
    // fails its check"), and rows missing between intact ones. A whole line was
    // written and synced once: anything wrong in it is damage, never a crash.
    std::vector<std::string> damage;
    // Text after the last LF: a write that the end of the run cut short. Its row
    // was never synced, so it never showed, and it is dropped.
    bool tornTail = false;
};

// Reads a journal's text. Empty text, or a header cut short, is a journal with
// no rows. Every intact row is read, whatever lines around it are damaged (they
// are listed in damage). A first line that is no header of ours makes the journal
// Damaged, unless intact rows follow it (then it is one more damaged line); a
// header of a later version makes it Newer.
Contents parse(std::string_view text);

// "2024-05-01T09:05:07" back to a date and time; nothing when malformed.
std::optional<ReadingTime> parseDateTime(std::string_view text);

} // namespace journal
