#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The one line to the meter, as the link procedures and every exchange see it.
// Implemented by the serial port adapter and by the simulated meter.
class BytePort {
public:
    virtual ~BytePort() = default;

    // Opens the line at the meter's fixed settings (19200 baud, 8N1). On failure
    // returns false and, when errorText is given, puts the system's reason there.
    virtual bool open(std::string *errorText = nullptr) = 0;

    // Sends the bytes as they are; nothing is added.
    virtual void write(const Bytes &bytes) = 0;

    // Returns every byte received since the previous read, possibly none, and
    // removes them from the receive buffer. Never waits.
    virtual Bytes readAvailable() = 0;

    // Drops whatever has been received and not read yet.
    virtual void clearInput() = 0;

    // How many received bytes wait to be read, without reading them and without
    // waiting; nothing where the line cannot tell. Lets a wait for bytes sleep
    // while they gather instead of reading every piece as it comes.
    virtual std::optional<std::size_t> available() { return std::nullopt; }

    // False while the line is known to be gone (an adapter pulled out, the far
    // end of a pseudo-terminal closed). Reads then return nothing.
    virtual bool isConnected() const { return true; }

    // A short name of the line for the port label ("COM3", "ttyUSB0", "Simulator").
    virtual std::string name() const = 0;
};

inline void writeLetter(BytePort &port, char letter)
{
    port.write(Bytes{static_cast<std::uint8_t>(letter)});
}
