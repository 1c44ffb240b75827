#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

class QSettings;

// A lab server: a PostgreSQL database reached through libpq. Empty fields are
// left to libpq (its defaults, or the service file's entry when a service is
// named). There is no password here: libpq reads ~/.pgpass or the service's
// password file, or the user is asked once per run and the answer stays in memory.
struct ServerSettings {
    QString host; // a name, an address, or a folder holding the server's socket
    int port = 0; // 0: libpq's default (5432, or the service's)
    QString database;
    QString user;
    QString sslMode = QStringLiteral("prefer"); // libpq's sslmode
    QString service;                            // optional: an entry of pg_service.conf

    // Why these settings cannot be used (an unknown TLS mode, a service name
    // with characters libpq would read as more options), or an empty text.
    QString problem() const;
    // "user@host:port/database" (or the service), for messages.
    QString describe() const;

    friend bool operator==(const ServerSettings &, const ServerSettings &) = default;
};

// libpq's sslmode values, the weakest first.
const QStringList &sslModes();

// Where the records go, and whom they name. Kept in the user's settings
// (QSettings), never with a password.
struct RecordsSettings {
    enum class Place { ThisPc, LabServer };
    Place place = Place::ThisPc;
    ServerSettings server;
    QString stationName;  // empty: the host name
    QString operatorName; // empty: the system user's name

    QString effectiveStation() const;  // the name records get: the one given, or the default
    QString effectiveOperator() const; // the same for the operator

    static RecordsSettings load(QSettings &settings);
    void save(QSettings &settings) const;
    // The program's own settings store (the one the other remembered choices use).
    static RecordsSettings load();
    void save() const;

    friend bool operator==(const RecordsSettings &, const RecordsSettings &) = default;
};

// Where the records database of this PC lives: records.sqlite in the user's data
// folder (QStandardPaths::AppDataLocation).
QString defaultRecordsPath();

Q_DECLARE_METATYPE(RecordsSettings)
