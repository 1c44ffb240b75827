/*
 * Writes tolerance rules as text and reads them back. rulesText joins the output of ruleText with
 * "; ". parseRulesText goes the other way: it splits at the semicolons, parseRule splits a rule
 * into words, and parseQuantity reads the first word with its factors. The two directions have to
 * accept and produce the same notation, so a new quantity needs a place in both parseQuantity and
 * ruleText. Reading stops at the first fault and gives no rules at all.
 */
#include "ruletext.h"

#include <charconv>

namespace {

constexpr std::string_view kGraphicArts = "graphic-arts", kTextiles = "textiles";

// The result is a view into the same text; a text of blanks alone gives an empty one.
std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Keeps empty parts and gives at least one part, even for an empty text; callers rely on this to
// notice a missing rule or factor. The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// "NAME(ARGS)": the arguments when the text is NAME followed by them in brackets.
std::optional<std::string_view> argumentsOf(std::string_view text, std::string_view name)
{
    // The 2 counts the brackets, which keeps the index and the length below in range.
    // "DE00(1:1:1)" has 11 characters, so the arguments start at 5 and are 11 - 4 - 2 = 5 long.
    if (text.size() < name.size() + 2 || text.substr(0, name.size()) != name ||
        text[name.size()] != '(' || text.back() != ')')
        return std::nullopt;
    return text.substr(name.size() + 1, text.size() - name.size() - 2);
}

// Needs exactly count factors, none negative; count must not exceed the size of rule.factors. On a
// fault, factors already read stay in rule, which does no harm because parseRule then drops the
// rule.
bool parseFactors(std::string_view text, char separator, std::size_t count, ToleranceRule &rule)
{
    const auto parts = split(text, separator);
    if (parts.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = parseThousandths(parts[i]);
        if (!v || *v < 0)
            return false;
        rule.factors[i] = static_cast<std::int32_t>(*v);
    }
    return true;
}

bool parseQuantity(std::string_view text, ToleranceRule &rule)
{
    static constexpr std::pair<std::string_view, Quantity> kPlain[] = {
        {"DE*ab", Quantity::DeltaEab}, {"DL*", Quantity::DeltaL}, {"Da*", Quantity::DeltaA},
        {"Db*", Quantity::DeltaB},     {"DC*", Quantity::DeltaC}, {"DH*", Quantity::DeltaH}};
    // These names are compared whole, so "DL*(1)" does not match.
    for (const auto &[name, q] : kPlain) {
        if (text == name) {
            rule.quantity = q;
            return true;
        }
    }
    if (const auto args = argumentsOf(text, "DE00")) {
        rule.quantity = Quantity::DeltaE2000;
        return parseFactors(*args, ':', 3, rule);
    }
    if (const auto args = argumentsOf(text, "DEcmc")) {
        rule.quantity = Quantity::DeltaECmc;
        return parseFactors(*args, ':', 2, rule);
    }
    if (const auto args = argumentsOf(text, "DE94")) {
        rule.quantity = Quantity::DeltaE94;
        // The form is a factor, a comma and the application, as in DE94(1,textiles). Blanks after
        // the comma are not taken off, so "DE94(1, textiles)" is refused.
        const auto parts = split(*args, ',');
        if (parts.size() != 2 || (parts[1] != kGraphicArts && parts[1] != kTextiles))
            return false;
        rule.application =
            parts[1] == kTextiles ? Cie94Application::Textiles : Cie94Application::GraphicArts;
        return parseFactors(parts[0], ',', 1, rule);
    }
    if (const auto args = argumentsOf(text, "value")) {
        rule.quantity = Quantity::Value;
        rule.value = valueNumber(*args);
        // valueNumber gives 0 for a name it does not know, and the rule is then refused.
        return rule.value != 0;
    }
    return false;
}

std::optional<ToleranceRule> parseRule(std::string_view text, std::string &error)
{
    std::vector<std::string_view> words;
    // Several spaces in a row produce empty parts, which are dropped. A tab inside a rule does not
    // separate words.
    for (std::string_view word : split(text, ' '))
        if (!word.empty())
            words.push_back(word);
    ToleranceRule rule;
    if (words.empty() || !parseQuantity(words[0], rule)) {
        error = words.empty() ? "it is empty" : "\"" + std::string(words[0]) + "\" is no quantity";
        return std::nullopt;
    }
    // Both words are required exactly once, and these flags record that they were seen. After the
    // quantity the parts may come in any order: "DL* critical warn 80 max 0.500" reads like the
    // order ruleText writes.
    bool warned = false, kind = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "critical" || word == "informative") {
            if (kind) {
                error = "it says twice whether it is critical";
                return std::nullopt;
            }
            rule.critical = word == "critical";
            kind = true;
            continue;
        }
        if (word != "min" && word != "max" && word != "warn") {
            error = "\"" + std::string(word) + "\" is not understood";
            return std::nullopt;
        }
        if (i + 1 >= words.size()) {
            error = "\"" + std::string(word) + "\" lacks its number";
            return std::nullopt;
        }
        // Steps over the number as well, so that the loop does not take it for the next keyword.
        // The check above makes sure that it exists.
        const std::string_view number = words[++i];
        if (word == "min" || word == "max") {
            // A reference to the rule's own limit: if it already holds a number, the keyword came
            // before and the rule is refused. A rule with neither limit is not refused here.
            auto &limit = word == "min" ? rule.lower : rule.upper;
            const auto v = parseThousandths(number);
            if (!v || limit) {
                error = "its " + std::string(word) + " \"" + std::string(number) +
                        (limit ? "\" comes twice" : "\" is no number");
                return std::nullopt;
            }
            limit = *v;
        } else {
            int percent = -1;
            const auto [end, ec] =
                std::from_chars(number.data(), number.data() + number.size(), percent);
            // The number must fill the whole word, so "80%" fails at the percent sign. A second
            // warn ends here too, with the same message.
            if (warned || ec != std::errc() || end != number.data() + number.size() ||
                percent < 0 || percent > 255) {
                error = "its warning level \"" + std::string(number) + "\" is no percentage";
                return std::nullopt;
            }
            rule.warningPercent = percent;
            warned = true;
        }
    }
    // No default is assumed for either part, so an incomplete rule is reported and not silently
    // completed.
    if (!warned || !kind) {
        error = !warned ? "its warning level is missing" : "it does not say whether it is critical";
        return std::nullopt;
    }
    return rule;
}

} // namespace

std::string ruleText(const ToleranceRule &r)
{
    const auto &f = r.factors;
    std::string text;
    // The names must match those in parseQuantity letter for letter, and the separators too: ":"
    // between the factors of DE00 and DEcmc, "," in DE94.
    switch (r.quantity) {
    case Quantity::DeltaEab:
        text = "DE*ab";
        break;
    case Quantity::DeltaE94:
        text = "DE94(" + shortThousandthsText(f[0]) + "," +
               std::string(r.application == Cie94Application::Textiles ? kTextiles : kGraphicArts) +
               ")";
        break;
    case Quantity::DeltaE2000:
        text = "DE00(" + shortThousandthsText(f[0]) + ":" + shortThousandthsText(f[1]) + ":" +
               shortThousandthsText(f[2]) + ")";
        break;
    case Quantity::DeltaECmc:
        text = "DEcmc(" + shortThousandthsText(f[0]) + ":" + shortThousandthsText(f[1]) + ")";
        break;
    case Quantity::DeltaL:
        text = "DL*";
        break;
    case Quantity::DeltaA:
        text = "Da*";
        break;
    case Quantity::DeltaB:
        text = "Db*";
        break;
    case Quantity::DeltaC:
        text = "DC*";
        break;
    case Quantity::DeltaH:
        text = "DH*";
        break;
    case Quantity::Value:
        text = "value(" + std::string(valueName(r.value)) + ")";
        break;
    }
    // A limit that is not set is left out altogether, so reading the text back leaves it unset and
    // does not turn it into 0.
    if (r.lower)
        text += " min " + thousandthsText(*r.lower);
    if (r.upper)
        text += " max " + thousandthsText(*r.upper);
    text += " warn " + std::to_string(r.warningPercent);
    text += r.critical ? " critical" : " informative";
    return text;
}

std::string rulesText(const std::vector<ToleranceRule> &rules)
{
    std::string text;
    for (const ToleranceRule &rule : rules) {
        if (!text.empty())
            text += "; ";
        text += ruleText(rule);
    }
    return text;
}

std::optional<std::vector<ToleranceRule>> parseRulesText(std::string_view text, std::string *error)
{
    std::vector<ToleranceRule> rules;
    // No text is a valid, empty list and not a fault; nullopt is kept for text that cannot be
    // read.
    if (trimmed(text).empty())
        return rules;
    const auto parts = split(text, ';');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string why;
        // A semicolon at the end leaves an empty last part and is refused: "DL* max 1.000 warn 80
        // critical;" gives "rule 2: it is empty".
        const auto rule = parseRule(trimmed(parts[i]), why);
        if (!rule) {
            // error may be null when the caller does not want the reason. Rules are counted from 1
            // in the message.
            if (error)
                *error = "rule " + std::to_string(i + 1) + ": " + why;
            return std::nullopt;
        }
        rules.push_back(*rule);
    }
    return rules;
}
