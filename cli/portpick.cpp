/*
 * Chooses a serial port when none was named, and says why in words meant for the user. pickPort
 * tries the remembered port first; if that cannot be used, the reason is kept and put before
 * whatever the search of the USB adapters then finds.
 */
#include "portpick.h"

#include "portname.h"

#include <algorithm>

bool isNumberedSerialDevice(const std::string &device)
{
    // At least one digit must follow the prefix, and nothing else: "/dev/ttyS0" matches,
    // "/dev/ttyS" and "/dev/ttySAC0" do not.
    const std::string prefix = "/dev/ttyS";
    return device.size() > prefix.size() && device.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(device.begin() + long(prefix.size()), device.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

PortPick pickPort(const std::string &remembered, const std::vector<SystemPort> &ports,
                  bool (*exists)(const std::string &))
{
    std::string notRemembered;
    if (!remembered.empty()) {
        const PortChoice choice = choosePort(remembered);
        switch (choice.kind) {
        case PortChoice::Kind::Numbered:
            notRemembered = "Tintrix last opened " + remembered + " (" + choice.device +
                            "), which is never picked by itself: a numbered port is often the "
                            "machine's console. Name it with --port to use it.";
            break;
        case PortChoice::Kind::Simulator:
            notRemembered = "Tintrix last used the simulator, which is never picked by itself. "
                            "Name it with --port simulator to use it.";
            break;
        case PortChoice::Kind::Device:
            // A remembered device path can itself be a numbered port, so it is tested here too,
            // and before exists, since being present does not make it eligible. With a null exists
            // the path is taken as present.
            if (isNumberedSerialDevice(choice.device)) {
                notRemembered = "Tintrix last opened " + choice.device +
                                ", which is never picked by itself: a numbered port is often "
                                "the machine's console. Name it with --port to use it.";
            } else if (exists && !exists(choice.device)) {
                notRemembered =
                    "Tintrix last opened " + choice.device + ", which is not there now.";
            } else {
                return {choice.device, "the port Tintrix opened last"};
            }
            break;
        case PortChoice::Kind::Unknown:
            break;
        }
    }
    std::vector<const SystemPort *> adapters;
    // The pointers refer into ports, which outlives this call. Numbered ports are left out even
    // when marked as USB.
    for (const SystemPort &p : ports)
        if (p.usb && !isNumberedSerialDevice(p.device))
            adapters.push_back(&p);
    const std::string before = notRemembered.empty() ? std::string() : notRemembered + " ";
    if (adapters.size() == 1)
        return {adapters.front()->device, before + "the only USB adapter"};
    // With two or more adapters none is guessed; port stays empty and the count goes into the
    // message.
    if (adapters.size() > 1)
        return {std::nullopt, before + "There are " + std::to_string(adapters.size()) +
                                  " USB adapters: name one with --port."};
    return {std::nullopt,
            before + "No USB adapter is plugged in, and Tintrix has opened no port that could "
                     "be used: name the meter's port with --port."};
}
