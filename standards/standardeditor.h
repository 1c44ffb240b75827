#pragma once

#include "standard.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The editor of a standard: its name, its target L*, a*, b*, and its rules in a
// small table (quantity, its factors or value, lower and upper limit, warning
// level, critical), with keys to add, remove and move rules.
//
// It edits a copy: OK hands the standard to `commit`, which stores it (as a new
// standard, or as the next revision of the one edited) and answers with what
// went wrong, if anything; the editor then stays open with the reason shown.
// Cancel changes nothing.
class StandardEditor : public QDialog {
    Q_OBJECT
public:
    using Commit = std::function<std::optional<QString>(const Standard &)>;

    StandardEditor(const Standard &standard, const QString &title, Commit commit,
                   QWidget *parent = nullptr);

    // The standard as the fields give it; nothing, with the reason shown in the
    // editor, when a field is not understood or the standard is not usable.
    std::optional<Standard> standard();

    // The rows of the rules table, for tests: the number of rules, and one row
    // set as a user would set it.
    int ruleCount() const;
    void addRule(const ToleranceRule &rule);
    QString problemText() const;

    void accept() override;

private:
    void setRuleRow(int row, const ToleranceRule &rule);
    void quantityChanged(int row);
    void moveRule(int by);
    void removeRule();
    std::optional<ToleranceRule> ruleAt(int row, QString &problem) const;
    void showProblem(const QString &text);

    Standard m_base;
    Commit m_commit;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_target[3] = {};
    QLabel *m_known = nullptr;
    QTableWidget *m_rules = nullptr;
    QLabel *m_problem = nullptr;
};
