#pragma once

#include <optional>
#include <string>
#include <vector>

// The port tintrix-cli uses when none is named: the one Tintrix opened last (what
// its port window remembers), else the only USB adapter, else none. A numbered
// port (COM1 to COM16, /dev/ttyS*) is never picked by itself: on many machines
// the first is the system's console, and bytes sent there would go to it. Nor is
// the simulator: readings a script takes must come from the meter.

// A port as the system reports it.
struct SystemPort {
    std::string device;      // "/dev/ttyUSB0"
    std::string description; // "FT232R USB UART", possibly empty
    bool usb = false;        // an adapter on the USB (its vendor is known)
};

struct PortPick {
    std::optional<std::string> port; // as --port names it; nothing when none is picked
    std::string why;                 // why this one, or why none
};

// remembered: the port window's text at Tintrix's last successful open (empty
// when there is none); exists tells whether a device path is there now.
PortPick pickPort(const std::string &remembered, const std::vector<SystemPort> &ports,
                  bool (*exists)(const std::string &));

// A machine's own serial port, /dev/ttyS followed by digits.
bool isNumberedSerialDevice(const std::string &device);
