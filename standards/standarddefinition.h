#pragma once

#include "standard.h"

#include <optional>
#include <string>
#include <string_view>

// One standard as a JSON text, the definition a store keeps of each revision:
//
//   {"format": 1, "id": "…", "revision": 2, "name": "Brick red",
//    "createdAt": "2024-05-01T09:05:07.123Z", "createdBy": "anna",
//    "target": {"L": "52.000", "a": "42.500", "b": "28.300"},
//    "values": {"Y": "20.100", "x": "0.400", "y": "0.350"},
//    "rules": ["DE00(1:1:1) max 1.000 warn 80 critical"]}
//
// Numbers are decimal texts with three decimals, so that every thousandth comes
// back exactly; rules are in the notation of ruletext.h.
std::string standardDefinition(const Standard &standard);

// The standard of a definition; nothing when it cannot be read, or what it
// describes is not a usable standard (see standardProblem), with the reason in
// `error`.
std::optional<Standard> standardFromDefinition(std::string_view text, std::string *error = nullptr);

// A time as the files give it: ISO 8601 in UTC to the millisecond
// ("2024-05-01T09:05:07.123Z"); and back, from any ISO 8601 date and time with
// an offset or "Z" (nothing without one, or for another text).
std::string isoTimeText(std::int64_t msSinceEpoch);
std::optional<std::int64_t> parseIsoTime(std::string_view text);
