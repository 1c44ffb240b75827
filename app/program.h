#pragma once

#include "commandlinefiles.h"
#include "eventloopclock.h"
#include "startup.h"

#include <QObject>

class Session;

// Tintrix as it runs: the port window first, then a session on the chosen port
// with everything the program adds to it (the live journal, the charts, the
// guide, "Save line log…"), the rows an earlier run left unsaved, and the data
// files named on the command line. Without a port the files open on their own,
// and the program ends once they are closed.
class Program : public QObject {
    Q_OBJECT
public:
    explicit Program(const QStringList &files);

    // Shows the port window.
    void start();

private:
    void setUpSession(Session &session);

    EventLoopClock m_clock;
    CommandLineFiles m_files;
    Startup m_startup;
};
