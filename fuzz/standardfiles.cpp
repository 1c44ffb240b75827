// The readers of the library of standards with the fuzzer's bytes: a CGATS
// file, a CSV file, a standard's stored definition, or a line of rules (the
// first byte chooses).
//
// Promises checked: a fault names a line of the text (or the file as a whole)
// and says what is wrong; every standard read is usable (standardProblem has
// nothing to say); what was read, written again and read back, is the same
// (CGATS and CSV, and the definition); rules written again read back the same.

#include "fuzzinput.h"
#include "librarycgats.h"
#include "librarycsv.h"
#include "promise.h"
#include "ruletext.h"
#include "standarddefinition.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void checkRead(const LibraryRead &read, std::string_view text, const char *what)
{
    if (!read.ok) {
        // Lines end with LF, CR LF, or (in a CSV file) a lone CR.
        long lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i)
            lines += text[i] == '\n' ||
                     (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        promise(read.errorLine >= 0 && read.errorLine <= lines,
                "%s: a fault on line %d of a text of %ld lines", what, read.errorLine, lines);
        promise(!read.error.empty(), "%s: a fault without a word", what);
        promise(read.standards.empty(), "%s: standards beside a fault", what);
        return;
    }
    for (const Standard &s : read.standards)
        promise(!standardProblem(s), "%s: an unusable standard \"%s\": %s", what, s.name.c_str(),
                standardProblem(s).value_or("").c_str());
}

// Standards from another program's file have no identity yet: the library
// would give them one. Give them one here, so that they can be written.
std::vector<Standard> withIdentity(std::vector<Standard> standards)
{
    for (std::size_t i = 0; i < standards.size(); ++i) {
        Standard &s = standards[i];
        if (!s.id.isNull())
            continue;
        s.id = QUuid(static_cast<uint>(i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        s.createdAtMs = 1714554307000 + static_cast<std::int64_t>(i);
    }
    return standards;
}

void sameStandards(const std::vector<Standard> &a, const std::vector<Standard> &b, const char *what)
{
    promise(a.size() == b.size(), "%s: %zu standards written, %zu read back", what, a.size(),
            b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        promise(a[i] == b[i], "%s: standard %zu \"%s\" changed on its way through a file", what,
                i + 1, a[i].name.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned kind = input.byte() % 4;
    const std::string text = input.text(input.remaining());

    if (kind == 0 || kind == 1) {
        const bool cgats = kind == 0;
        const LibraryRead read = cgats ? readLibraryCgats(text) : readLibraryCsv(text);
        checkRead(read, text, cgats ? "CGATS" : "CSV");
        if (!read.ok)
            return 0;
        // Written again in both formats, read back the same.
        const std::vector<Standard> standards = withIdentity(read.standards);
        const LibraryRead fromCgats =
            readLibraryCgats(libraryCgatsText(standards, "Tintrix", 1714554307000));
        promise(fromCgats.ok, "written as CGATS, not read back: %s", fromCgats.message().c_str());
        sameStandards(standards, fromCgats.standards, "CGATS");
        const LibraryRead fromCsv = readLibraryCsv(libraryCsvText(standards));
        promise(fromCsv.ok, "written as CSV, not read back: %s", fromCsv.message().c_str());
        sameStandards(standards, fromCsv.standards, "CSV");
    } else if (kind == 2) {
        std::string error;
        const auto standard = standardFromDefinition(text, &error);
        promise(standard || !error.empty(), "a definition refused without a word");
        if (!standard)
            return 0;
        promise(!standardProblem(*standard), "an unusable standard from a definition");
        const auto back = standardFromDefinition(standardDefinition(*standard), &error);
        promise(back && *back == *standard, "a definition written again reads otherwise: %s",
                error.c_str());
    } else {
        std::string error;
        const auto rules = parseRulesText(text, &error);
        promise(rules || !error.empty(), "rules refused without a word");
        if (!rules)
            return 0;
        const auto back = parseRulesText(rulesText(*rules), &error);
        promise(back && *back == *rules, "rules written again read otherwise: %s", error.c_str());
    }
    return 0;
}
