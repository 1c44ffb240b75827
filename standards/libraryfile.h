#pragma once

#include "standard.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the readers of library files (CGATS, CSV) give back.
struct LibraryRead {
    std::vector<Standard> standards;
    // Written by Tintrix: every revision's id, number, time and maker came back,
    // and its rules. Otherwise each standard is new to the library.
    bool keepsIdentity = false;
    // Things the user should know ("the file gives no tolerance rules: ...").
    std::vector<std::string> notes;

    // On failure: what is wrong, and on which line (0 for the file as a whole).
    bool ok = true;
    int errorLine = 0;
    std::string error;
    // "Line 12: LAB_A \"abc\" is not a number."
    std::string message() const;
};

// Library files are small; anything much larger is not one.
constexpr std::size_t kMaxLibraryFileBytes = 32u << 20;
constexpr std::size_t kMaxLibraryStandards = 100000;

// The note that standards without rules were given the default rules.
extern const char *const kDefaultRulesNote;

// Reads a library file of either kind: CGATS files name their data format
// (BEGIN_DATA_FORMAT), anything else is taken for CSV. `cgats`, where given, tells
// which it was read as.
LibraryRead readLibraryText(std::string_view text, bool *cgats = nullptr);

// One standard's fields as a file gives them, before they are checked.
struct StandardFields {
    int line = 0;
    std::optional<std::string> name;
    std::optional<std::string> id, revision, createdAt, createdBy, rules;
    std::array<std::optional<std::string>, 13> values; // 1 to 13 by value number
    std::optional<std::string> otherValues;            // "Y=20.100 x=0.400" (CGATS only)
};

// The standard the fields describe, with the identity they give (`identity`) or
// none; nothing with the reason in `error` when a field is not understood or
// the standard would not be usable. Without rules, the default rules.
std::optional<Standard> standardOfFields(const StandardFields &fields, bool identity,
                                         std::string &error, bool &defaultRulesGiven);

// "Y=20.100 x=0.400": the values 1 to 13 (but L, a, b) that `columns` leaves out.
std::string otherValuesText(const Standard &standard, const std::vector<int> &columns);
