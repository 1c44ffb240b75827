/*
 * Picks one standard out of the text of a library file. The text is parsed first, then reduced to
 * the newest revision of each standard, and only that reduced list is searched, by name or,
 * without one, for a single entry. Each failure returns nothing and puts its reason in `error`; on
 * success `error` is left untouched.
 */
#include "standardfile.h"

#include "libraryfile.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<Standard> standardFromLibrary(std::string_view fileText, std::string_view name,
                                            std::string &error)
{
    const LibraryRead read = readLibraryText(fileText);
    if (!read.ok) {
        error = read.message();
        return std::nullopt;
    }
    // A file of every revision holds a standard more than once: its newest counts.
    std::vector<Standard> current;
    for (const Standard &s : read.standards) {
        // Ids are compared only where the file keeps them. Otherwise each entry counts as a
        // standard of its own, so two of the same name are refused below as ambiguous.
        const auto same = std::find_if(current.begin(), current.end(), [&](const Standard &c) {
            return read.keepsIdentity ? c.id == s.id : false;
        });
        // Revisions 1, 3, 2 of one id leave 3; of two equal revisions the first one read stays.
        if (same == current.end())
            current.push_back(s);
        else if (s.revision > same->revision)
            *same = s;
    }
    if (name.empty()) {
        if (current.size() == 1)
            return current.front();
        std::string names;
        for (const Standard &s : current)
            names += (names.empty() ? "" : ", ") + s.name;
        error = current.empty() ? "the file holds no standard"
                                : "the file holds " + std::to_string(current.size()) +
                                      " standards; name one as FILE#NAME (" + names + ")";
        return std::nullopt;
    }
    std::optional<Standard> found;
    for (const Standard &s : current) {
        if (!sameName(s.name, name))
            continue;
        if (found) {
            error = "the file holds more than one standard named " + std::string(name);
            return std::nullopt;
        }
        found = s;
    }
    if (!found)
        error = "the file holds no standard named " + std::string(name);
    return found;
}
