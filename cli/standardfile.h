#pragma once

#include "standard.h"

#include <optional>
#include <string>
#include <string_view>

// The standard named by --standard FILE[#NAME]: read from a library file (CGATS
// or CSV, as the Standards window exports it); NAME picks one by name (case
// ignored, its newest revision) where the file holds several. Nothing, with the
// reason in `error`, when the file cannot be read or names no such standard, or
// when it holds several and no NAME says which.
std::optional<Standard> standardFromLibrary(std::string_view fileText, std::string_view name,
                                            std::string &error);
