/*
 * Asks for the lab server's password without blocking and remembers the answer for the run.
 * PasswordKeeper::request() opens at most one PasswordPrompt at a time and returns; the prompt's
 * signals later store the password and pass it on, or note that the user declined.
 */
#include "passwordprompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(const QString &who, const QString &why, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordPrompt"));
    setWindowTitle(QStringLiteral("Lab server password"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    // One arg() call fills both places, so a "%2" inside who is not itself replaced by why.
    m_text = new QLabel(QStringLiteral("The lab server wants the password of %1.\n%2\n\nIt is "
                                       "kept in memory until Tintrix ends, and never stored.")
                            .arg(who, why),
                        this);
    m_text->setObjectName(QStringLiteral("passwordText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("passwordButtons"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { emit given(m_password->text()); });
    setMinimumWidth(420);
    setMaximumWidth(640);
}

void PasswordKeeper::request(QWidget *parent, const QString &who, const QString &why, bool force)
{
    // force overrides an earlier refusal, but not a prompt that is still open.
    if (m_prompt || (m_declined && !force))
        return;
    m_prompt = new PasswordPrompt(who, why, parent);
    connect(m_prompt, &PasswordPrompt::given, this, [this](const QString &password) {
        m_password = password;
        m_declined = false;
        emit passwordGiven(password);
    });
    // Holds until a password is given; Escape counts as a refusal too.
    connect(m_prompt, &QDialog::rejected, this, [this] { m_declined = true; });
    // Comes after OK and Cancel alike, so asking() turns false without waiting for the dialog's
    // deletion. A prompt destroyed along with its parent is cleared by the QPointer.
    connect(m_prompt, &QDialog::finished, this, [this] { m_prompt = nullptr; });
    m_prompt->open();
}
