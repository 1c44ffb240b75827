/*
 * Lets the user edit the records settings and try the lab server before keeping them. The
 * constructor fills the fields from the given settings, and settings() reads them back for both
 * the test and OK. A test runs through m_probe and ends in showTestResult(), which may ask
 * m_passwords for a password and test again. Nothing is saved until accept() has checked the
 * choice.
 */
#include "preferenceswindow.h"

#include "passwordprompt.h"
#include "record.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Makes a line edit owned by parent, with an object name by which it can be found.
QLineEdit *lineEdit(const char *name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCursorPosition(0); // a long value shows its start
    return edit;
}

} // namespace

PreferencesWindow::PreferencesWindow(const RecordsSettings &settings, const QString &localPath,
                                     PasswordKeeper *passwords, QWidget *parent)
    : QWidget(parent, Qt::Window), m_passwords(passwords)
{
    setObjectName(QStringLiteral("Preferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    // Closing deletes the window, so it has to be created with new, and its owner must not keep a
    // plain pointer to it past that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *place = new QGroupBox(QStringLiteral("Where records are kept"), this);
    place->setObjectName(QStringLiteral("placeBox"));
    auto *placeLayout = new QVBoxLayout(place);
    m_thisPc = new QRadioButton(QStringLiteral("This PC"), place);
    m_thisPc->setObjectName(QStringLiteral("thisPc"));
    placeLayout->addWidget(m_thisPc);
    // A line that scrolls, so that a long path never widens the window.
    m_localPath = lineEdit("localPath", QDir::toNativeSeparators(localPath), place);
    m_localPath->setReadOnly(true);
    // The field may be too narrow for the whole path; the tooltip shows it in full.
    m_localPath->setToolTip(m_localPath->text());
    auto *pathRow = new QHBoxLayout;
    pathRow->addSpacing(24);
    pathRow->addWidget(m_localPath);
    placeLayout->addLayout(pathRow);
    m_labServer = new QRadioButton(QStringLiteral("Lab server (PostgreSQL)"), place);
    m_labServer->setObjectName(QStringLiteral("labServer"));
    placeLayout->addWidget(m_labServer);
    // The group is exclusive: checking one button unchecks the other, so watching m_labServer
    // alone notices every change of place.
    auto *group = new QButtonGroup(this);
    group->addButton(m_thisPc);
    group->addButton(m_labServer);

    m_serverFields = new QWidget(place);
    m_serverFields->setObjectName(QStringLiteral("serverFields"));
    auto *form = new QFormLayout(m_serverFields);
    form->setContentsMargins(24, 0, 0, 0);
    m_host = lineEdit("host", settings.server.host, m_serverFields);
    m_host->setPlaceholderText(QStringLiteral("name, address, or socket folder"));
    form->addRow(QStringLiteral("Host:"), m_host);
    m_port = new QSpinBox(m_serverFields);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setRange(0, 65535);
    // Shown in place of the lowest value, 0. settings() then returns 0, not 5432, so "no port
    // chosen" stays distinct from a port typed in.
    m_port->setSpecialValueText(QStringLiteral("default (5432)"));
    m_port->setValue(settings.server.port);
    form->addRow(QStringLiteral("Port:"), m_port);
    m_database = lineEdit("database", settings.server.database, m_serverFields);
    form->addRow(QStringLiteral("Database:"), m_database);
    m_user = lineEdit("user", settings.server.user, m_serverFields);
    form->addRow(QStringLiteral("User:"), m_user);
    m_sslMode = new QComboBox(m_serverFields);
    m_sslMode->setObjectName(QStringLiteral("sslMode"));
    m_sslMode->addItems(sslModes());
    // A mode that is not in the list gives index -1, which becomes 0: the first mode is shown, and
    // settings() returns that one from then on.
    m_sslMode->setCurrentIndex(qMax(0, int(sslModes().indexOf(settings.server.sslMode))));
    m_sslMode->setToolTip(QStringLiteral("libpq's sslmode: \"require\" and up use TLS; "
                                         "\"verify-full\" also checks the server's certificate"));
    form->addRow(QStringLiteral("TLS mode:"), m_sslMode);
    m_service = lineEdit("service", settings.server.service, m_serverFields);
    m_service->setPlaceholderText(QStringLiteral("optional: an entry of pg_service.conf"));
    form->addRow(QStringLiteral("Service:"), m_service);
    placeLayout->addWidget(m_serverFields);
    layout->addWidget(place);

    auto *names = new QGroupBox(QStringLiteral("Names on the records"), this);
    names->setObjectName(QStringLiteral("namesBox"));
    auto *namesForm = new QFormLayout(names);
    m_station = lineEdit("station", settings.stationName, names);
    // Only a hint: while the field is empty, settings() returns an empty name, not the default
    // shown here.
    m_station->setPlaceholderText(defaultStationName());
    namesForm->addRow(QStringLiteral("Station:"), m_station);
    m_operator = lineEdit("operator", settings.operatorName, names);
    m_operator->setPlaceholderText(defaultOperatorName());
    namesForm->addRow(QStringLiteral("Operator:"), m_operator);
    layout->addWidget(names);

    m_test = new QPushButton(QStringLiteral("Test connection"), this);
    m_test->setObjectName(QStringLiteral("testConnection"));
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addStretch();
    layout->addLayout(testRow);
    // The answer wraps anywhere: libpq's messages hold long host names.
    m_result = new QPlainTextEdit(this);
    m_result->setObjectName(QStringLiteral("testResult"));
    m_result->setReadOnly(true);
    m_result->setFrameShape(QFrame::NoFrame);
    m_result->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Room for six lines and a small margin, for example 17 * 6 + 8 = 110 pixels. With the height
    // fixed, a longer answer scrolls instead of pushing the buttons down.
    m_result->setFixedHeight(m_result->fontMetrics().lineSpacing() * 6 + 8);
    // Lets the window's own background show through, so the answer looks like a label while it can
    // still be scrolled and selected.
    m_result->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_result);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(m_buttons);

    (settings.place == RecordsSettings::Place::LabServer ? m_labServer : m_thisPc)
        ->setChecked(true);
    // The button was checked before the connection below exists, so the first state of the fields
    // has to be set by hand.
    showPlace();
    connect(m_labServer, &QRadioButton::toggled, this, &PreferencesWindow::showPlace);
    connect(m_test, &QPushButton::clicked, this, &PreferencesWindow::testConnection);
    connect(&m_probe, &ConnectionProbe::finished, this, &PreferencesWindow::showTestResult);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &PreferencesWindow::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    resize(520, sizeHint().height());
}

// Builds a new value from the fields and changes nothing. Fields that are greyed out are read too,
// so the server's details are kept when "This PC" is chosen. Spaces around typed text are dropped.
RecordsSettings PreferencesWindow::settings() const
{
    RecordsSettings s;
    s.place = m_labServer->isChecked() ? RecordsSettings::Place::LabServer
                                       : RecordsSettings::Place::ThisPc;
    s.server.host = m_host->text().trimmed();
    s.server.port = m_port->value();
    s.server.database = m_database->text().trimmed();
    s.server.user = m_user->text().trimmed();
    s.server.sslMode = m_sslMode->currentText();
    s.server.service = m_service->text().trimmed();
    s.stationName = m_station->text().trimmed();
    s.operatorName = m_operator->text().trimmed();
    return s;
}

QString PreferencesWindow::testResult() const
{
    return m_result->toPlainText();
}

// Enables what belongs to the chosen place. It runs when the choice changes and after each test,
// and it takes a running probe into account, so switching to "This PC" and back during a test does
// not enable the button early.
void PreferencesWindow::showPlace()
{
    const bool lab = m_labServer->isChecked();
    m_serverFields->setEnabled(lab);
    m_localPath->setEnabled(!lab);
    m_test->setEnabled(lab && !m_probe.running());
}

void PreferencesWindow::testConnection()
{
    const ServerSettings server = settings().server;
    // Settings that already have a problem are answered here, without starting the probe.
    if (const QString problem = server.problem(); !problem.isEmpty()) {
        m_result->setPlainText(problem);
        return;
    }
    m_result->setPlainText(QStringLiteral("Connecting to %1…").arg(server.describe()));
    // Off while the probe works; showTestResult() brings it back through showPlace().
    m_test->setEnabled(false);
    // Without a keeper the test runs with an empty password, and showTestResult() will not ask for
    // one.
    m_probe.start(server, m_passwords ? m_passwords->password() : QString());
}

void PreferencesWindow::showTestResult(const ConnectionReport &report)
{
    m_result->setPlainText(report.text);
    // Run again because the button's state depends on the probe as well as on the place.
    showPlace();
    if (!report.needsPassword || !m_passwords)
        return;
    // Asked for here because the user asked for the test; tried again with it.
    const ServerSettings server = settings().server;
    // Single-shot, so this connection repeats the test for one password and not for those given
    // later. If the repeated test still needs a password, its report comes back here and asks
    // anew. With this window as the context, the connection ends when the window is deleted.
    connect(
        m_passwords, &PasswordKeeper::passwordGiven, this, [this] { testConnection(); },
        Qt::SingleShotConnection);
    // With no user typed in, the prompt names the server instead. The last argument makes it ask
    // even if the user declined earlier in this run.
    m_passwords->request(this, server.user.isEmpty() ? server.describe() : server.user, report.text,
                         true);
}

// OK: checks, saves, announces, then closes. A problem with the server settings is shown in the
// result field and leaves the window open with nothing saved.
void PreferencesWindow::accept()
{
    const RecordsSettings chosen = settings();
    // Server details are checked only when they are to be used; with "This PC" chosen, incomplete
    // ones are saved as they stand and do not block OK.
    if (chosen.place == RecordsSettings::Place::LabServer) {
        if (const QString problem = chosen.server.problem(); !problem.isEmpty()) {
            m_result->setPlainText(problem);
            return;
        }
    }
    chosen.save();
    // Sent after saving, so a receiver that reads the stored settings finds the new ones, and
    // before close(), which sets off the window's deletion.
    emit settingsChosen(chosen);
    close();
}
