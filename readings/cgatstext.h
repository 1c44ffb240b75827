#pragma once

#include "reading.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ANSI CGATS.17 text, the format colour tools exchange measurements and targets
// in: a header of keywords, the names of a table's fields, then one line per set
// (sample). Shared by the library of standards and tintrix-cli's measurements.
namespace cgats {

// A text value: in double quotes, a double quote in it doubled.
void appendQuoted(std::string &out, std::string_view text);

// The file's first lines:
//   CGATS.17
//   ORIGINATOR "…"
//   DESCRIPTOR "…"
//   CREATED "…"
//   KEYWORD "…"          (one for each field of our own, not in the standard's list)
void appendHeader(std::string &out, std::string_view originator, std::string_view descriptor,
                  std::string_view created, std::span<const std::string_view> ownFields);

// The table's fields:
//   NUMBER_OF_FIELDS n
//   BEGIN_DATA_FORMAT
//   SAMPLE_ID SAMPLE_NAME …
//   END_DATA_FORMAT
void appendDataFormat(std::string &out, std::span<const std::string_view> fields);

// NUMBER_OF_SETS n and BEGIN_DATA, before the sets; END_DATA after them.
void appendDataBegin(std::string &out, std::size_t sets);
void appendDataEnd(std::string &out);

// One line's words: runs of non-blanks, and texts in double quotes (a doubled
// quote inside stands for one); '#' outside a text starts a comment. False when a
// text in quotes does not end on its line.
struct Word {
    std::string text;
    bool quoted = false;
};
bool splitWords(std::string_view line, std::vector<Word> &words);

// The field that carries value i (1 to 27) of a reading: the standard's names
// for the values (XYZ_X, LAB_L, XYY_X, RGB_R, …; LAB_DE for ΔE*ab), and fields of
// our own for the other differences against the meter's target (DIFF_LAB_L, …).
std::string_view valueField(int i);
// Whether valueField(i) is one of our own, to be declared with KEYWORD.
bool isOwnValueField(int i);

// A measurement as a set of a CGATS table.
struct Measurement {
    std::string sampleId;   // "1": a record's number, a reading's count
    std::string measuredAt; // ISO 8601 local date and time, or empty
    Reading reading;
    std::vector<std::string> extra; // the values of the extra text fields
};

// A table of measurements: SAMPLE_ID, MEASURED_AT where every set has a time,
// each of the 27 values that every set carries (exact thousandths as the meter
// sent them, "-0.000" kept; a value missing from some set is left out, since a
// set has a number in each field), then the extra fields as texts.
std::string measurementsText(std::string_view originator, std::string_view descriptor,
                             std::string_view created, const std::vector<Measurement> &sets,
                             std::span<const std::string_view> extraFields = {});

// The field of a measurement's time, one of our own.
constexpr std::string_view kMeasuredAtField = "MEASURED_AT";

} // namespace cgats
