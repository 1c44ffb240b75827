#pragma once

// A throwaway PostgreSQL server for the records tests: a cluster made by initdb
// in a temporary folder, listening only on a Unix socket in that folder (no TCP
// port, so that parallel runs never meet), stopped and removed at the end.
// PostgreSQL refuses to run as root, so under root (as CI runs) the cluster
// belongs to the unprivileged `postgres` user. The superuser is "tintrix",
// trusted on the socket; roles added with a password must give it.
#include "recordssettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

class PgServer {
public:
    // fsyncOff: for tests that do not check what survives a power cut.
    explicit PgServer(bool fsyncOff = true) : m_folder(QStringLiteral("/tmp/tintrix-pg-XXXXXX"))
    {
        m_bin = binFolder();
        if (m_bin.isEmpty()) {
            m_problem = QStringLiteral("PostgreSQL is not installed (Debian's package postgresql)");
            return;
        }
        if (!m_folder.isValid()) {
            m_problem = QStringLiteral("no temporary folder");
            return;
        }
        if (::geteuid() == 0) {
            const passwd *pg = ::getpwnam("postgres");
            if (!pg) {
                m_problem = QStringLiteral("running as root, and there is no user postgres");
                return;
            }
            if (::chown(QFile::encodeName(m_folder.path()).constData(), pg->pw_uid, pg->pw_gid) !=
                0) {
                m_problem = QStringLiteral("cannot hand the folder to postgres");
                return;
            }
            m_asPostgres = true;
        }
        // Passwords for roles that are given one; everything else is trusted.
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dataFolder(), QStringLiteral("-U"), superuser(),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("--no-sync"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8")}))
            return;
        QFile hba(dataFolder() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("local all +password_users scram-sha-256\nlocal all all trust\n") < 0) {
            m_problem = QStringLiteral("cannot write pg_hba.conf");
            return;
        }
        hba.close();
        m_options =
            QStringLiteral("-k %1 -c listen_addresses='' -c max_connections=60%2")
                .arg(m_folder.path(), fsyncOff ? QStringLiteral(" -c fsync=off") : QString());
        if (start())
            psql(QStringLiteral("CREATE ROLE password_users NOLOGIN"));
    }
    ~PgServer()
    {
        if (m_running)
            stop();
    }
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    bool ok() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    bool running() const { return m_running; }

    bool start()
    {
        m_running = run(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), dataFolder(), QStringLiteral("-o"), m_options,
                         QStringLiteral("-l"), m_folder.path() + QStringLiteral("/log"),
                         QStringLiteral("-w"), QStringLiteral("start")});
        return m_running;
    }
    // Fast: connections are cut, transactions under way rolled back.
    bool stop()
    {
        const bool stopped =
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dataFolder(), QStringLiteral("-m"), QStringLiteral("fast"),
                 QStringLiteral("-w"), QStringLiteral("stop")});
        if (stopped)
            m_running = false;
        return stopped;
    }

    static QString superuser() { return QStringLiteral("tintrix"); }
    QString socketFolder() const { return m_folder.path(); }

    // Settings that reach a database of this server as a user.
    ServerSettings settings(const QString &database = QStringLiteral("postgres"),
                            const QString &user = superuser()) const
    {
        ServerSettings s;
        s.host = socketFolder();
        s.database = database;
        s.user = user;
        s.sslMode = QStringLiteral("disable");
        return s;
    }

    // Runs SQL through psql as the superuser, statement by statement, stopping
    // at the first error; the output of the last one, unaligned and without
    // headers. A failure shows in problem().
    QString psql(const QString &sql, const QString &database = QStringLiteral("postgres"),
                 bool *ok = nullptr)
    {
        QProcess p;
        p.start(m_bin + QStringLiteral("/psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                 QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"), superuser(),
                 QStringLiteral("-d"), database, QStringLiteral("-f"), QStringLiteral("-")});
        p.write(sql.toUtf8());
        p.closeWriteChannel();
        const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                          p.exitCode() == 0;
        if (ok)
            *ok = done;
        if (!done)
            m_problem = QString::fromLocal8Bit(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // A database of its own for a test.
    bool createDatabase(const QString &name)
    {
        bool ok = false;
        psql(QStringLiteral("CREATE DATABASE %1").arg(name), QStringLiteral("postgres"), &ok);
        return ok;
    }
    // Everything in a database as SQL (pg_dump), to compare before and after.
    QString dump(const QString &database)
    {
        QProcess p;
        p.start(m_bin + QStringLiteral("/pg_dump"),
                {QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"), superuser(),
                 QStringLiteral("--no-owner"), database});
        p.waitForFinished(120000);
        // Without the random key of the \restrict line, which differs every time.
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("\\restrict")) ||
                   line.startsWith(QLatin1String("\\unrestrict"));
        });
        return lines.join(QLatin1Char('\n'));
    }

private:
    QString dataFolder() const { return m_folder.path() + QStringLiteral("/data"); }

    static QString binFolder()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v);
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return {};
    }

    // Runs one of the server's programs, as postgres under root.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (m_asPostgres)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--"), m_bin + QLatin1Char('/') + program} +
                        arguments);
        else
            p.start(m_bin + QLatin1Char('/') + program, arguments);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            m_problem = program + QStringLiteral(" failed: ") +
                        QString::fromLocal8Bit(p.readAll()).trimmed();
            return false;
        }
        return true;
    }

    QTemporaryDir m_folder;
    QString m_bin;
    QString m_options;
    bool m_asPostgres = false;
    bool m_running = false;
    QString m_problem;
};
