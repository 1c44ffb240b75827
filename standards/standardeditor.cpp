/*
 * Builds a dialog for one standard and turns its fields back into a Standard. The widgets hold the
 * state being edited: addRule and setRuleRow write a rule into a table row, ruleAt reads one back,
 * and m_base keeps the standard the dialog was opened with. On OK, accept calls standard(), which
 * reads and checks everything, and then hands the result to the commit callback; a problem at
 * either step is shown and the dialog stays open. Rows are found by position, while their cell
 * widgets are reached by casts that rely on the column order.
 */
#include "standardeditor.h"

#include "makestandard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The quantities as the editor offers them, in the order of its list.
struct QuantityChoice {
    const char *text;
    Quantity quantity;
};
// A position in this table is also the index in each row's quantity box, so the box is filled, set
// and read through it. A quantity without an entry could not be shown: setRuleRow would leave the
// box as it was.
constexpr QuantityChoice kQuantities[] = {
    {"ΔE00", Quantity::DeltaE2000}, {"ΔE CMC", Quantity::DeltaECmc},
    {"ΔE94", Quantity::DeltaE94},   {"ΔE*ab", Quantity::DeltaEab},
    {"ΔL*", Quantity::DeltaL},      {"Δa*", Quantity::DeltaA},
    {"Δb*", Quantity::DeltaB},      {"ΔC*", Quantity::DeltaC},
    {"ΔH*", Quantity::DeltaH},      {"Range of a value", Quantity::Value}};

// The order must match the header labels and the column count given to the table; the casts on the
// cell widgets depend on it.
enum Column {
    QuantityColumn,
    FactorsColumn,
    LowerColumn,
    UpperColumn,
    WarningColumn,
    CriticalColumn
};

// Both shown and recognised: ruleAt tells the applications apart by these words at the start of
// the factors text.
const QString kGraphicArts = QStringLiteral("graphic arts"), kTextiles = QStringLiteral("textiles");

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

QString limitText(const std::optional<Thousandths> &v)
{
    return v ? qs(thousandthsText(*v)) : QString();
}

// The factors of a rule as the editor shows them: "1:1:1", "2:1", "textiles,
// kL 2", or a value's name.
QString factorsText(const ToleranceRule &r)
{
    // Short form, so that 1000 shows as "1" and 1500 as "1.5"; parseFactors reads both back
    // exactly.
    const auto f = [&r](int i) { return qs(shortThousandthsText(r.factors[std::size_t(i)])); };
    switch (r.quantity) {
    case Quantity::DeltaE2000:
        return f(0) + ':' + f(1) + ':' + f(2);
    case Quantity::DeltaECmc:
        return f(0) + ':' + f(1);
    case Quantity::DeltaE94:
        return (r.application == Cie94Application::Textiles ? kTextiles : kGraphicArts) +
               QStringLiteral(", kL ") + f(0);
    case Quantity::Value:
        return QString::fromLatin1(valueName(r.value).data(), qsizetype(valueName(r.value).size()));
    default:
        return {};
    }
}

// The first entry is what a row gets when its quantity is changed by hand, for instance 2:1 for
// CMC. An empty list means that the quantity has no factors, and quantityChanged then disables the
// box.
QStringList factorChoices(Quantity q)
{
    switch (q) {
    case Quantity::DeltaE2000:
        return {QStringLiteral("1:1:1"), QStringLiteral("2:1:1")};
    case Quantity::DeltaECmc:
        return {QStringLiteral("2:1"), QStringLiteral("1:1")};
    case Quantity::DeltaE94:
        return {kGraphicArts + QStringLiteral(", kL 1"), kTextiles + QStringLiteral(", kL 2")};
    case Quantity::Value: {
        QStringList names;
        // Listed in the order of the value numbers, so that index + 1 is the number; setRuleRow
        // and ruleAt count on it.
        for (int i = 1; i <= value::kCount; ++i)
            names << QString::fromLatin1(valueName(i).data(), qsizetype(valueName(i).size()));
        return names;
    }
    default:
        return {};
    }
}

// "2:1.5:0.75" into `count` factors; false when it is not that.
bool parseFactors(const QString &text, int count, ToleranceRule &rule)
{
    const QStringList parts = text.split(':');
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const auto v = parseThousandths(parts[i].trimmed().toStdString());
        // Also refuses what rounds to nothing: "0.0001" gives 0. The upper bound of 100 is left to
        // ruleProblem.
        if (!v || *v <= 0)
            return false;
        // The cast cannot lose anything, as parseThousandths gives at most 16777215. On a later
        // failure the factors already written stay in `rule`, so the caller must discard it.
        rule.factors[std::size_t(i)] = static_cast<std::int32_t>(*v);
    }
    return true;
}

// A cell widget centred in its cell.
QWidget *centred(QWidget *w)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w, 0, Qt::AlignCenter);
    return box;
}

} // namespace

StandardEditor::StandardEditor(const Standard &standard, const QString &title, Commit commit,
                               QWidget *parent)
    : QDialog(parent), m_base(standard), m_commit(std::move(commit))
{
    setObjectName(QStringLiteral("StandardEditor"));
    setWindowTitle(title);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(qs(standard.name));
    m_name->setObjectName(QStringLiteral("StandardName"));
    // Counts UTF-16 units while the limit is in bytes, so this is only a first bound: 150 letters
    // "é" fit here but take 300 bytes, and standardProblem refuses them.
    m_name->setMaxLength(int(kMaxNameBytes));
    form->addRow(QStringLiteral("&Name:"), m_name);

    // Target: three decimals with up to three places, "." as the point.
    auto *target = new QHBoxLayout;
    // Lets through unfinished input such as "-" or "." as well as an empty field, so standard()
    // must still parse the text and may refuse it.
    const auto *decimal = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?\\d{0,5}(\\.\\d{0,3})?")), this);
    const char *names[] = {"TargetL", "TargetA", "TargetB"};
    const char *captions[] = {"L*", "a*", "b*"};
    const Thousandths values[] = {standard.L, standard.a, standard.b};
    for (int i = 0; i < 3; ++i) {
        auto *caption = new QLabel(QString::fromUtf8(captions[i]));
        m_target[i] = new QLineEdit(qs(thousandthsText(values[i])));
        m_target[i]->setObjectName(QString::fromLatin1(names[i]));
        m_target[i]->setValidator(decimal);
        m_target[i]->setAlignment(Qt::AlignRight);
        caption->setBuddy(m_target[i]);
        target->addWidget(caption);
        target->addWidget(m_target[i], 1);
    }
    form->addRow(QStringLiteral("Target:"), target);

    // The other values known, as information: they describe the colour the
    // standard was made from and go when its target is changed.
    QStringList known;
    for (int i = 1; i <= kStandardValues; ++i)
        if (i != value::L && i != value::A && i != value::B)
            if (const auto v = standard.knownValue(i))
                known << QString::fromLatin1(valueName(i).data()) + ' ' + qs(thousandthsText(*v));
    m_known = new QLabel(known.isEmpty() ? QStringLiteral("none")
                                         : known.join(QStringLiteral(", ")) +
                                               QStringLiteral(" (kept while the target stays)"));
    m_known->setObjectName(QStringLiteral("KnownValues"));
    m_known->setWordWrap(true);
    form->addRow(QStringLiteral("Also known:"), m_known);

    m_rules = new QTableWidget(0, 6);
    m_rules->setObjectName(QStringLiteral("RulesTable"));
    m_rules->setHorizontalHeaderLabels(
        {QStringLiteral("Quantity"), QStringLiteral("Factors"), QStringLiteral("Lower limit"),
         QStringLiteral("Upper limit"), QStringLiteral("Warning"), QStringLiteral("Critical")});
    m_rules->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_rules->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_rules->horizontalHeader()->setSectionResizeMode(FactorsColumn, QHeaderView::Stretch);
    m_rules->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rules->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const ToleranceRule &rule : standard.rules)
        addRule(rule);

    auto *keys = new QHBoxLayout;
    const auto key = [&](const char *name, const QString &text) {
        auto *button = new QPushButton(text);
        button->setObjectName(QString::fromLatin1(name));
        // In a dialog push buttons are automatic defaults; without this, Enter in a field could
        // press one of these keys instead of OK.
        button->setAutoDefault(false);
        keys->addWidget(button);
        return button;
    };
    connect(key("AddRule", QStringLiteral("&Add Rule")), &QPushButton::clicked, this, [this] {
        // A new row starts as the first of the default rules, so defaultRules() must not be empty.
        addRule(defaultRules().front());
        m_rules->selectRow(m_rules->rowCount() - 1);
    });
    connect(key("RemoveRule", QStringLiteral("&Remove Rule")), &QPushButton::clicked, this,
            [this] { removeRule(); });
    connect(key("RuleUp", QStringLiteral("Move &Up")), &QPushButton::clicked, this,
            [this] { moveRule(-1); });
    connect(key("RuleDown", QStringLiteral("Move &Down")), &QPushButton::clicked, this,
            [this] { moveRule(1); });
    keys->addStretch(1);

    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("EditorProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("EditorButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &StandardEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StandardEditor::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *rulesCaption = new QLabel(QStringLiteral(
        "&Tolerance rules (the critical ones decide the verdict; limits are inclusive; the "
        "warning level is a share of the limit):"));
    rulesCaption->setWordWrap(true);
    rulesCaption->setBuddy(m_rules);
    layout->addWidget(rulesCaption);
    layout->addWidget(m_rules, 1);
    layout->addLayout(keys);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    resize(760, 480);
}

int StandardEditor::ruleCount() const
{
    return m_rules->rowCount();
}

// isVisible also depends on the dialog, so the text is empty while the dialog is not on screen,
// even if a problem has been set.
QString StandardEditor::problemText() const
{
    return m_problem->isVisible() ? m_problem->text() : QString();
}

void StandardEditor::addRule(const ToleranceRule &rule)
{
    const int row = m_rules->rowCount();
    m_rules->insertRow(row);
    auto *quantity = new QComboBox;
    quantity->setObjectName(QStringLiteral("RuleQuantity"));
    for (const QuantityChoice &choice : kQuantities)
        quantity->addItem(QString::fromUtf8(choice.text));
    auto *factors = new QComboBox;
    factors->setObjectName(QStringLiteral("RuleFactors"));
    auto *lower = new QLineEdit;
    lower->setObjectName(QStringLiteral("RuleLower"));
    auto *upper = new QLineEdit;
    upper->setObjectName(QStringLiteral("RuleUpper"));
    for (QLineEdit *limit : {lower, upper}) {
        limit->setPlaceholderText(QStringLiteral("none"));
        limit->setAlignment(Qt::AlignRight);
        limit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[-+]?\\d{0,5}(\\.\\d{0,3})?")), limit));
    }
    auto *warning = new QSpinBox;
    warning->setObjectName(QStringLiteral("RuleWarning"));
    warning->setRange(0, 255);
    warning->setSuffix(QStringLiteral(" %"));
    auto *critical = new QCheckBox;
    critical->setObjectName(QStringLiteral("RuleCritical"));
    m_rules->setCellWidget(row, QuantityColumn, quantity);
    m_rules->setCellWidget(row, FactorsColumn, factors);
    m_rules->setCellWidget(row, LowerColumn, lower);
    m_rules->setCellWidget(row, UpperColumn, upper);
    m_rules->setCellWidget(row, WarningColumn, warning);
    m_rules->setCellWidget(row, CriticalColumn, centred(critical));
    // Filled before the signal below is connected, so the row is set up by setRuleRow alone.
    setRuleRow(row, rule);
    connect(quantity, &QComboBox::currentIndexChanged, this, [this, quantity] {
        // The row is looked up at the time of the change, because removing a rule shifts the rows
        // after it; a row number captured here would soon point to another rule.
        for (int r = 0; r < m_rules->rowCount(); ++r)
            if (m_rules->cellWidget(r, QuantityColumn) == quantity)
                quantityChanged(r);
    });
}

// The order matters: the quantity first, then quantityChanged, which refills the factors and may
// clear the lower limit, and only then the rule's own factors and limits. Done earlier, those
// would be overwritten.
void StandardEditor::setRuleRow(int row, const ToleranceRule &rule)
{
    auto *quantity = static_cast<QComboBox *>(m_rules->cellWidget(row, QuantityColumn));
    for (int i = 0; i < int(std::size(kQuantities)); ++i)
        if (kQuantities[i].quantity == rule.quantity) {
            // Keeps the change from running quantityChanged through the signal; the call below
            // runs it once, also when the index stays the same and there would be no signal.
            const QSignalBlocker quiet(quantity);
            quantity->setCurrentIndex(i);
        }
    quantityChanged(row);
    auto *factors = static_cast<QComboBox *>(m_rules->cellWidget(row, FactorsColumn));
    const QString text = factorsText(rule);
    // The box of value names is not editable, so it is set by index. A value of 0 gives -1, no
    // selection, which ruleAt reads back as 0.
    if (rule.quantity == Quantity::Value)
        factors->setCurrentIndex(rule.value - 1);
    else if (!text.isEmpty())
        factors->setCurrentText(text);
    static_cast<QLineEdit *>(m_rules->cellWidget(row, LowerColumn))->setText(limitText(rule.lower));
    static_cast<QLineEdit *>(m_rules->cellWidget(row, UpperColumn))->setText(limitText(rule.upper));
    static_cast<QSpinBox *>(m_rules->cellWidget(row, WarningColumn))->setValue(rule.warningPercent);
    m_rules->cellWidget(row, CriticalColumn)->findChild<QCheckBox *>()->setChecked(rule.critical);
}

// Adapts a row to its quantity: new factor choices with the first one selected, and a lower limit
// only where one makes sense. The upper limit, the warning and the critical mark stay as they are.
void StandardEditor::quantityChanged(int row)
{
    const auto *quantity = static_cast<QComboBox *>(m_rules->cellWidget(row, QuantityColumn));
    const Quantity q = kQuantities[std::max(0, quantity->currentIndex())].quantity;
    auto *factors = static_cast<QComboBox *>(m_rules->cellWidget(row, FactorsColumn));
    const QStringList choices = factorChoices(q);
    factors->clear();
    factors->addItems(choices);
    // Factors may be typed freely, but a value must be picked, since ruleAt takes its number from
    // the index.
    factors->setEditable(q != Quantity::Value && !choices.isEmpty());
    factors->setEnabled(!choices.isEmpty());
    // A colour difference has only an upper limit.
    auto *lower = static_cast<QLineEdit *>(m_rules->cellWidget(row, LowerColumn));
    lower->setEnabled(!isColourDifference(q));
    // Disabling alone would not do: ruleAt reads the field regardless, and a leftover limit would
    // make ruleProblem refuse the rule.
    if (isColourDifference(q))
        lower->clear();
}

// Swaps the contents of two rows and leaves their widgets in place. Input is normalised on the
// way: a limit typed as "0.8" comes back as "0.800".
void StandardEditor::moveRule(int by)
{
    const int row = m_rules->currentRow();
    const int to = row + by;
    // Covers no selection (row -1) and a move past either end.
    if (row < 0 || to < 0 || to >= m_rules->rowCount())
        return;
    QString problem;
    // Both rows are read before either is written, so when one cannot be read the table stays
    // untouched. If neither can, the message is about the second.
    const auto a = ruleAt(row, problem), b = ruleAt(to, problem);
    if (!a || !b) {
        showProblem(problem);
        return;
    }
    setRuleRow(row, *b);
    setRuleRow(to, *a);
    m_rules->selectRow(to);
}

void StandardEditor::removeRule()
{
    const int row = m_rules->currentRow();
    if (row >= 0)
        m_rules->removeRow(row);
}

// Reads a row without judging whether the rule makes sense; that is left to ruleProblem. On
// failure `problem` names the row, counted from 1.
std::optional<ToleranceRule> StandardEditor::ruleAt(int row, QString &problem) const
{
    const QString rowName = QStringLiteral("Rule %1: ").arg(row + 1);
    ToleranceRule rule;
    const auto *quantity = static_cast<QComboBox *>(m_rules->cellWidget(row, QuantityColumn));
    rule.quantity = kQuantities[std::max(0, quantity->currentIndex())].quantity;
    const auto *factors = static_cast<QComboBox *>(m_rules->cellWidget(row, FactorsColumn));
    const QString text = factors->currentText().trimmed();
    bool understood = true;
    switch (rule.quantity) {
    case Quantity::DeltaE2000:
        understood = parseFactors(text, 3, rule);
        break;
    case Quantity::DeltaECmc:
        understood = parseFactors(text, 2, rule);
        break;
    case Quantity::DeltaE94: {
        // "textiles, kL 2": the application, and kL (its usual one when left out).
        const bool textiles = text.startsWith(kTextiles);
        rule.application = textiles ? Cie94Application::Textiles : Cie94Application::GraphicArts;
        // Set first, so that "textiles" alone means kL 2. With "textiles, kL 1.5" the part after
        // "kL" is parsed and replaces it with 1500.
        rule.factors[0] = textiles ? 2000 : 1000;
        const qsizetype kL = text.indexOf(QStringLiteral("kL"));
        // Other words at the start are refused rather than taken as graphic arts.
        understood = textiles || text.startsWith(kGraphicArts);
        if (understood && kL >= 0)
            understood = parseFactors(text.mid(kL + 2), 1, rule);
        break;
    }
    case Quantity::Value:
        // No selection has index -1 and gives 0, which ruleProblem refuses.
        rule.value = factors->currentIndex() + 1;
        break;
    default:
        break;
    }
    if (!understood) {
        problem = rowName + QStringLiteral("the factors \"%1\" are not understood.").arg(text);
        return std::nullopt;
    }
    for (const auto &[column, limit] :
         {std::pair{LowerColumn, &rule.lower}, std::pair{UpperColumn, &rule.upper}}) {
        QString limitText =
            static_cast<QLineEdit *>(m_rules->cellWidget(row, column))->text().trimmed();
        // parseThousandths knows no plus, although the field allows one.
        if (limitText.startsWith('+'))
            limitText.remove(0, 1);
        // An empty field means no limit on that side, not a limit of 0.
        if (limitText.isEmpty())
            continue;
        const auto v = parseThousandths(limitText.toStdString());
        if (!v) {
            problem = rowName + QStringLiteral("the limit \"%1\" is not a number.").arg(limitText);
            return std::nullopt;
        }
        *limit = *v;
    }
    rule.warningPercent = static_cast<QSpinBox *>(m_rules->cellWidget(row, WarningColumn))->value();
    rule.critical = m_rules->cellWidget(row, CriticalColumn)->findChild<QCheckBox *>()->isChecked();
    return rule;
}

std::optional<Standard> StandardEditor::standard()
{
    // Starting from the original keeps what the dialog does not show for editing: the id,
    // revision, time and maker.
    Standard s = m_base;
    s.name = m_name->text().trimmed().toStdString();
    Thousandths *target[3] = {&s.L, &s.a, &s.b};
    const char *captions[] = {"L*", "a*", "b*"};
    for (int i = 0; i < 3; ++i) {
        const auto v = parseThousandths(m_target[i]->text().trimmed().toStdString());
        if (!v) {
            showProblem(QStringLiteral("The target's %1 \"%2\" is not a number.")
                            .arg(QString::fromUtf8(captions[i]), m_target[i]->text()));
            return std::nullopt;
        }
        *target[i] = *v;
    }
    // Values measured with the old target do not describe a new one.
    if (s.L != m_base.L || s.a != m_base.a || s.b != m_base.b)
        s.otherValues = {};
    s.rules.clear();
    for (int row = 0; row < m_rules->rowCount(); ++row) {
        QString problem;
        // The first unreadable row ends the attempt, so only one problem is shown at a time.
        const auto rule = ruleAt(row, problem);
        if (!rule) {
            showProblem(problem);
            return std::nullopt;
        }
        s.rules.push_back(*rule);
    }
    // Needs the complete standard, because some rules span it, such as at least one critical rule.
    if (const auto problem = standardProblem(s)) {
        showProblem(qs(*problem));
        return std::nullopt;
    }
    return s;
}

// Closes the dialog only when the input is usable and the callback, if there is one, returns no
// error. Otherwise the input stays in place to be corrected and tried again.
void StandardEditor::accept()
{
    const auto s = standard();
    if (!s)
        return;
    if (m_commit) {
        if (const auto error = m_commit(*s)) {
            showProblem(*error);
            return;
        }
    }
    QDialog::accept();
}

void StandardEditor::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->show();
}
