#include "listtexts.h"

namespace listtext {

std::string qtFileFilter(std::string_view pipeFilter)
{
    std::string result;
    bool description = true;
    while (!pipeFilter.empty()) {
        const auto bar = pipeFilter.find('|');
        const auto part = pipeFilter.substr(0, bar);
        if (description && !part.empty()) {
            if (!result.empty())
                result += ";;";
            result += part;
        }
        description = !description;
        if (bar == std::string_view::npos)
            break;
        pipeFilter.remove_prefix(bar + 1);
    }
    return result;
}

} // namespace listtext
