#pragma once

#include "recordssettings.h"

#include <QObject>
#include <QString>

// What "Test connection" found.
struct ConnectionReport {
    bool connected = false;
    int version = 0;            // the tables' version on the server (0: none yet)
    bool newer = false;         // made by a later Tintrix
    bool needsPassword = false; // libpq found no password, or the server refused it
    QString text;               // the answer for the user
};

// Connects to a lab server and reads its tables' version, changing nothing.
// Blocks for as long as libpq takes (up to its 5 s connect timeout): run it off
// the user interface's thread, as ConnectionProbe does.
ConnectionReport testConnection(const ServerSettings &settings, const QString &password);

// Runs testConnection on a thread of its own and tells finished() on the
// thread that started it. The probe may go (its window closed) before the
// answer comes; the thread then ends on its own.
class ConnectionProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void start(const ServerSettings &settings, const QString &password);
    bool running() const { return m_running; }

signals:
    void finished(const ConnectionReport &report);

private:
    bool m_running = false;
};

Q_DECLARE_METATYPE(ConnectionReport)
