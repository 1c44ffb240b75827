#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

class QLockFile;

// Who holds a serial device. QSerialPort keeps a lock file for each device it
// opens (LCK..ttyUSB0 in the system's lock folder, /run/lock on Debian), holding
// the holder's process id, application name and host; Tintrix and tintrix-cli
// both open their ports through it, so each can tell who has a port.
struct PortHolder {
    long long pid = 0;
    std::string application; // "Tintrix", "tintrix-cli"
    std::string host;
    bool otherHost = false; // the lock was taken on another computer (a shared folder)
};

// The live holder of the device's lock, by the name given or by the device it
// leads to (a link's target: two programs may name one device differently), or
// the live holder of another port's lock that has this very device open (it
// was opened by yet another name); nothing when no such holder is found.
std::optional<PortHolder> portHolder(const QString &device);

// "Tintrix (pid 4321)", "tintrix-cli (pid 99) on host lab-2".
std::string holderText(const PortHolder &holder);

// Where QSerialPort keeps the lock of a device named so.
QString portLockFilePath(const QString &device);

// The lock of the device a link leads to, taken beside QSerialPort's own (which
// is by the name given), so that a program opening the same device under its
// own name finds it held. Nothing to do where the name is the device's own.
class DeviceLock {
public:
    explicit DeviceLock(const QString &device);
    ~DeviceLock();
    // False when another program holds it.
    bool lock();

private:
    std::unique_ptr<QLockFile> m_lock;
};
