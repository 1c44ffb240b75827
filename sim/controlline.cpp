/*
 * Turns incoming bytes into lines, lines into ControlLine values, and those values into calls on a
 * SimulatedMeter. ControlLineReader gathers the bytes and next() hands out whole lines;
 * parseControlLine() checks a line without touching the meter; applyControlLine() then acts on the
 * result. A line that cannot be taken travels the same path as a value of kind Refused with its
 * reason. The limits are checked in parsing, except the one that depends on the meter's state,
 * which is checked when the line is applied.
 */
#include "controlline.h"

#include "meterbytes.h"
#include "simulatedmeter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

using namespace controlline;
using Kind = ControlLine::Kind;

namespace {

// The words are views into the caller's line and are valid only as long as its characters are.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        // For the last word find_first_of gives npos, the largest size, and min turns that into
        // the line's end.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// A whole word of decimal digits no larger than limit.
std::optional<std::size_t> countOf(std::string_view word, std::size_t limit)
{
    std::size_t n = 0;
    // from_chars takes no sign for an unsigned type and reports overflow as an error. Comparing
    // end with the word's end rejects trailing characters, as in "12x".
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (error != std::errc() || end != word.data() + word.size() || n > limit)
        return std::nullopt;
    return n;
}

// from_chars also reads "inf" and "nan". A NaN would pass the size comparison, since comparisons
// with it are false, so isfinite is needed as well. Exponents are accepted: "1e3" is 1000.
std::optional<double> numberOf(std::string_view word)
{
    double v = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(v) ||
        std::fabs(v) > kMaxShown)
        return std::nullopt;
    return v;
}

bool isLetter(std::string_view word)
{
    return word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z';
}

ControlLine refused(std::string_view line, const std::string &why)
{
    // Enough of the line to recognise it.
    constexpr std::size_t kQuoted = 60;
    std::string quoted(line.substr(0, kQuoted));
    if (line.size() > kQuoted)
        quoted += "...";
    // Starts from a fresh ControlLine, so values parsed before the fault was found do not reach
    // the caller.
    ControlLine c;
    c.kind = Kind::Refused;
    c.refusal = "refused \"" + quoted + "\": " + why;
    return c;
}

} // namespace

ControlLine parseControlLine(std::string_view line)
{
    // Checked before splitting, so an overlong line costs no word list.
    if (line.size() > kMaxLineLength)
        return refused(line, "a control line has at most " + std::to_string(kMaxLineLength) +
                                 " characters");
    const std::vector<std::string_view> words = wordsOf(line);
    ControlLine c;
    if (words.empty())
        return c;
    const std::string_view word = words[0];
    // Cannot wrap below zero, as a line without words has already returned.
    const std::size_t args = words.size() - 1;

    // The three helpers below share c, word and args by reference and cover the commands with a
    // common shape. Here the count is tested first, so words[1] is read only when it exists.
    auto onOff = [&](Kind kind) {
        if (args != 1 || (words[1] != "on" && words[1] != "off"))
            return refused(line, std::string(word) + " takes on or off");
        c.kind = kind;
        c.on = words[1] == "on";
        return c;
    };
    auto counted = [&](Kind kind, std::size_t limit, const char *what) {
        // A missing or extra argument gives nullopt just like a bad number, so one message serves
        // both. With a limit of 255, "records 255" passes and "records 256" is refused.
        const auto n = args == 1 ? countOf(words[1], limit) : std::nullopt;
        if (!n)
            return refused(line, std::string(word) + " takes a number of " + what + " from 0 to " +
                                     std::to_string(limit));
        c.kind = kind;
        c.count = *n;
        return c;
    };
    auto bare = [&](Kind kind) {
        if (args != 0)
            return refused(line, std::string(word) + " takes nothing after it");
        c.kind = kind;
        return c;
    };

    if (word == "quit")
        return bare(Kind::Quit);
    if (word == "silence")
        return onOff(Kind::Silence);
    if (word == "records")
        return counted(Kind::Records, kMaxRecords, "records");
    if (word == "garbage")
        return counted(Kind::Garbage, kMaxGarbage, "bytes");
    if (word == "misframe")
        return counted(Kind::Misframe, kMaxMisframes, "frames");
    if (word == "cut") {
        // With a letter, the handshake's reply that comes first stays whole.
        if (args == 2 && isLetter(words[2])) {
            // "cut 5 A" gives count 5 and letter 'A'. With two arguments and a fault in either,
            // control falls through to the refusal below; "cut 5" goes to counted() and leaves
            // letter 0.
            const auto n = countOf(words[1], kMaxCut);
            if (n) {
                c.kind = Kind::Cut;
                c.count = *n;
                c.letter = words[2][0];
                return c;
            }
        }
        if (args == 2)
            return refused(line, "cut takes a number of bytes from 0 to " +
                                     std::to_string(kMaxCut) + " and a capital letter");
        return counted(Kind::Cut, kMaxCut, "bytes");
    }
    if (word == "reply") {
        if (args < 1 || !isLetter(words[1]))
            return refused(line, "reply takes a capital letter and hex bytes");
        // Starts after the letter, so "reply G" alone is valid and asks for an empty reply. Base
        // 16 in from_chars takes no prefix: "0x41" stops at the x and is refused, "41" gives one
        // byte.
        for (std::size_t i = 2; i < words.size(); ++i) {
            unsigned value = 0;
            const std::string_view hex = words[i];
            const auto [end, error] =
                std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
            if (error != std::errc() || end != hex.data() + hex.size() || value > 0xFF)
                return refused(line, "reply takes a capital letter and hex bytes");
            c.bytes.push_back(static_cast<char>(value));
        }
        c.kind = Kind::Reply;
        c.letter = words[1][0];
        return c;
    }
    if (word == "measurement") {
        constexpr std::size_t kValues = 27;
        if (args != kValues)
            return refused(line, "measurement takes 27 values in thousandths");
        for (std::size_t i = 0; i < kValues; ++i) {
            std::string_view value = words[i + 1];
            // The sign is taken off here because countOf accepts digits only. "-1500" becomes 1500
            // and is then multiplied by -1; a lone "-" leaves an empty word, which countOf
            // rejects.
            const bool negative = !value.empty() && value.front() == '-';
            if (negative)
                value.remove_prefix(1);
            const auto magnitude = countOf(value, 0x7FFFFF);
            if (!magnitude)
                return refused(line, "measurement takes 27 values in thousandths, each at most "
                                     "8388607 in size");
            c.values[i] = static_cast<std::int32_t>(*magnitude) * (negative ? -1 : 1);
            // An integer has no negative zero, so the sign of "-0" is kept as a bit. The highest
            // index, 26, fits the 32-bit mask.
            if (negative && *magnitude == 0)
                c.negativeZeros |= 1u << i;
        }
        c.kind = Kind::Measurement;
        return c;
    }
    if (word == "lively")
        return onOff(Kind::Lively);
    if (word == "show") {
        // With a count other than three the loop body does not run, and a bad number breaks out;
        // both end in the refusal below.
        for (std::size_t i = 0; i < 3 && args == 3; ++i) {
            const auto v = numberOf(words[i + 1]);
            if (!v)
                break;
            c.shown[i] = *v;
            if (i == 2) {
                c.kind = Kind::Show;
                return c;
            }
        }
        return refused(line, "show takes three numbers from -9999 to 9999");
    }
    if (word == "unplug")
        return bare(Kind::Unplug);
    if (word == "plug")
        return bare(Kind::Plug);
    return refused(line, "unknown control line");
}

// Expects a line from parseControlLine: its limits keep the casts of count to int in range.
std::string applyControlLine(SimulatedMeter &meter, const ControlLine &c)
{
    switch (c.kind) {
    case Kind::Silence:
        meter.setSilent(c.on);
        break;
    case Kind::Records:
        meter.setPlausibleRecords(static_cast<int>(c.count));
        break;
    case Kind::Garbage:
        // The sum may reach the limit exactly: with 65536 bytes on their way another 65536 are
        // taken, but with 65537 they are refused and nothing is added.
        if (meter.bytesOnTheWay() + c.count > kMaxBytesOnTheWay)
            return "refused \"garbage " + std::to_string(c.count) +
                   "\": " + std::to_string(meter.bytesOnTheWay()) +
                   " bytes are still on their way, and at most " +
                   std::to_string(kMaxBytesOnTheWay) + " may be";
        meter.injectGarbage(c.count);
        break;
    case Kind::Misframe:
        meter.misframeNextFrames(static_cast<int>(c.count));
        break;
    case Kind::Cut:
        meter.cutNextReply(c.count, c.letter);
        break;
    case Kind::Reply:
        meter.reply(c.letter, Bytes(c.bytes.begin(), c.bytes.end()));
        break;
    case Kind::Measurement: {
        sim::MeasurementBlockBuilder block;
        for (int i = 0; i < 27; ++i) {
            const std::int32_t v = c.values[std::size_t(i)];
            // The block numbers its values from 1 and is given magnitude and sign separately,
            // which lets a zero carry a minus sign.
            block.value(i + 1, v < 0 ? -v : v, v < 0 || (c.negativeZeros >> i & 1u));
        }
        block.diffValid(true);
        // Changing readings are switched off because this command asks for still ones.
        meter.setLively(false);
        meter.setMeasurement(block);
        break;
    }
    case Kind::Lively:
        meter.setLively(c.on);
        break;
    case Kind::Show: {
        meter.setLively(false);
        sim::DisplayState state;
        state.readout(sim::DisplayState::Upper, c.shown[0])
            .readout(sim::DisplayState::Middle, c.shown[1])
            .readout(sim::DisplayState::Lower, c.shown[2]);
        meter.setDisplay(state);
        break;
    }
    // These kinds leave the meter alone and return an empty text, so the caller must look at kind
    // to act on them or to report a refusal.
    case Kind::Empty:
    case Kind::Quit:
    case Kind::Unplug:
    case Kind::Plug:
    case Kind::Refused:
        break;
    }
    return {};
}

// Chunks may break anywhere: "qu" followed by "it\r\nplug\n" gives the lines "quit" and "plug". A
// CR that arrives before its LF waits in m_partial and is still dropped.
void ControlLineReader::add(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view part = bytes.substr(0, lf);
        // Past the limit the line is refused anyway: keep room for a CR and one
        // byte more to tell.
        constexpr std::size_t kKept = kMaxLineLength + 2;
        // min keeps the subtraction from wrapping. Once 1026 bytes are held the rest of the line
        // is discarded, and even after losing a CR at least 1025 remain, enough for the parser to
        // refuse it.
        m_partial.append(part.substr(0, kKept - std::min(kKept, m_partial.size())));
        if (lf == std::string_view::npos)
            return;
        if (!m_partial.empty() && m_partial.back() == '\r')
            m_partial.pop_back();
        m_ready += m_partial;
        m_ready += '\n';
        m_partial.clear();
        bytes.remove_prefix(lf + 1);
    }
}

std::optional<std::string> ControlLineReader::next()
{
    const std::size_t lf = m_ready.find('\n', m_readyAt);
    if (lf == std::string::npos) {
        // m_ready ends with LF whenever it holds text, so finding no further LF means every line
        // was taken and the buffer can be emptied. Lines already taken stay in memory until then,
        // so callers should call next() until it returns nullopt. A blank line comes back as an
        // empty string, not as nullopt.
        m_ready.clear();
        m_readyAt = 0;
        return std::nullopt;
    }
    std::string line = m_ready.substr(m_readyAt, lf - m_readyAt);
    m_readyAt = lf + 1;
    return line;
}

std::size_t ControlLineReader::bytesKept() const
{
    // Counts the LF of each waiting line, but not the taken lines still held in m_ready.
    return m_partial.size() + m_ready.size() - m_readyAt;
}
