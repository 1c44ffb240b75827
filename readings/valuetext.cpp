#include "valuetext.h"

#include <cstdio>

std::string formatSigned24(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    const std::uint32_t v = (std::uint32_t(b1) << 16) | (std::uint32_t(b2) << 8) | b3;
    return formatThousandths(v & 0x7FFFFFu, (v & 0x800000u) != 0);
}

std::string formatThousandths(std::uint32_t magnitude, bool negative)
{
    // Integer arithmetic keeps the text independent of the locale's decimal point.
    const std::string whole = std::to_string(magnitude / 1000);
    char decimals[4];
    std::snprintf(decimals, sizeof decimals, "%03u", unsigned(magnitude % 1000));
    // Four digits in all, cut off: 1 integer digit keeps 3 decimals, 4 keep none.
    const std::size_t keep = whole.size() >= 4 ? 0 : 4 - whole.size();
    std::string text = negative ? "-" : "";
    text += whole;
    if (keep > 0) {
        text += '.';
        text.append(decimals, keep);
    }
    return text;
}
