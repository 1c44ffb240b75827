/*
 * Turns standards into the texts of the Standards table and into the rich text that describes one
 * revision. setStandards replaces the whole content at once, and data makes each text from the
 * stored standard when a view asks for it. The two vectors run in parallel, one entry per row,
 * which is what lets the tooltip pair a standard with its revision count. The same standardDetails
 * text serves the tooltip here and the detail area of the window.
 */
#include "standardstablemodel.h"

#include <QDateTime>
#include <QStringList>

namespace {

QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The stored time is UTC and is shown in local time: on a machine set to UTC, 0 ms and the maker
// "lab" give "1970-01-01 00:00 by lab". Without a maker the time stands alone.
QString madeText(const Standard &s)
{
    const QString when = QDateTime::fromMSecsSinceEpoch(s.createdAtMs)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return s.createdBy.empty() ? when : when + QStringLiteral(" by ") + qs(s.createdBy);
}

} // namespace

QString criticalRulesText(const Standard &s)
{
    QStringList rules;
    for (const ToleranceRule &rule : s.rules)
        if (rule.critical)
            rules << qs(ruleSummary(rule));
    return rules.join(QStringLiteral("; "));
}

// The result is read as HTML, so names, makers and rule summaries are escaped; otherwise a "<" in
// a name could be taken for a tag.
QString standardDetails(const Standard &s, std::size_t revisions)
{
    QString text = QStringLiteral("<b>%1</b>, revision %2 of %3, made %4.<br>")
                       .arg(qs(s.name).toHtmlEscaped())
                       .arg(s.revision)
                       .arg(revisions)
                       .arg(madeText(s).toHtmlEscaped());
    text += QStringLiteral("Target L* %1, a* %2, b* %3")
                .arg(qs(thousandthsText(s.L)), qs(thousandthsText(s.a)), qs(thousandthsText(s.b)));
    // Values count from 1 up to and including kStandardValues. L*, a* and b* are skipped since the
    // target line has them, and a value that is not known is left out.
    for (int i = 1; i <= kStandardValues; ++i)
        if (i != value::L && i != value::A && i != value::B)
            if (const auto v = s.knownValue(i))
                text += QStringLiteral(", %1 %2").arg(qs(valueName(i)), qs(thousandthsText(*v)));
    text += QStringLiteral(".");
    for (const ToleranceRule &rule : s.rules)
        text +=
            QStringLiteral("<br>%1, warning at %2 %, %3")
                .arg(qs(ruleSummary(rule)).toHtmlEscaped())
                .arg(rule.warningPercent)
                .arg(rule.critical ? QStringLiteral("critical") : QStringLiteral("informative"));
    return text;
}

void StandardsTableModel::setStandards(std::vector<Standard> standards,
                                       std::vector<std::size_t> revisionCounts)
{
    beginResetModel();
    m_standards = std::move(standards);
    m_revisionCounts = std::move(revisionCounts);
    // Makes one count per row, whatever was passed: three standards with the counts {4} end up
    // with {4, 1, 1}, and surplus counts are cut. data indexes the counts by row and relies on
    // this.
    m_revisionCounts.resize(m_standards.size(), 1);
    endResetModel();
}

int StandardsTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(m_standards.size());
}

int StandardsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StandardsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Standard &s = m_standards[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Name:
            return qs(s.name);
        case Revision:
            return QString::number(s.revision);
        case L:
            return qs(thousandthsText(s.L));
        case A:
            return qs(thousandthsText(s.a));
        case B:
            return qs(thousandthsText(s.b));
        case CriticalRules:
            return criticalRulesText(s);
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Name || column == CriticalRules)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return standardDetails(s, m_revisionCounts[std::size_t(index.row())]);
    default:
        return {};
    }
}

QVariant StandardsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In the order of the Column enum; a new column needs its header at the same place.
    static const char *const kHeaders[] = {"Name", "Rev.", "L*", "a*", "b*", "Critical rules"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section])
                                                 : QVariant();
}
