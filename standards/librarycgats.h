#pragma once

#include "libraryfile.h"

#include <string>
#include <string_view>
#include <vector>

// A library of standards as CGATS.17 text, the exchange format of colour tools.
// One table, one set per standard (revision):
//
//   CGATS.17
//   ORIGINATOR "Tintrix 7.0"
//   DESCRIPTOR "Library of standards"
//   CREATED "2024-05-01T09:05:07.123Z"
//   KEYWORD "STANDARD_ID"          (and the other STANDARD_ fields below)
//   NUMBER_OF_FIELDS 12
//   BEGIN_DATA_FORMAT
//   SAMPLE_ID SAMPLE_NAME LAB_L LAB_A LAB_B XYZ_Y STANDARD_ID STANDARD_REVISION
//   STANDARD_CREATED STANDARD_CREATED_BY STANDARD_VALUES STANDARD_RULES
//   END_DATA_FORMAT
//   NUMBER_OF_SETS 1
//   BEGIN_DATA
//   1 "Brick red" 52.000 42.500 28.300 20.100 "…" 1 "2024-…Z" "anna" "x=0.400" "DE00(1:1:1) …"
//   END_DATA
//
// Other programs read the targets from the standard fields SAMPLE_NAME and
// LAB_L, LAB_A, LAB_B, and the values every standard of the file knows from
// XYZ_X, XYZ_Y, XYZ_Z, LAB_C, LAB_H, XYY_X, XYY_Y, RGB_R, RGB_G, RGB_B. The
// fields Tintrix declares with KEYWORD carry the rest: each standard's id,
// revision, time and maker, the values only some standards know (as
// "x=0.400"), and its rules in the notation of ruletext.h. Numbers have
// exactly three decimals; texts are in double quotes, a double quote in them
// doubled.
std::string libraryCgatsText(const std::vector<Standard> &standards, std::string_view originator,
                             std::int64_t createdAtMs);

// Reads the first table of a CGATS file. Its own files come back whole; from
// another program's, each set with SAMPLE_NAME (or SAMPLE_ID) and LAB_L,
// LAB_A, LAB_B becomes a new standard with the default rules, taking the
// values it knows from the standard fields. Decimals beyond the third are
// rounded. A fault gives the line and what is wrong.
LibraryRead readLibraryCgats(std::string_view text);
