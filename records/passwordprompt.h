#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;

// The small window that asks for the lab server's password. It opens without
// running an event loop of its own (the meter's exchanges go on beneath it) and
// answers through given() or, when cancelled, declined().
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    // who: "user@host"; why: what the server or libpq said.
    PasswordPrompt(const QString &who, const QString &why, QWidget *parent = nullptr);

signals:
    void given(const QString &password);

private:
    QLabel *m_text = nullptr;
    QLineEdit *m_password = nullptr;
};

// The run's password for the lab server, kept in memory only and asked for once
// per run: again only when the server refused the one given, or when the user
// asks for it (the Preferences window's "Test connection"). Never written anywhere.
class PasswordKeeper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &password() const { return m_password; }
    bool asking() const { return !m_prompt.isNull(); }

    // Libpq needs a password: asks unless the user already declined this run
    // (or a prompt is open). force: asks even then.
    void request(QWidget *parent, const QString &who, const QString &why, bool force = false);

signals:
    void passwordGiven(const QString &password);

private:
    QString m_password;
    bool m_declined = false;
    QPointer<PasswordPrompt> m_prompt;
};
