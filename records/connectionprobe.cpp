/*
 * Tests the connection to a lab server without blocking the caller. ConnectionProbe::start gives a
 * ProbeRun its own copies of the settings and password and moves it to a new thread, where
 * testConnection does the waiting. The report returns by signal to the probe's thread, and the
 * same signal ends the worker thread.
 */
#include "connectionprobe.h"

#include "labserver.h"
#include "recordschema.h"

#include <QThread>

namespace {

// Lives on the probe's thread; its signal reaches the probe through a queued
// connection, which Qt drops if the probe is gone.
class ProbeRun : public QObject {
    Q_OBJECT
public:
    ProbeRun(ServerSettings settings, QString password)
        : m_settings(std::move(settings)), m_password(std::move(password))
    {
    }
    // Emits done for a failed connection too, since the failure is part of the report; the
    // thread's end depends on this signal.
    void run() { emit done(testConnection(m_settings, m_password)); }

signals:
    void done(const ConnectionReport &report);

private:
    ServerSettings m_settings;
    QString m_password;
};

} // namespace

ConnectionReport testConnection(const ServerSettings &settings, const QString &password)
{
    ConnectionReport report;
    LabServer lab;
    const LabServer::Connection c = lab.connect(settings, password, false);
    report.needsPassword = c.needsPassword;
    if (!c.ok) {
        report.text = c.problem;
        return report;
    }
    report.connected = true;
    report.version = c.versionFound;
    report.newer = c.versionFound > recordschema::kVersion;
    const QString where = settings.describe();
    // connected is already true here, even where the tables cannot be read. The negative and zero
    // cases come first, so the last branch sees only versions from 1 to kVersion: with kVersion at
    // 3, a server at 2 gets the upgrade note and one at 3 does not.
    if (c.versionFound < 0)
        report.text =
            QStringLiteral("Connected to %1, but its Tintrix tables cannot be read.").arg(where);
    else if (c.versionFound == 0)
        report.text = QStringLiteral("Connected to %1. It has no Tintrix tables yet: they are "
                                     "made on the first start by a user that may make tables.")
                          .arg(where);
    else if (report.newer)
        report.text = recordschema::newerVersionMessage(
            QStringLiteral("Connected to %1, but its records database").arg(where), c.versionFound);
    else
        report.text = QStringLiteral("Connected to %1: its records' tables have version %2%3.")
                          .arg(where)
                          .arg(c.versionFound)
                          .arg(c.versionFound < recordschema::kVersion
                                   ? QStringLiteral(" (upgraded to %1 on the first start)")
                                         .arg(recordschema::kVersion)
                                   : QString());
    return report;
}

void ConnectionProbe::start(const ServerSettings &settings, const QString &password)
{
    m_running = true;
    // Has no parent, so that destroying the probe does not destroy a thread that is still running,
    // which Qt treats as fatal.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("records connection test"));
    auto *run = new ProbeRun(settings, password);
    // Must come before the thread starts, so that run() executes there; Qt moves only objects
    // without a parent.
    run->moveToThread(thread);
    connect(thread, &QThread::started, run, &ProbeRun::run);
    connect(run, &ProbeRun::done, this, [this](const ConnectionReport &report) {
        // Cleared before the signal, so a slot on finished() already sees the probe as idle.
        m_running = false;
        emit finished(report);
    });
    connect(run, &ProbeRun::done, thread, &QThread::quit);
    // Qt still carries out deferred deletions after a thread's finished signal, so the worker is
    // deleted although its event loop has ended.
    connect(thread, &QThread::finished, run, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

#include "connectionprobe.moc"
