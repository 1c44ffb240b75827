#pragma once

#include "reportinput.h"

#include <string>
#include <vector>

// The texts of the report's table of samples: the sample's name and time, its L*,
// a*, b*, C*ab and hab, its value for each rule of the standard (a quantity
// listed once, by the first rule that names it), the run chart's quantity where
// no rule has it, the verdict and the rule that decided it.
class SampleTable {
public:
    enum class Kind { Text, Number, Verdict };
    struct Column {
        std::string heading;
        Kind kind = Kind::Text;
    };

    explicit SampleTable(const ReportInput &input);

    const std::vector<Column> &columns() const { return m_columns; }
    int verdictColumn() const { return m_verdictColumn; }
    std::size_t rows() const { return m_input.samples.size(); }
    // The cells of sample i; "–" for a value the sample lacks.
    std::vector<std::string> row(std::size_t i) const;
    // The column of the value that decided sample i's verdict, or -1.
    int decidingColumn(std::size_t i) const;

private:
    const ReportInput &m_input;
    std::vector<Column> m_columns;
    std::vector<int> m_columnOfRule; // by rule index
    int m_chartColumn = -1;          // the run chart's quantity, where no rule has it
    int m_verdictColumn = -1;
};

// What the table prints for a value the sample lacks.
inline constexpr std::string_view kNoValue = "\u2013";
