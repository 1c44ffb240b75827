/*
 * Picks list captions and splits a bar-separated filter into entries, from which the Qt form takes
 * just the descriptions.
 */
#include "listtexts.h"

namespace listtext {

std::string_view caption(ListKind kind)
{
    switch (kind) {
    case ListKind::FileList:
        return kFileListCaption;
    case ListKind::DataList:
        return kDataListCaption;
    case ListKind::List:
        break;
    }
    return kListCaption;
}

std::vector<FileFilterEntry> fileFilterEntries(std::string_view pipeFilter)
{
    // Description and pattern alternate, each closed by a bar.
    std::vector<FileFilterEntry> entries;
    bool description = true;
    while (!pipeFilter.empty()) {
        const auto bar = pipeFilter.find('|');
        const std::string part(pipeFilter.substr(0, bar));
        if (description)
            entries.push_back({part, {}});
        else
            entries.back().pattern = part;
        description = !description;
        // Without a closing bar, substr() above has already taken the whole rest as the last part.
        if (bar == std::string_view::npos)
            break;
        pipeFilter.remove_prefix(bar + 1);
    }
    // Dropped only now, since a pattern goes into the last entry: skipping "" in "A|*.a||*.b|"
    // earlier would overwrite "*.a" with "*.b".
    std::erase_if(entries, [](const FileFilterEntry &e) { return e.description.empty(); });
    return entries;
}

std::string qtFileFilter(std::string_view pipeFilter)
{
    std::string result;
    for (const FileFilterEntry &entry : fileFilterEntries(pipeFilter)) {
        if (!result.empty())
            result += ";;";
        result += entry.description;
    }
    return result;
}

} // namespace listtext
