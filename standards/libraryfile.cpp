/*
 * Chooses the reader for a library file and holds what the CSV and CGATS formats share.
 * standardOfFields turns a set of texts into a checked Standard, in the order name, values, rules,
 * identity, and stops at the first fault with a reason in error. otherValuesText writes the pairs
 * that standardOfFields reads back from otherValues.
 */
#include "libraryfile.h"

#include "librarycgats.h"
#include "librarycsv.h"
#include "makestandard.h"
#include "ruletext.h"
#include "standarddefinition.h"

#include <algorithm>
#include <charconv>

const char *const kDefaultRulesNote =
    "The file gives no tolerance rules: each standard from it judges by ΔE00 (1:1:1) "
    "at most 1.000. Edit them to the rules agreed.";

std::string LibraryRead::message() const
{
    return errorLine > 0 ? "Line " + std::to_string(errorLine) + ": " + error : error;
}

LibraryRead readLibraryText(std::string_view text, bool *cgats)
{
    const bool isCgats = text.find("BEGIN_DATA_FORMAT") != std::string_view::npos;
    if (cgats)
        *cgats = isCgats;
    return isCgats ? readLibraryCgats(text) : readLibraryCsv(text);
}

std::optional<Standard> standardOfFields(const StandardFields &f, bool identity, std::string &error,
                                         bool &defaultRulesGiven)
{
    Standard s;
    s.name = f.name.value_or("");
    // A name made of spaces alone is refused as well as an empty one. The name is checked first
    // because the later messages quote it.
    if (!isUsableText(s.name, kMaxNameBytes) ||
        s.name.find_first_not_of(' ') == std::string::npos) {
        error = s.name.empty() ? "the standard has no name."
                               : "the name is not one line of UTF-8 text of at most 200 bytes.";
        return std::nullopt;
    }
    for (int i = 1; i <= kStandardValues; ++i) {
        const auto &text = f.values[std::size_t(i - 1)];
        const bool target = i == value::L || i == value::A || i == value::B;
        // An empty text means "not known" for a value, but an empty L, a or b goes on to the
        // parser like any other target text. A target that is nullopt is passed over without an
        // error, so a reader must have made sure that its columns exist.
        if (!text || (text->empty() && !target))
            continue;
        const auto v = parseThousandths(*text);
        if (!v) {
            error = "the " + std::string(valueName(i)) + " of \"" + s.name + "\", \"" + *text +
                    "\", is not a number within ±16777.215.";
            return std::nullopt;
        }
        s.setKnownValue(i, *v);
    }
    if (f.otherValues) {
        std::string_view rest = *f.otherValues;
        while (!rest.empty()) {
            // Takes one pair per round. In "Y=20.100 x=0.400" the first space is at 8, so the pair
            // is the first 8 characters and 9 are removed; the last pair finds no space, and the
            // std::min calls keep both cuts within the text.
            const auto end = std::min(rest.find(' '), rest.size());
            const std::string_view pair = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (pair.empty())
                continue;
            const auto equals = pair.find('=');
            // 0 stands for a pair without "=" or with an unknown name. Such pairs are refused
            // below, and so are L, a and b, which have fields of their own.
            const int i =
                equals == std::string_view::npos ? 0 : valueNumber(pair.substr(0, equals));
            const auto v = i ? parseThousandths(pair.substr(equals + 1)) : std::nullopt;
            if (!v || i > kStandardValues || i == value::L || i == value::A || i == value::B) {
                error = "the value \"" + std::string(pair) + "\" of \"" + s.name +
                        "\" is not understood.";
                return std::nullopt;
            }
            s.setKnownValue(i, *v);
        }
    }
    if (f.rules) {
        std::string why;
        const auto rules = parseRulesText(*f.rules, &why);
        if (!rules) {
            error = "the rules of \"" + s.name + "\" are not understood: " + why + ".";
            return std::nullopt;
        }
        s.rules = *rules;
    }
    // Missing rules and an empty rules text both end here. With an identity the list stays empty,
    // since it belongs to a stored revision.
    if (s.rules.empty() && !identity) {
        s.rules = defaultRules();
        defaultRulesGiven = true;
    }
    if (identity) {
        s.id = QUuid::fromString(QString::fromStdString(f.id.value_or("")));
        // The whole text must be a number of at least 1: "3x" stops before its end and an empty
        // text sets ec, and both are refused.
        const std::string revision = f.revision.value_or("");
        const auto [end, ec] =
            std::from_chars(revision.data(), revision.data() + revision.size(), s.revision);
        const auto created = parseIsoTime(f.createdAt.value_or(""));
        if (s.id.isNull() || ec != std::errc() || end != revision.data() + revision.size() ||
            s.revision < 1 || !created) {
            error = "the id, revision or time of making of \"" + s.name + "\" is not understood.";
            return std::nullopt;
        }
        s.createdAtMs = *created;
        s.createdBy = f.createdBy.value_or("");
    }
    // Runs last, so that it sees the standard complete with its values, rules and identity.
    if (const auto problem = standardProblem(s)) {
        error = "\"" + s.name + "\": " + *problem;
        return std::nullopt;
    }
    return s;
}

std::string otherValuesText(const Standard &s, const std::vector<int> &columns)
{
    std::string text;
    for (int i = 1; i <= kStandardValues; ++i) {
        // L, a and b are left out even when columns does not list them, because standardOfFields
        // refuses them in such pairs.
        if (i == value::L || i == value::A || i == value::B ||
            std::find(columns.begin(), columns.end(), i) != columns.end())
            continue;
        if (const auto v = s.knownValue(i)) {
            if (!text.empty())
                text += ' ';
            text += std::string(valueName(i)) + "=" + thousandthsText(*v);
        }
    }
    return text;
}
