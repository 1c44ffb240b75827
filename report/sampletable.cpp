/*
 * Lays the table's columns out once in the constructor, then turns one sample at a time into texts
 * against that layout. The constructor also records the column each rule landed in. row() uses
 * that map to place the rules' values, and decidingColumn() uses it to find the value behind a
 * verdict. The input is held by reference, so it must outlive the table and keep the order of its
 * rules.
 */
#include "sampletable.h"

#include <algorithm>
#include <array>

namespace {

struct ValueColumn {
    const char *heading;
    int value;
};
constexpr std::array<ValueColumn, 5> kValueColumns{{
    {"L*", value::L},
    {"a*", value::A},
    {"b*", value::B},
    {"C*ab", value::Cab},
    {"hab", value::Hab},
}};
constexpr int kFirstValueColumn = 2; // after the name and the time

} // namespace

SampleTable::SampleTable(const ReportInput &input) : m_input(input)
{
    m_columns.push_back({"Sample", Kind::Text});
    m_columns.push_back({input.takenHeading, Kind::Text});
    for (const ValueColumn &v : kValueColumns)
        m_columns.push_back({v.heading, Kind::Number});
    // Searches the columns added so far, so a rule also finds a column that an earlier rule
    // opened.
    const auto columnOf = [this](const std::string &heading) {
        const auto at = std::find_if(m_columns.begin(), m_columns.end(),
                                     [&](const Column &c) { return c.heading == heading; });
        return at == m_columns.end() ? -1 : int(at - m_columns.begin());
    };
    // Rules named "L*", "X" and "X" map to columns 2, 7 and 7: the first reuses a value column,
    // the second opens one and the third shares it.
    for (const ReportRule &rule : input.standard.rules) {
        int column = columnOf(rule.quantity);
        // Only a value column may stand for a rule; a rule named like the name or
        // time column gets one of its own.
        if (column < kFirstValueColumn) {
            column = int(m_columns.size());
            m_columns.push_back({rule.quantity, Kind::Number});
        }
        m_columnOfRule.push_back(column);
    }
    if (!input.chartQuantity.empty()) {
        // A column of that quantity shows it already.
        if (columnOf(input.chartQuantity) < kFirstValueColumn) {
            m_chartColumn = int(m_columns.size());
            m_columns.push_back({input.chartQuantity, Kind::Number});
        }
    }
    m_verdictColumn = int(m_columns.size());
    m_columns.push_back({"Verdict", Kind::Verdict});
    m_columns.push_back({"Decided by", Kind::Text});
}

std::vector<std::string> SampleTable::row(std::size_t i) const
{
    const ReportSample &s = m_input.samples[i];
    std::vector<std::string> cells(m_columns.size(), std::string(kNoValue));
    cells[0] = s.name;
    cells[1] = s.taken;
    for (std::size_t v = 0; v < kValueColumns.size(); ++v)
        if (s.values.present(kValueColumns[v].value))
            cells[kFirstValueColumn + v] = reportNumber(s.values[kValueColumns[v].value]);
    // A later rule of a quantity already shown leaves the first one's value.
    for (std::size_t r = m_columnOfRule.size(); r-- > 0;) {
        // Running from the last rule down lets the first rule overwrite the others; if the first
        // has no value here, a later one's stays.
        const auto column = std::size_t(m_columnOfRule[r]);
        // The columns before this bound already hold the sample's own values.
        if (column >= kFirstValueColumn + kValueColumns.size() && r < s.rules.size() &&
            s.rules[r].value)
            cells[column] = reportNumber(*s.rules[r].value);
    }
    if (m_chartColumn >= 0 && s.deltaE)
        cells[std::size_t(m_chartColumn)] = reportNumber(*s.deltaE);
    cells[std::size_t(m_verdictColumn)] = verdictWord(s.verdict);
    const auto &rules = m_input.standard.rules;
    // An index outside the rules, such as -1, gives an empty cell here, not the dash.
    cells.back() = s.decidingRule >= 0 && std::size_t(s.decidingRule) < rules.size()
                       ? rules[std::size_t(s.decidingRule)].quantity
                       : std::string();
    return cells;
}

int SampleTable::decidingColumn(std::size_t i) const
{
    const int rule = m_input.samples[i].decidingRule;
    if (rule < 0 || std::size_t(rule) >= m_columnOfRule.size())
        return -1;
    return m_columnOfRule[std::size_t(rule)];
}
