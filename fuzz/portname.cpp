// The port window's text read as a port: a numbered port, the simulator, a
// device path, or nothing the program can open.
//
// Promises checked: "Auto" and "COM1" to "COM16" exactly (and nothing else) are
// numbered ports, port n being /dev/ttyS(n-1) and labelled "COMn"; "Simulator"
// exactly is the simulator; any other text with a slash is a device opened as
// typed and labelled by its last part; the rest is unknown.

#include "portname.h"
#include "fuzzinput.h"
#include "promise.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const PortChoice choice = choosePort(text);

    int number = 0;
    if (text == "Auto")
        number = 1;
    for (int n = 1; n <= 16; ++n)
        if (text == "COM" + std::to_string(n))
            number = n;
    promise(comPortFromText(text).value_or(0) == number, "\"%s\" read as port %d", text.c_str(),
            comPortFromText(text).value_or(0));

    if (number != 0) {
        promise(choice.kind == PortChoice::Kind::Numbered && choice.comPort == number &&
                    choice.device == "/dev/ttyS" + std::to_string(number - 1) &&
                    choice.label == "COM" + std::to_string(number),
                "\"%s\" chose %s labelled %s", text.c_str(), choice.device.c_str(),
                choice.label.c_str());
        return 0;
    }
    // Nothing but a numbered port names a console device.
    promise(choice.device.rfind("/dev/ttyS", 0) != 0 || choice.device == text, "\"%s\" chose %s",
            text.c_str(), choice.device.c_str());
    if (text == "Simulator") {
        promise(choice.kind == PortChoice::Kind::Simulator && choice.label == "Simulator",
                "the simulator not chosen");
        return 0;
    }
    const auto slash = text.find_last_of("/\\");
    if (slash != std::string::npos) {
        promise(choice.kind == PortChoice::Kind::Device && choice.device == text &&
                    choice.label == text.substr(slash + 1),
                "\"%s\" chose %s labelled %s", text.c_str(), choice.device.c_str(),
                choice.label.c_str());
        return 0;
    }
    promise(choice.kind == PortChoice::Kind::Unknown && choice.device.empty(), "\"%s\" chose %s",
            text.c_str(), choice.device.c_str());
    return 0;
}
