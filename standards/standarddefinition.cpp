/*
 * Writes a standard as compact JSON and reads it back, along with the UTC time text used in it.
 * Both directions go through the same helpers for numbers and rules: thousandthsText and ruleText
 * on the way out, parseThousandths and parseRulesText on the way in. Reading stops at the first
 * entry it cannot understand, and the assembled standard must then pass standardProblem, so a
 * caller gets either a usable standard or nothing and a reason.
 */
#include "standarddefinition.h"

#include "ruletext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFormat = 1;

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A JSON number is refused even when its value would fit: numbers must be texts, so that they do
// not pass through binary fractions.
std::optional<Thousandths> thousandthsOf(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    return parseThousandths(v.toString().toStdString());
}

// The caller may pass no `error`; the reason is then dropped.
bool fail(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

} // namespace

std::string isoTimeText(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

std::optional<std::int64_t> parseIsoTime(std::string_view text)
{
    const QDateTime time = QDateTime::fromString(qs(text), Qt::ISODateWithMs);
    // A time without an offset would be read as local time: another station's
    // clock would make another instant of it.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime || !qs(text).contains('T'))
        return std::nullopt;
    // Years that ISO 8601 writes in four digits, so that the time can be written again.
    const int year = time.toUTC().date().year();
    // The year is taken in UTC, as it would be written: "9999-12-31T23:30:00-01:00" already falls
    // in the year 10000 and is refused.
    if (year < 1 || year > 9999)
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

std::string standardDefinition(const Standard &s)
{
    QJsonObject target{{"L", qs(thousandthsText(s.L))},
                       {"a", qs(thousandthsText(s.a))},
                       {"b", qs(thousandthsText(s.b))}};
    QJsonObject values;
    // Values 4 to 6 are left out because the target holds them; the reader refuses them under
    // "values". Unknown values get no entry.
    for (int i = 1; i <= kStandardValues; ++i)
        if (i != value::L && i != value::A && i != value::B)
            if (const auto v = s.knownValue(i))
                values.insert(qs(valueName(i)), qs(thousandthsText(*v)));
    QJsonArray rules;
    for (const ToleranceRule &rule : s.rules)
        rules.append(qs(ruleText(rule)));
    const QJsonObject root{{"format", kFormat},
                           {"id", s.id.toString(QUuid::WithoutBraces)},
                           {"revision", s.revision},
                           {"name", qs(s.name)},
                           {"createdAt", qs(isoTimeText(s.createdAtMs))},
                           {"createdBy", qs(s.createdBy)},
                           {"target", target},
                           {"values", values},
                           {"rules", rules}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<Standard> standardFromDefinition(std::string_view text, std::string *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text.data(), qsizetype(text.size())), &parseError);
    if (!document.isObject()) {
        fail(error, "not a JSON object: " + parseError.errorString().toStdString());
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing or non-numeric format reads as 0 and is refused too.
    if (root.value("format").toInt() != kFormat) {
        fail(error, "written in a format this version does not know");
        return std::nullopt;
    }
    Standard s;
    s.id = QUuid::fromString(root.value("id").toString());
    const QJsonValue revision = root.value("revision");
    // A revision that is missing, not a number or not whole becomes 0, which standardProblem
    // refuses below.
    s.revision = revision.isDouble() ? revision.toInt(0) : 0;
    // Missing texts read as empty. For the name standardProblem then objects; an empty maker is
    // accepted.
    s.name = root.value("name").toString().toStdString();
    s.createdBy = root.value("createdBy").toString().toStdString();
    const auto createdAt = parseIsoTime(root.value("createdAt").toString().toStdString());
    if (s.id.isNull() || !createdAt) {
        fail(error, s.id.isNull() ? "its id is missing" : "its time of making is missing");
        return std::nullopt;
    }
    s.createdAtMs = *createdAt;
    const QJsonObject target = root.value("target").toObject();
    const auto L = thousandthsOf(target.value("L")), a = thousandthsOf(target.value("a")),
               b = thousandthsOf(target.value("b"));
    if (!L || !a || !b) {
        fail(error, "its target is not three numbers");
        return std::nullopt;
    }
    s.L = *L, s.a = *a, s.b = *b;
    const QJsonObject values = root.value("values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int i = valueNumber(it.key().toStdString());
        const auto v = thousandthsOf(it.value());
        // An unknown name gives number 0 and is refused like a difference (14 to 27), a target
        // value or a text that is no number, so nothing is dropped unnoticed.
        if (i < 1 || i > kStandardValues || i == value::L || i == value::A || i == value::B || !v) {
            fail(error, "its value \"" + it.key().toStdString() + "\" is not understood");
            return std::nullopt;
        }
        s.setKnownValue(i, *v);
    }
    for (const QJsonValue &rule : root.value("rules").toArray()) {
        std::string why;
        const auto parsed = parseRulesText(rule.toString().toStdString(), &why);
        // Each array entry must hold exactly one rule, although the notation itself allows several
        // separated by ";".
        if (!rule.isString() || !parsed || parsed->size() != 1) {
            fail(error, "a rule is not understood" + (why.empty() ? "" : ": " + why));
            return std::nullopt;
        }
        s.rules.push_back(parsed->front());
    }
    // Comes last because it judges the standard as a whole; this is also where a missing list of
    // rules is caught.
    if (const auto problem = standardProblem(s)) {
        fail(error, *problem);
        return std::nullopt;
    }
    return s;
}
