#include "memorydownload.h"

#include "bytewait.h"
#include "linkprocedures.h"
#include "protocol.h"

#include <algorithm>

using namespace protocol;
using Outcome = MemoryDownload::Outcome;

double percentCompleted(std::size_t received, std::size_t expected)
{
    if (expected == 0)
        return 100.0;
    return 100.0 * static_cast<double>(std::min(received, expected)) /
           static_cast<double>(expected);
}

std::vector<Reading> memoryReadings(std::span<const std::uint8_t> reply, int records)
{
    std::vector<Reading> readings;
    if (reply.empty() || records <= 0)
        return readings;
    // Byte 1 opens the reply; the records follow it back to back.
    const auto body = reply.subspan(1);
    const std::size_t whole =
        std::min(body.size() / kMeasurementBlockLength, static_cast<std::size_t>(records));
    readings.reserve(whole);
    for (std::size_t i = 0; i < whole; ++i)
        readings.push_back(decodeMeasurementBlock(
            body.subspan(i * kMeasurementBlockLength, kMeasurementBlockLength)));
    return readings;
}

namespace {

std::vector<std::string> rowsOf(const std::vector<Reading> &readings)
{
    std::vector<std::string> rows;
    rows.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i)
        rows.push_back(gridRowText(std::to_string(i + 1), readings[i]));
    return rows;
}

} // namespace

std::vector<std::string> memoryRows(std::span<const std::uint8_t> reply, int records)
{
    return rowsOf(memoryReadings(reply, records));
}

MemoryDownload downloadMemory(BytePort &port, Clock &clock, MeterState &state,
                              DownloadObserver &observer)
{
    MemoryDownload result;

    // Ask the meter how many records it holds.
    switch (handshake(port, clock, state)) {
    case LinkStatus::Ok: break;
    case LinkStatus::Stopped: result.outcome = Outcome::Stopped; return result;
    default: result.outcome = Outcome::MeterSilent; return result;
    }
    result.records = state.memoryRecords;
    if (result.records <= 0) {
        // The next poll starts with its keep-alive.
        state.pollCount = 0;
        result.outcome = Outcome::NoData;
        return result;
    }
    observer.downloadStarting(result.records);
    const std::size_t expected = memoryReplyLength(result.records);

    // Drop what came before, then ask for the records.
    Bytes buffer;
    buffer.reserve(expected);
    port.readAvailable();
    writeLetter(port, kSendMemory);
    observer.downloadProgress(0, expected);

    // Receive until the reply is complete or stays quiet; rows come only afterwards.
    auto lastByteAt = clock.now();
    auto lastReadAt = lastByteAt;
    bool pauseSeen = false; // the line found quiet mid-reply, by a read that got nothing
    for (;;) {
        const Bytes piece = port.readAvailable();
        const auto readAt = clock.now();
        if (!piece.empty()) {
            if (pauseSeen) {
                result.outcome = Outcome::StoppedShort;
                result.resumedAfterPause = true;
                break;
            }
            buffer.insert(buffer.end(), piece.begin(), piece.end());
            // A step may be long: the bytes came back to back after the previous
            // read, so the last of them came when their time on the line was up.
            lastByteAt = std::min(readAt, lastReadAt + lineTime(piece.size()));
            observer.downloadProgress(std::min(buffer.size(), expected), expected);
        } else if (!buffer.empty() && clock.now() - lastByteAt >= memorydownload::kReplyPause) {
            // A stalled program reads late but never finds the buffer empty: only
            // a quiet line does.
            pauseSeen = true;
        }
        lastReadAt = readAt;
        if (buffer.size() >= expected) {
            result.outcome = Outcome::Complete;
            break;
        }
        if (!port.isConnected()) {
            result.outcome = Outcome::LineLost;
            break;
        }
        if (clock.now() - lastByteAt >= memorydownload::kIdleLimit) {
            result.outcome = Outcome::StoppedShort;
            break;
        }
        // Sleep about as long as the rest needs on the line, but notice a reply that
        // has stopped when its 2 s are up.
        const auto now = clock.now();
        const auto step = std::clamp<std::chrono::milliseconds>(
            lineTime(expected - buffer.size()), memorydownload::kShortestReadStep,
            memorydownload::kLongestReadStep);
        clock.waitUntil(std::min(now + step, std::max(lastByteAt + memorydownload::kIdleLimit,
                                                      now + memorydownload::kShortestReadStep)));
        if (clock.stopping()) {
            result.outcome = Outcome::Stopped;
            break;
        }
    }

    result.bytesReceived = std::min(buffer.size(), expected);
    result.readings = memoryReadings(buffer, result.records);
    result.rows = rowsOf(result.readings);
    return result;
}
