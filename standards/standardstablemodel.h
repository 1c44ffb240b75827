#pragma once

#include "standard.h"

#include <QAbstractTableModel>

#include <vector>

// The table of the Standards window: one row per standard (its current
// revision): name, revision, target L*, a*, b*, and its critical rules. Texts
// are made when shown, so that a large library costs little; a row's tooltip
// gives all of it.
class StandardsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Revision, L, A, B, CriticalRules, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The standards to show, and how many revisions each has (for the tooltip).
    void setStandards(std::vector<Standard> standards, std::vector<std::size_t> revisionCounts);
    const std::vector<Standard> &standards() const { return m_standards; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Standard> m_standards;
    std::vector<std::size_t> m_revisionCounts;
};

// Everything about one revision as rich text: name, revision, when and by whom,
// target and values, and every rule with its limits, warning level and kind.
QString standardDetails(const Standard &standard, std::size_t revisions);
// The critical rules in a line: "ΔE00 (1:1:1) ≤ 1.000; ΔL* -1.000 to +0.800".
QString criticalRulesText(const Standard &standard);
