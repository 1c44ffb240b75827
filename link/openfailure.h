#pragma once

#include <string>

// Why a device could not be opened as the meter's line, in words a user can act
// on. The facts come from the device node itself (stat, the group database), so
// the advice names the group that really owns the device.

// What the file system says about a device path.
struct DeviceFacts {
    enum class Kind {
        Missing,    // no such path, or a name longer than the system allows
        CharDevice, // a character device: a serial port, or /dev/null and the like
        RegularFile,
        Directory,
        Other, // a FIFO, a socket, a block device
    };
    Kind kind = Kind::Missing;
    std::string group;         // the owning group's name (its number when it has none)
    std::string owner;         // the owning user's name (or number)
    bool groupMayOpen = false; // the group may read and write it
    bool userMayOpen = false;  // this process may read and write it
    std::string user;          // the name of the user running the program
    // The group database lists the user in the owning group, but this login
    // does not carry it yet: the user was added after logging in.
    bool memberSinceLogin = false;
};

// What the serial port reported.
enum class OpenError {
    Permission, // refused, or the lock file could not be taken
    NotFound,
    NotTerminal, // the device takes no line settings: not a serial port
    Other,
};

// Reads the facts of path now (stat, access, the user and group databases).
DeviceFacts inspectDevice(const std::string &path);

// The reason to show for a failed open of device. systemReason is the port's own
// error text, kept where it says more than the facts do.
std::string describeOpenFailure(const std::string &device, OpenError error,
                                const std::string &systemReason, const DeviceFacts &facts);
