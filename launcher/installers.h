#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What the launcher starts and what it looks at before starting the driver installer.
namespace launcher {

// Installers, relative to the launcher's working directory, written with the
// Windows backslashes; platformPath() turns them into this platform's form.
constexpr const char *kMeterInstaller = "Software\\Setup.exe";
constexpr const char *kDriverInstaller = "USBDriver\\Install.exe";

// The adapter driver's file. Used as it stands on every platform: elsewhere than
// on Windows no such file exists, so the driver installer is offered without asking.
constexpr const char *kDriverFile = "C:\\WINDOWS\\system32\\drivers\\ser2pl.sys";

// An installer path ("Software\Setup.exe") with this platform's separators
// ("Software/Setup.exe" on Linux).
QString platformPath(const QString &listedPath);

// Reads text item by item, as a free-format read does, and returns the length in
// characters of the last item, or 0 when there is none. Items are separated by
// commas and line ends (CR, LF or CR LF); blanks (spaces, tabs) in front of an
// item are skipped; an item that starts with a quote runs to the next quote (or
// the end of the text) and whatever follows that quote up to the next separator
// is dropped. A line end closing the last line starts no new item, but a comma
// always does, so "abc," ends with an empty item.
qsizetype lastItemLength(QStringView text);

// Opens the file, reads it whole as single-byte text, and closes it again on every
// way out. Returns lastItemLength() of its text, or nothing when the file is
// absent or cannot be opened or read.
std::optional<qsizetype> readLastItemLength(const QString &path);

// What a click on "USB Driver" does, given readLastItemLength() of the driver file.
enum class DriverAction {
    StartInstaller, // the driver file is absent or unreadable: start without asking
    AskFirst,       // it holds text: ask whether to install the driver again
    Nothing,        // it is empty, or its last item is empty
};
DriverAction chooseDriverAction(std::optional<qsizetype> lastItemLength);

struct StartResult {
    bool started = false;
    QString program; // the absolute path that was started, with native separators
    QString reason;  // why the start failed
};

// Starts the installer at listedPath, resolved against the current working
// directory, detached and with that directory as its own; returns at once, and
// never waits for the installer.
StartResult startInstaller(const QString &listedPath);

} // namespace launcher
