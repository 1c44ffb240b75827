#pragma once

#include <optional>
#include <string>

// What the port window's text names.
struct PortChoice {
    enum class Kind { Numbered, Device, Simulator, Unknown };
    Kind kind = Kind::Unknown;
    int comPort = 0;     // Numbered: 1 to 16
    std::string device;  // Numbered and Device: the device to open
    std::string label;   // what LblCOM shows: "COM3", "ttyUSB0", "Simulator"
};

// The entry that stands for the in-process simulated meter, last in the list.
inline constexpr const char *kSimulatorEntry = "Simulator";

// "Auto" is port 1 and "COM1" to "COM16" their number; the comparison is
// case-sensitive on the whole text. Anything else has no number.
std::optional<int> comPortFromText(const std::string &text);

// The device behind port number n: COMn on Windows, /dev/ttyS(n-1) elsewhere.
std::string deviceForComPort(int n);

// Reads the port window's text: a numbered port, "Simulator", or a device path
// (anything with a slash, or a name the system reported) as it stands.
PortChoice choosePort(const std::string &text);
