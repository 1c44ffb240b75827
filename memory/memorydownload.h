#pragma once

#include "byteport.h"
#include "clock.h"
#include "meterstate.h"
#include "reading.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace memorydownload {
using namespace std::chrono_literals;
// A reply that has been quiet this long has ended, whether complete or not. Its
// last byte is taken to have come when the bytes of its read, back to back after
// the read before, were through (a read step may be long).
constexpr auto kIdleLimit = 2000ms;
// The meter sends its reply without pauses: once the line has been seen quiet
// this long in the middle of it, the reply has ended, and bytes that come after
// (display frames, once the meter goes on) are no records.
constexpr auto kReplyPause = 250ms;
// Sleep between two reads while the reply comes in: about as long as the rest
// of the reply needs on the line, within these bounds. Few wake-ups while much
// is to come (the bytes wait in the system's buffer meanwhile, and the caption
// still moves ten times a second); the last bytes are noticed soon after they
// arrive.
constexpr auto kShortestReadStep = 10ms;
constexpr auto kLongestReadStep = 100ms;
} // namespace memorydownload

// The reply to 'N' for n records: an opening byte, 87 bytes per record, a closing byte.
constexpr std::size_t memoryReplyLength(int records)
{
    return 87 * static_cast<std::size_t>(records) + 2;
}

// The caption's figure: 100 x received / expected, received counted up to expected.
double percentCompleted(std::size_t received, std::size_t expected);

// The rows of a received reply: record i (from 1) is reply bytes 87(i-1)+2 to
// 87i+1, listed as "i", TAB, its 27 value texts (empty where the record's flags
// mark a value absent). Only records that arrived whole are listed, at most
// `records` of them; the first and last bytes and any surplus are never looked at.
std::vector<std::string> memoryRows(std::span<const std::uint8_t> reply, int records);
// The same records decoded as readings, record i at index i - 1.
std::vector<Reading> memoryReadings(std::span<const std::uint8_t> reply, int records);

// What the download tells its window while it runs.
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    // The meter holds records > 0 and 'N' is about to go: the data list opens.
    virtual void downloadStarting(int records) = 0;
    // Bytes received so far (counted up to expected), once before the first read
    // and after every read that brought bytes.
    virtual void downloadProgress(std::size_t received, std::size_t expected) = 0;
};

struct MemoryDownload {
    enum class Outcome {
        Complete,     // all 87 x n + 2 bytes arrived
        NoData,       // the meter holds no records; PollCount was set to 0
        StoppedShort, // no byte for 2 s before the reply was complete, or the reply
                      // paused and other bytes followed (resumedAfterPause)
        MeterSilent,  // the handshake got no valid reply within 5 s
        LineLost,     // the line went during the reply
        Stopped,      // the program is ending
    };
    Outcome outcome = Outcome::Complete;
    int records = 0;             // n, as the download's own handshake reported it
    std::size_t bytesReceived = 0;
    bool resumedAfterPause = false;
    std::vector<Reading> readings; // one per record that arrived whole
    std::vector<std::string> rows; // their rows, numbered from 1

    int recordsReceived() const { return static_cast<int>(rows.size()); }
};

// The memory download without its window: handshakes (n := MemoryRecords); with
// n = 0 sets PollCount to 0 and ends (NoData) without sending 'N'. Otherwise
// tells the observer, drops what has been received, sends 'N' and reads every
// 10 to 100 ms until 87 x n + 2 bytes have come, or no byte has come for 2 s, or
// bytes come after the reply was seen paused for 0.25 s (they are not the reply's
// and are dropped), or the line is gone; builds the rows only then. On a silent
// meter it ends after the 5 s of the handshake; on a reply that stops, 2 s after
// its last byte. The caller holds the line, with MeterBusy set, around it.
MemoryDownload downloadMemory(BytePort &port, Clock &clock, MeterState &state,
                              DownloadObserver &observer);
