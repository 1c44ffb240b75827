// The memory download against a hostile meter, a few times in a row.
//
// Promises checked: a command letter follows a valid handshake; 'N' goes out
// only when the meter reports records, and then once; the progress never goes
// back and never passes the expected length; a download ends 2 s (and one read
// step) after the last byte that came, or after 'N' when none came; the rows are
// the records that arrived whole, at most n, each of 28 fields numbered from 1;
// a complete download lists all n.

#include "memorydownload.h"
#include "harness.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

class ProgressWatch : public DownloadObserver {
public:
    explicit ProgressWatch(const HostileMeter &meter) : m_meter(meter) {}

    void downloadStarting(int records) override
    {
        promise(records > 0 && records <= 255, "a download starts for %d records", records);
        promise(std::count(m_meter.written().begin() + static_cast<long>(m_writtenBefore),
                           m_meter.written().end(), 'N') == 0,
                "'N' went out before the download started");
        m_records = records;
    }

    void downloadProgress(std::size_t received, std::size_t expected) override
    {
        promise(expected == memoryReplyLength(m_records), "%zu bytes expected for %d records",
                expected, m_records);
        promise(received <= expected && received >= m_received,
                "progress went from %zu to %zu of %zu", m_received, received, expected);
        m_received = received;
    }

    void reset(std::size_t writtenBefore)
    {
        m_writtenBefore = writtenBefore;
        m_records = 0;
        m_received = 0;
    }

private:
    const HostileMeter &m_meter;
    std::size_t m_writtenBefore = 0;
    int m_records = 0;
    std::size_t m_received = 0;
};

// A download waits at most this long after the last byte that came (or after
// 'N'): the 2 s of quiet, and the read step (at most 50 ms) that notices them.
constexpr ms kQuietEnd = 2000ms + 50ms;
constexpr ms kHandshakeBound = 5000ms;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    FuzzClock clock;
    HostileMeter meter(input, clock);
    MeterState state;
    ProgressWatch watch(meter);

    for (int download = 0; download < 3 && !input.empty(); ++download) {
        const std::size_t writtenBefore = meter.written().size();
        watch.reset(writtenBefore);
        state.pollCount = 7;
        const ms start = clock.now();
        const MemoryDownload result = downloadMemory(meter, clock, state, watch);
        const ms end = clock.now();
        const Bytes &w = meter.written();
        const std::string sent(w.begin() + static_cast<long>(writtenBefore), w.end());
        const auto ns = std::count(sent.begin(), sent.end(), 'N');
        promise(sent.find_first_not_of("AN") == std::string::npos, "a download sent %s",
                sent.c_str());

        switch (result.outcome) {
        case MemoryDownload::Outcome::NoData:
            promise(result.records == 0 && ns == 0 && state.pollCount == 0,
                    "no data: %d records, %ld 'N', PollCount %d", result.records, long(ns),
                    state.pollCount);
            break;
        case MemoryDownload::Outcome::MeterSilent:
            promise(ns == 0, "'N' went out after a failed handshake");
            promise(end - start <= kHandshakeBound, "a failed handshake took %lld ms",
                    static_cast<long long>((end - start).count()));
            break;
        case MemoryDownload::Outcome::Complete:
        case MemoryDownload::Outcome::StoppedShort:
        case MemoryDownload::Outcome::LineLost: {
            promise(ns == 1 && sent.back() == 'N', "a download sent %s", sent.c_str());
            const ms sentAt = meter.writtenAt().back();
            const ms lastByte = std::max(sentAt, meter.lastBytesAt().value_or(sentAt));
            promise(end <= lastByte + kQuietEnd, "a download ended %lld ms after its last byte",
                    static_cast<long long>((end - lastByte).count()));
            break;
        }
        case MemoryDownload::Outcome::Stopped:
            promise(false, "a download stopped without the program ending");
        }

        const std::size_t expected = memoryReplyLength(result.records);
        if (result.outcome == MemoryDownload::Outcome::Complete)
            promise(result.bytesReceived == expected && result.recordsReceived() == result.records,
                    "a complete download of %d records lists %d (%zu bytes)", result.records,
                    result.recordsReceived(), result.bytesReceived);
        if (result.outcome == MemoryDownload::Outcome::StoppedShort)
            promise(result.bytesReceived < expected, "stopped short with all %zu bytes", expected);
        promise(result.recordsReceived() <= result.records &&
                    static_cast<std::size_t>(result.recordsReceived()) * 87 + 1 <=
                        std::max<std::size_t>(result.bytesReceived, 1),
                "%d rows from %zu bytes", result.recordsReceived(), result.bytesReceived);
        for (std::size_t i = 0; i < result.rows.size(); ++i) {
            const std::string &row = result.rows[i];
            promise(fieldCount(row) == 28, "row %zu has %zu fields", i + 1, fieldCount(row));
            promise(row.rfind(std::to_string(i + 1) + "\t", 0) == 0, "row %zu is numbered %s",
                    i + 1, row.substr(0, row.find('\t')).c_str());
        }
    }
    return 0;
}
