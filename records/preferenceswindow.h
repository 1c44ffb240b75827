#pragma once

#include "connectionprobe.h"
#include "recordssettings.h"

#include <QWidget>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class PasswordKeeper;

// "Preferences": where records are kept ("This PC", with the database file's
// path, or "Lab server (PostgreSQL)" with host, port, database, user, TLS mode
// and an optional service), and the station's and the operator's names on the
// records (the defaults shown until changed). "Test connection" asks the server
// off the user interface's thread. OK keeps the settings in the user's settings
// (never a password) and tells settingsChosen(); Cancel leaves everything as it was.
class PreferencesWindow : public QWidget {
    Q_OBJECT
public:
    // localPath: this PC's records database. passwords: the run's password for
    // the lab server, asked for when a test needs one (may be null: not asked).
    PreferencesWindow(const RecordsSettings &settings, const QString &localPath,
                      PasswordKeeper *passwords = nullptr, QWidget *parent = nullptr);

    // What the fields say now.
    RecordsSettings settings() const;
    QString testResult() const;

signals:
    void settingsChosen(const RecordsSettings &settings);

private:
    void showPlace();
    void testConnection();
    void showTestResult(const ConnectionReport &report);
    void accept();

    PasswordKeeper *m_passwords;
    ConnectionProbe m_probe;
    QRadioButton *m_thisPc = nullptr;
    QRadioButton *m_labServer = nullptr;
    QLineEdit *m_localPath = nullptr;
    QWidget *m_serverFields = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QComboBox *m_sslMode = nullptr;
    QLineEdit *m_service = nullptr;
    QLineEdit *m_station = nullptr;
    QLineEdit *m_operator = nullptr;
    QPushButton *m_test = nullptr;
    QPlainTextEdit *m_result = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
