#pragma once

// A meter made from the fuzzer's bytes, behind the byte port, in virtual time.
//
// It sends traffic of its own (display frames, misframed and partial frames,
// garbage, stray handshake replies, pauses, an unplugged line) and answers what
// the program writes ('A', 'E', 'F', 'N', 'B') properly, late, cut short,
// garbled or not at all, as the input decides. Its bytes arrive in pieces, at
// the line's rate or at once. Once the input is used up it falls silent for good.
//
// It also watches the protocol's first rule: a command letter ('B', 'E' to 'L',
// 'N') goes out only right after an 'A' whose valid reply (02 FF n FF 03 as the
// last five bytes of a read) the program has read; a letter sent otherwise is a
// broken promise.

#include "byteport.h"
#include "clock.h"
#include "fuzzinput.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

class HostileMeter : public BytePort {
public:
    using ms = std::chrono::milliseconds;

    HostileMeter(FuzzInput &input, const Clock &clock);

    bool open(std::string *) override { return true; }
    void write(const Bytes &bytes) override;
    Bytes readAvailable() override;
    void clearInput() override;
    bool isConnected() const override;
    std::string name() const override { return "Hostile"; }

    // From this time on nothing more arrives: the input is used up and the last
    // byte has arrived. Empty while the meter may still send.
    std::optional<ms> silentSince() const;

    const Bytes &written() const { return m_written; }
    // When each written byte was written.
    const std::vector<ms> &writtenAt() const { return m_writtenAt; }
    // Bytes the latest read returned, and when the latest read that brought
    // bytes took place.
    std::size_t lastReadSize() const { return m_lastReadSize; }
    std::optional<ms> lastBytesAt() const { return m_lastBytesAt; }
    // Records announced by the latest whole handshake reply the meter sent.
    int records() const { return m_records; }

    // Whether the letter must follow a handshake.
    static bool isCommandLetter(std::uint8_t b);

private:
    struct Piece {
        ms due; // when it has fully arrived
        Bytes bytes;
    };

    void sendOwnTraffic();
    void answer(std::uint8_t letter);
    // Puts bytes on the line from `start`, in pieces at the set pace.
    void send(const Bytes &bytes, ms start);
    ms lineFreeAt() const;
    void dropPending();
    void deliverDue();
    void noteUsedUp();
    Bytes frameBody(std::size_t length);

    FuzzInput &m_input;
    const Clock &m_clock;
    std::deque<Piece> m_line;
    Bytes m_arrived;
    Bytes m_written;
    std::vector<ms> m_writtenAt;

    std::size_t m_pieceSize = 32;
    bool m_lineRate = true;
    ms m_unpluggedFrom{-1}, m_unpluggedUntil{-1};
    ms m_lastDue{0};
    std::optional<ms> m_usedUpAt;

    bool m_handshakeRead = false;
    std::uint8_t m_lastWritten = 0;
    std::size_t m_lastReadSize = 0;
    std::optional<ms> m_lastBytesAt;
    int m_records = 0;
};
