#pragma once

#include "help.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

// "Save line log…" in the help menu of the "?" key: saves the line log kept in
// memory (the last ten minutes of bytes on the line, see LineLogRing) as a text
// file, for support when a meter misbehaves. The log is taken as the entry is
// chosen; the file dialog opens once no exchange with the meter is under way.
struct LineLogSaving {
    // The log's text at this moment.
    std::function<std::string()> text;
    // The file to save into, starting from a proposed name; nothing when cancelled.
    // By default Qt's save dialog.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposed)> chooseFile;
    // Tells the user why the log could not be saved; a message box by default.
    std::function<void(QWidget *parent, const QString &text)> showProblem;
};

// Adds the entry to the help menu of the window that carries the "?" key (see
// addHelpKey, which must have added the key first), before "About Tintrix".
// outsideExchanges runs the file dialog where it cannot hold up an exchange with
// the meter (MeterLine::outsideExchanges).
void addLineLogSaving(QWidget &window, DialogRunner outsideExchanges, LineLogSaving saving);

// The name proposed for a log saved now: "tintrix-line-log-2026-12-18-050603.txt"
// in the folder of the last export.
QString proposedLineLogName();
