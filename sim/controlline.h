#pragma once

// meter-sim's control lines, read from its standard input: what each line asks
// for, with the limits that keep a line from exhausting memory ("garbage
// 322422056" would put 300 million bytes on the line at once). The program
// carries out what a line asks; lines it cannot take are refused with the reason.
//
//   silence on | silence off     the meter falls silent, or speaks again
//   records N                    N plausible stored records, 0 to 255
//   garbage N                    N garbage bytes on the line now, up to 65536
//   misframe K                   the next K display frames have a wrong ETX
//   cut K [L]                    the next reply (to letter L only, when given)
//                                stops after K bytes
//   reply L XX XX ...            the next reply to letter L is these bytes (hex)
//                                instead of the normal one; each line queues one
//   lively on | lively off       changing readings, or still ones
//   show U M D                   still readings: the L*a*b* view showing the three
//                                values (-9999 to 9999) on the upper, middle,
//                                lower readout
//   measurement V1 ... V27       still readings: the 27 values of the frames'
//                                measurement block, in thousandths ("-0" is a
//                                negative zero), differences valid
//   unplug | plug                closes the terminal / opens a new one (printed
//                                as "device PATH"; the link, if any, follows)
//   quit                         ends the program

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class SimulatedMeter;

namespace controlline {
// A longer line is refused whole (its rest up to the line end is dropped unread).
constexpr std::size_t kMaxLineLength = 1024;
constexpr std::size_t kMaxRecords = 255;
// One garbage line puts at most this many bytes on the line (34 s of it)...
constexpr std::size_t kMaxGarbage = 65536;
// ...and none when the bytes still on their way would come to more than this.
constexpr std::size_t kMaxBytesOnTheWay = 2 * kMaxGarbage;
constexpr std::size_t kMaxMisframes = 1'000'000;
constexpr std::size_t kMaxCut = 65536; // longer than any reply
constexpr double kMaxShown = 9999;     // four digits
} // namespace controlline

struct ControlLine {
    enum class Kind {
        Empty, // a blank line: nothing to do
        Quit,
        Silence,
        Records,
        Garbage,
        Misframe,
        Cut,
        Reply,
        Lively,
        Show,
        Measurement,
        Unplug,
        Plug,
        Refused, // refusal says why
    };
    Kind kind = Kind::Empty;
    bool on = false;               // Silence, Lively
    std::size_t count = 0;         // Records, Garbage, Misframe, Cut
    char letter = 0;               // Cut (0: any reply), Reply
    std::array<double, 3> shown{}; // Show: upper, middle, lower
    std::string bytes;             // Reply: the reply's bytes
    std::array<std::int32_t, 27> values{}; // Measurement: signed thousandths
    std::uint32_t negativeZeros = 0;       // Measurement: bit i-1 for a "-0" value i
    std::string refusal;
};

// Reads one line (without its line end). Words are separated by blanks; a
// command takes exactly its arguments.
ControlLine parseControlLine(std::string_view line);

// Carries out a line that changes the meter itself (Silence to Show; the caller
// handles Quit, Unplug and Plug) at the meter's present time. Returns the reason
// when the meter's state refuses it (garbage while too much is still on its
// way), or an empty text.
std::string applyControlLine(SimulatedMeter &meter, const ControlLine &line);

// Cuts standard input into lines at LF (a CR before it is dropped). A line is
// kept only up to a little past kMaxLineLength, enough for it to be refused,
// however much comes before its LF.
class ControlLineReader {
public:
    void add(std::string_view bytes);
    // The next whole line, or nullopt until more comes.
    std::optional<std::string> next();

    // Bytes kept for lines not yet taken (bounded by the lines added at once).
    std::size_t bytesKept() const;

private:
    std::string m_partial;
    std::string m_ready; // whole lines, each ended by LF
    std::size_t m_readyAt = 0;
};
