/*
 * Converts between thousandths and decimal text, words tolerance rules for the user, and decides
 * whether a rule or a whole standard can be used. The checks build on each other: standardProblem
 * uses isUsableText for the texts and ruleProblem for the rules, and the first problem found ends
 * the check and comes back as a sentence. Values are addressed by number: 4 to 6 live in the
 * target fields, the rest of 1 to 13 in otherValues. Nothing here keeps state between calls.
 */
#include "standard.h"

#include "readingtable.h"

#include <cstdlib>

namespace {

constexpr int kMaxRules = 64;
constexpr std::int32_t kMinFactor = 1, kMaxFactor = 100000; // 0.001 to 100

// Zero gets no sign: 800 gives "+0.800", 0 gives "0.000", and a negative number brings its own
// minus.
std::string signedText(Thousandths v)
{
    return (v > 0 ? "+" : "") + thousandthsText(v);
}

// The length of the UTF-8 sequence at text[at] when it is well formed (no
// overlong forms, surrogates or code points beyond U+10FFFF), else 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong
    // forms, so the two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, cp = lead & 0x07;
    else
        return 0;
    // Must come before the loop, which reads the bytes after the lead; a sequence cut off by the
    // end of the text is malformed.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    // The lead byte alone does not exclude these: E0 80 80 decodes to 0, far below the 0x800 where
    // three-byte forms begin.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    // U+0080 to U+009F are well formed but are control characters. Refusing them here leaves only
    // the one-byte controls for isUsableText to test.
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || (cp >= 0x80 && cp < 0xA0))
        return 0;
    return length;
}

} // namespace

// The target's three numbers are plain fields and so count as known in every standard; the others
// may be empty. A number outside 1 to 13 gives nothing.
std::optional<Thousandths> Standard::knownValue(int i) const
{
    switch (i) {
    case value::L:
        return L;
    case value::A:
        return a;
    case value::B:
        return b;
    default:
        if (i < 1 || i > kStandardValues)
            return std::nullopt;
        return otherValues[std::size_t(i - 1)];
    }
}

// The target has no unknown state, so clearing one of its values sets it to 0, while clearing
// another value empties its slot. Numbers outside 1 to 13 are silently ignored.
void Standard::setKnownValue(int i, std::optional<Thousandths> v)
{
    switch (i) {
    case value::L:
        L = v.value_or(0);
        break;
    case value::A:
        a = v.value_or(0);
        break;
    case value::B:
        b = v.value_or(0);
        break;
    default:
        if (i >= 1 && i <= kStandardValues)
            otherValues[std::size_t(i - 1)] = v;
    }
}

std::string_view valueName(int i)
{
    if (i < 1 || i > value::kCount)
        return {};
    return gridHeaders(ListKind::List)[std::size_t(i)];
}

int valueNumber(std::string_view name)
{
    for (int i = 1; i <= value::kCount; ++i)
        if (valueName(i) == name)
            return i;
    return 0;
}

std::string thousandthsText(Thousandths v)
{
    // The sign is kept apart because the whole part may be 0: for -125 the digits give "0.125",
    // and the minus would be lost if it came from the whole part.
    const bool negative = v < 0;
    // Magnitudes here never come near the ends of the type.
    const auto m = static_cast<unsigned long long>(negative ? -v : v);
    std::string text = negative ? "-" : "";
    text += std::to_string(m / 1000);
    const auto r = static_cast<unsigned>(m % 1000);
    text += {'.', char('0' + r / 100), char('0' + r / 10 % 10), char('0' + r % 10)};
    return text;
}

std::string shortThousandthsText(Thousandths v)
{
    std::string text = thousandthsText(v);
    // The text has a point and three decimals, so trimming stops at the point at the latest:
    // "100.000" becomes "100." and then "100", not "1".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::optional<Thousandths> parseThousandths(std::string_view text)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++at;
    Thousandths whole = 0;
    int digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        whole = whole * 10 + (text[at] - '0');
        // Testing after each digit keeps the number small however long the text is, so neither
        // this loop nor the multiplication by 1000 below can overflow.
        if (whole > kWidestThousandths)
            return std::nullopt;
    }
    Thousandths fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++decimals) {
            // Only the fourth decimal decides the rounding. "-0.1255" collects 125, rounds up to
            // 126 and, because the sign is applied last, gives -126.
            if (decimals < 3)
                fraction = fraction * 10 + (text[at] - '0');
            else if (decimals == 3)
                roundUp = text[at] >= '5';
        }
    }
    // A leftover character (exponent, blank, comma) makes the text unusable, and so does the lack
    // of any digit, as in "-" or ".". Both "5." and ".5" pass.
    if (at != text.size() || digits + decimals == 0)
        return std::nullopt;
    // Fills short fractions up to thousandths: ".5" has collected 5 and becomes 500.
    for (int i = decimals; i < 3; ++i)
        fraction *= 10;
    const Thousandths magnitude = whole * 1000 + fraction + (roundUp ? 1 : 0);
    // Tested after rounding: "16777.2154" still fits, "16777.2155" rounds to one thousandth too
    // many.
    if (magnitude > kWidestThousandths)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::string quantityText(const ToleranceRule &r)
{
    const auto &f = r.factors;
    switch (r.quantity) {
    case Quantity::DeltaEab:
        return "ΔE*ab";
    case Quantity::DeltaE94: {
        const bool textiles = r.application == Cie94Application::Textiles;
        std::string text = textiles ? "ΔE94 (textiles" : "ΔE94 (graphic arts";
        // kL is named only when it is not the usual one of the application: textiles with 1500
        // gives "ΔE94 (textiles, kL 1.5)", with 2000 just "ΔE94 (textiles)".
        if (f[0] != (textiles ? 2000 : 1000))
            text += ", kL " + shortThousandthsText(f[0]);
        return text + ")";
    }
    case Quantity::DeltaE2000:
        return "ΔE00 (" + shortThousandthsText(f[0]) + ":" + shortThousandthsText(f[1]) + ":" +
               shortThousandthsText(f[2]) + ")";
    case Quantity::DeltaECmc:
        return "ΔE CMC (" + shortThousandthsText(f[0]) + ":" + shortThousandthsText(f[1]) + ")";
    case Quantity::DeltaL:
        return "ΔL*";
    case Quantity::DeltaA:
        return "Δa*";
    case Quantity::DeltaB:
        return "Δb*";
    case Quantity::DeltaC:
        return "ΔC*";
    case Quantity::DeltaH:
        return "ΔH*";
    case Quantity::Value:
        return std::string(valueName(r.value));
    }
    return {};
}

std::string limitsText(const ToleranceRule &r)
{
    // Only differences that can lie on either side of 0 show a plus; colour differences and value
    // ranges go without.
    const bool signedLimits = !isColourDifference(r.quantity) && r.quantity != Quantity::Value;
    const auto text = [signedLimits](Thousandths v) {
        return signedLimits ? signedText(v) : thousandthsText(v);
    };
    if (r.lower && r.upper)
        return text(*r.lower) + " to " + text(*r.upper);
    if (r.upper)
        return "≤ " + text(*r.upper);
    if (r.lower)
        return "≥ " + text(*r.lower);
    return {};
}

std::string ruleSummary(const ToleranceRule &rule)
{
    return quantityText(rule) + " " + limitsText(rule);
}

std::optional<std::string> ruleProblem(const ToleranceRule &r)
{
    if (static_cast<int>(r.quantity) >= kQuantityCount)
        return "Its quantity is unknown.";
    // Only the factors the quantity uses are checked, so leftovers in the other slots do not make
    // a rule unusable.
    const int factorsUsed = r.quantity == Quantity::DeltaE2000  ? 3
                            : r.quantity == Quantity::DeltaECmc ? 2
                            : r.quantity == Quantity::DeltaE94  ? 1
                                                                : 0;
    for (int i = 0; i < factorsUsed; ++i)
        if (r.factors[std::size_t(i)] < kMinFactor || r.factors[std::size_t(i)] > kMaxFactor)
            return "Its factors must lie between 0.001 and 100.";
    if (r.quantity == Quantity::DeltaE94 && r.application != Cie94Application::GraphicArts &&
        r.application != Cie94Application::Textiles)
        return "ΔE94 is for graphic arts or textiles.";
    if (r.quantity == Quantity::Value && (r.value < 1 || r.value > value::kCount))
        return "Choose the value whose range it gives.";
    for (const auto &limit : {r.lower, r.upper})
        if (limit && std::llabs(*limit) > kWidestThousandths)
            return "Its limits must lie within ±16777.215.";
    if (r.warningPercent < 0 || r.warningPercent > 255)
        return "Its warning level must lie between 0 % and 255 %.";
    if (isColourDifference(r.quantity)) {
        if (r.lower)
            return "A colour difference has only an upper limit.";
        if (!r.upper)
            return "A colour difference needs an upper limit.";
        // Reading the limit is valid only because the test above has returned when there is none.
        // A limit of 0 is allowed.
        if (*r.upper < 0)
            return "A colour difference is never negative: its limit must be 0 or more.";
        return std::nullopt;
    }
    if (!r.lower && !r.upper)
        return "It needs a lower limit, an upper limit or both.";
    if (r.quantity == Quantity::Value) {
        // Equal limits are allowed: the range is then a single value.
        if (r.lower && r.upper && *r.lower > *r.upper)
            return "Its lower limit lies above its upper limit.";
        return std::nullopt;
    }
    // The target differs from itself by 0, so 0 must lie within the limits: -1.000 to +0.800 is
    // fine, a lower limit of +0.200 is not.
    if (r.lower && *r.lower > 0)
        return "The lower limit of a difference must be 0 or below, so that the target passes.";
    if (r.upper && *r.upper < 0)
        return "The upper limit of a difference must be 0 or above, so that the target passes.";
    return std::nullopt;
}

bool isUsableText(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxBytes)
        return false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = utf8SequenceAt(text, at);
        // Refuses tabs, line breaks and the other one-byte controls, which is what keeps a text to
        // one line.
        if (n == 0 || (n == 1 && (static_cast<unsigned char>(text[at]) < 0x20 || text[at] == 0x7F)))
            return false;
        at += n;
    }
    return true;
}

std::optional<std::string> standardProblem(const Standard &s)
{
    // An empty name is caught here as well, since it has no character other than a blank.
    if (s.name.find_first_not_of(' ') == std::string::npos)
        return "Give the standard a name.";
    if (!isUsableText(s.name, kMaxNameBytes))
        return "Its name must be one line of text of at most 200 bytes.";
    if (!isUsableText(s.createdBy, kMaxNameBytes))
        return "The name of its maker must be one line of text of at most 200 bytes.";
    if (s.revision < 1)
        return "Its revision must be 1 or more.";
    for (int i = 1; i <= kStandardValues; ++i) {
        const auto v = s.knownValue(i);
        if (v && std::llabs(*v) > kWidestThousandths)
            return "Its " + std::string(valueName(i)) + " lies beyond ±16777.215.";
    }
    if (s.rules.empty())
        return "A standard needs at least one tolerance rule.";
    if (s.rules.size() > std::size_t(kMaxRules))
        return "A standard has at most " + std::to_string(kMaxRules) + " rules.";
    bool critical = false;
    for (std::size_t i = 0; i < s.rules.size(); ++i) {
        // Rules are numbered from 1 for the user. quantityText copes with a rule that has not
        // passed: an unknown quantity or value number only leaves the brackets empty.
        if (const auto problem = ruleProblem(s.rules[i]))
            return "Rule " + std::to_string(i + 1) + " (" + quantityText(s.rules[i]) +
                   "): " + *problem;
        critical = critical || s.rules[i].critical;
    }
    if (!critical)
        return "At least one rule must be critical: the critical rules decide the verdict.";
    return std::nullopt;
}
