/*
 * Keeps the choice of where records go and under which names, and checks and describes the
 * server's connection settings. The load and save that take no store open the program's own and
 * pass it to the versions that take a QSettings, which do the work on any store. Neither direction
 * calls problem(), so a caller has to ask it before connecting.
 */
#include "recordssettings.h"

#include "record.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// These keys are shared by load and save; changing one makes values saved under the old key read
// as unset.
const QString kPlace = QStringLiteral("records/place");
const QString kHost = QStringLiteral("records/host");
const QString kPort = QStringLiteral("records/port");
const QString kDatabase = QStringLiteral("records/database");
const QString kUser = QStringLiteral("records/user");
const QString kSslMode = QStringLiteral("records/sslMode");
const QString kService = QStringLiteral("records/service");
const QString kStation = QStringLiteral("records/station");
const QString kOperator = QStringLiteral("records/operator");

// QSettings cannot be copied; returning it unnamed builds it directly in the caller's variable.
QSettings programSettings()
{
    return QSettings(QStringLiteral("Tintrix"), QStringLiteral("Tintrix"));
}

} // namespace

const QStringList &sslModes()
{
    static const QStringList modes = {"disable", "allow",     "prefer",
                                      "require", "verify-ca", "verify-full"};
    return modes;
}

// Reports the first problem found, so the order of the checks decides which message appears. Port
// 0 passes because it means libpq's default, and a host may be missing when a service is named.
QString ServerSettings::problem() const
{
    if (!sslModes().contains(sslMode))
        return QStringLiteral("The TLS mode \"%1\" is not one of libpq's (%2).")
            .arg(sslMode, sslModes().join(QStringLiteral(", ")));
    // Qt hands the options to libpq as one text of key=value pairs, unquoted:
    // a service name is kept to the characters that cannot start another option.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]*$"));
    if (!plainName.match(service).hasMatch())
        return QStringLiteral("The service name may hold only letters, digits, '.', '_' and '-'.");
    if (port < 0 || port > 65535)
        return QStringLiteral("The port must be between 1 and 65535.");
    if (service.isEmpty() && host.isEmpty())
        return QStringLiteral("Give the lab server's host (or a service).");
    return {};
}

// User ana, host db, port 5433 and database lab give ana@db:5433/lab; with the service x this
// becomes service x (ana@db:5433/lab). Empty parts are left out, except the host.
QString ServerSettings::describe() const
{
    QString text = user.isEmpty() ? QString() : user + QLatin1Char('@');
    text += host.isEmpty() ? QStringLiteral("(default host)") : host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    if (!database.isEmpty())
        text += QLatin1Char('/') + database;
    if (!service.isEmpty())
        text = QStringLiteral("service %1 (%2)").arg(service, text);
    return text;
}

// Trims before testing, so a name of spaces alone counts as empty and gives the default.
QString RecordsSettings::effectiveStation() const
{
    return stationName.trimmed().isEmpty() ? defaultStationName() : stationName.trimmed();
}

QString RecordsSettings::effectiveOperator() const
{
    return operatorName.trimmed().isEmpty() ? defaultOperatorName() : operatorName.trimmed();
}

RecordsSettings RecordsSettings::load(QSettings &settings)
{
    RecordsSettings r;
    // Any text other than labServer, or none at all, means this PC.
    r.place = settings.value(kPlace).toString() == QLatin1String("labServer") ? Place::LabServer
                                                                              : Place::ThisPc;
    r.server.host = settings.value(kHost).toString();
    r.server.port = settings.value(kPort, 0).toInt();
    r.server.database = settings.value(kDatabase).toString();
    r.server.user = settings.value(kUser).toString();
    // The fallback is the member's own initial value, so the default mode is written in one place.
    r.server.sslMode = settings.value(kSslMode, r.server.sslMode).toString();
    r.server.service = settings.value(kService).toString();
    r.stationName = settings.value(kStation).toString();
    r.operatorName = settings.value(kOperator).toString();
    return r;
}

// Stores the names as typed, not the effective ones, so an empty name goes on following the
// default. sync() writes the changes out at once instead of leaving that to the event loop.
void RecordsSettings::save(QSettings &settings) const
{
    settings.setValue(kPlace, place == Place::LabServer ? QStringLiteral("labServer")
                                                        : QStringLiteral("thisPc"));
    settings.setValue(kHost, server.host);
    settings.setValue(kPort, server.port);
    settings.setValue(kDatabase, server.database);
    settings.setValue(kUser, server.user);
    settings.setValue(kSslMode, server.sslMode);
    settings.setValue(kService, server.service);
    settings.setValue(kStation, stationName);
    settings.setValue(kOperator, operatorName);
    settings.sync();
}

RecordsSettings RecordsSettings::load()
{
    QSettings settings = programSettings();
    return load(settings);
}

void RecordsSettings::save() const
{
    QSettings settings = programSettings();
    save(settings);
}

// Only builds the path; the folder may not exist yet.
QString defaultRecordsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("records.sqlite"));
}
