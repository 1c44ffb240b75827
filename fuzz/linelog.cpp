// A line log read back (support sends one in, a test reads one): any text.
//
// Promises checked: a text read as a log has a header and entries whose
// monotonic times never go back; written again entry by entry, it reads back
// to the same header fields and the same entries (every byte, every note).

#include "fuzzinput.h"
#include "linelog.h"
#include "promise.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const linelog::ParseResult read = linelog::parse(text);
    if (!read.ok) {
        promise(read.errorLine >= 1 && !read.error.empty(), "a fault without its line");
        return 0;
    }
    const linelog::Log &log = read.log;
    for (std::size_t i = 1; i < log.entries.size(); ++i)
        promise(log.entries[i].monotonic >= log.entries[i - 1].monotonic,
                "entry %zu goes back in time", i);

    std::string again = linelog::headerLine(log.program, log.version, log.port, log.startedWallMs);
    for (const linelog::Entry &e : log.entries)
        linelog::appendEntryLine(again, e.kind, e.monotonic, e.wallMs, e.bytes, e.note);
    const linelog::ParseResult reread = linelog::parse(again);
    promise(reread.ok, "written again, it does not read: line %d: %s", reread.errorLine,
            reread.error.c_str());
    promise(reread.log.program == log.program && reread.log.version == log.version &&
                reread.log.port == log.port && reread.log.startedWallMs == log.startedWallMs,
            "the header reads back otherwise");
    promise(reread.log.entries.size() == log.entries.size(), "%zu entries read back as %zu",
            log.entries.size(), reread.log.entries.size());
    for (std::size_t i = 0; i < log.entries.size() && i < reread.log.entries.size(); ++i)
        promise(reread.log.entries[i] == log.entries[i], "entry %zu reads back otherwise", i);
    return 0;
}
