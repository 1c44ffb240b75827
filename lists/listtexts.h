#pragma once

#include "readingtable.h"

#include <string>
#include <string_view>
#include <vector>

// The fixed texts the reading lists show, spelled as the user sees them. Tests
// compare against literal text, so a typo here is caught.
namespace listtext {

constexpr std::string_view kListCaption = "List";
constexpr std::string_view kFileListCaption = "File List";
constexpr std::string_view kDataListCaption = "Data List";
// A list window's own caption: "List", "File List" or "Data List".
std::string_view caption(ListKind kind);

// Progress in the caption: saving and opening count " Records Completed",
// printing " record(s) completed".
constexpr std::string_view kRecordsCompleted = " Records Completed";
constexpr std::string_view kRecordsPrinted = " record(s) completed";

// The filter of the save and open dialogs as the user reads it in its original,
// pipe-separated form: pairs of a description and a pattern.
constexpr std::string_view kDataFileFilter = "Data Files (*.tnd)|*.tnd|All Files (*.*)|*.*|";

// The same filter in the form of Qt's file dialogs: the descriptions, which carry
// their patterns, joined by ";;" ("Data Files (*.tnd);;All Files (*.*)").
std::string qtFileFilter(std::string_view pipeFilter);

// The filter's entries in order: what the user reads, and the pattern it stands for.
struct FileFilterEntry {
    std::string description; // "All Files (*.*)"
    std::string pattern;     // "*.*"
};
std::vector<FileFilterEntry> fileFilterEntries(std::string_view pipeFilter);

} // namespace listtext
