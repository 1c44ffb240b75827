#pragma once

#include "libraryfile.h"

#include <string>
#include <string_view>
#include <vector>

// A library of standards as CSV for spreadsheets: UTF-8 with its byte order
// mark, a header row, "," between fields, "." as the decimal point, one row per
// standard (revision):
//
//   name,id,revision,created_at,created_by,L,a,b,X,Y,Z,Cab,hab,x,y,Rs,Gs,Bs,rules
//
// Values a standard does not know are empty; numbers have exactly three
// decimals; a field holding a comma, a double quote or a line break is quoted
// as RFC 4180 asks. A text beginning like a formula ("=", "+", "-", "@"), or
// with an apostrophe, goes out with an apostrophe before it, as the lists'
// exports do, so that a spreadsheet shows it and does not run it; reading takes
// that apostrophe off again.
std::string libraryCsvText(const std::vector<Standard> &standards);

// Reads such a file back, whole. Another program's CSV is read too when it has
// the columns name, L, a and b (in any order, with any others): each row
// becomes a new standard with the default rules unless it has a rules column.
// A fault gives the line and what is wrong.
LibraryRead readLibraryCsv(std::string_view text);
