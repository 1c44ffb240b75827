// meter-sim's control lines with the fuzzer's bytes as its standard input,
// carried out on the simulated meter while time passes and the PC writes.
//
// Promises checked: the reader keeps at most one line's worth of bytes however
// long a line runs; a line is either taken, within its limits, or refused with a
// reason; the bytes on their way to the PC never pile up beyond the garbage
// limit through a line; the meter's receive buffer stays within its size.

#include "controlline.h"
#include "fuzzinput.h"
#include "promise.h"
#include "simulatedmeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

using namespace std::chrono_literals;
using Kind = ControlLine::Kind;

namespace {

void checkLine(const ControlLine &c)
{
    switch (c.kind) {
    case Kind::Refused:
        promise(c.refusal.rfind("refused \"", 0) == 0 && c.refusal.size() < 200, "refusal \"%s\"",
                c.refusal.c_str());
        return;
    case Kind::Records:
        promise(c.count <= controlline::kMaxRecords, "records %zu taken", c.count);
        break;
    case Kind::Garbage:
        promise(c.count <= controlline::kMaxGarbage, "garbage %zu taken", c.count);
        break;
    case Kind::Misframe:
        promise(c.count <= controlline::kMaxMisframes, "misframe %zu taken", c.count);
        break;
    case Kind::Cut:
        promise(c.count <= controlline::kMaxCut, "cut %zu taken", c.count);
        break;
    case Kind::Show:
        for (double v : c.shown)
            promise(std::isfinite(v) && std::fabs(v) <= controlline::kMaxShown, "show %g taken", v);
        break;
    default:
        break;
    }
    promise(c.refusal.empty(), "a line taken with a refusal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    SimulatedMeter meter;
    ControlLineReader reader;
    bool quit = false;
    while (!input.empty() && !quit) {
        // Standard input in reads of up to 1024 bytes, as meter-sim reads it.
        reader.add(input.text(1 + input.number(1023)));
        while (const auto line = reader.next()) {
            const ControlLine c = parseControlLine(*line);
            checkLine(c);
            const std::size_t onTheWay = meter.bytesOnTheWay();
            if (c.kind == Kind::Quit)
                quit = true;
            else if (c.kind == Kind::Unplug)
                meter.unplug();
            else if (c.kind == Kind::Plug)
                meter.plugIn();
            else {
                const std::string refusal = applyControlLine(meter, c);
                promise(refusal.empty() || c.kind == Kind::Garbage, "\"%s\" refused: %s",
                        line->c_str(), refusal.c_str());
            }
            // A line may add garbage up to the limit, nothing beyond.
            promise(meter.bytesOnTheWay() <= std::max(onTheWay, controlline::kMaxBytesOnTheWay),
                    "\"%s\" left %zu bytes on their way", line->c_str(), meter.bytesOnTheWay());
        }
        promise(reader.bytesKept() <= controlline::kMaxLineLength + 2, "the reader keeps %zu bytes",
                reader.bytesKept());

        // The PC writes a letter now and then, and time passes.
        const std::uint8_t letter = input.byte();
        if (letter >= 'A' && letter <= 'N')
            meter.write({letter});
        meter.advanceTo(meter.now() + std::chrono::milliseconds(input.number(3000)));
        if (input.byte() % 2 == 0)
            promise(meter.readAvailable().size() <= SimulatedMeter::kReceiveBufferSize,
                    "the receive buffer overflowed");
    }
    return 0;
}
