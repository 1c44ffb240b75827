/*
 * Maps the text of the port window to a port number, a device path and a label. choosePort tries a
 * number first, then the simulator entry, then any text with a slash or backslash; other text
 * stays Unknown.
 */
#include "portname.h"

std::optional<int> comPortFromText(const std::string &text)
{
    if (text == "Auto")
        return 1; // no search for the meter takes place
    for (int n = 1; n <= 16; ++n) {
        // The whole text must match, so COM03 and COM17 give no number.
        if (text == "COM" + std::to_string(n))
            return n;
    }
    return std::nullopt;
}

std::string deviceForComPort(int n)
{
#ifdef _WIN32
    return "COM" + std::to_string(n);
#else
    return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

PortChoice choosePort(const std::string &text)
{
    PortChoice choice;
    if (const auto n = comPortFromText(text)) {
        choice.kind = PortChoice::Kind::Numbered;
        choice.comPort = *n;
        choice.device = deviceForComPort(*n);
        choice.label = "COM" + std::to_string(*n);
    } else if (text == kSimulatorEntry) {
        choice.kind = PortChoice::Kind::Simulator;
        choice.label = kSimulatorEntry;
    } else if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) {
        choice.kind = PortChoice::Kind::Device;
        choice.device = text;
        // The label is the last part of the path: /dev/ttyUSB0 shows as ttyUSB0.
        const auto slash = text.find_last_of("/\\");
        choice.label = text.substr(slash + 1);
    }
    return choice;
}
