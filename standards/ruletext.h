#pragma once

#include "standard.h"

#include <string>
#include <string_view>
#include <vector>

// Tolerance rules as one line of plain ASCII text, for files that other
// programs read (CGATS, CSV) and for a standard's stored definition:
//
//   DE00(1:1:1) max 1.000 warn 80 critical; DL* min -1.000 max 0.800 warn 80 informative
//
// Quantities: DE*ab, DE94(kL,graphic-arts), DE94(kL,textiles), DE00(kL:kC:kH),
// DEcmc(l:c), DL*, Da*, Db*, DC*, DH*, and value(NAME) for the range of one of
// the 27 values by its list header (value(Y), value(Rs)). Limits are decimals
// with up to three decimals; "warn" takes a whole percentage. Rules are
// separated by ";".
std::string ruleText(const ToleranceRule &rule);
std::string rulesText(const std::vector<ToleranceRule> &rules);

// The rules of a text written by rulesText. On a fault, nothing, and `error`
// says which rule and what is wrong with it. The rules are not checked for
// sense (ruleProblem does that).
std::optional<std::vector<ToleranceRule>> parseRulesText(std::string_view text,
                                                         std::string *error = nullptr);
