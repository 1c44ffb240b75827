/*
 * Plays the meter's end of the line, with the fuzz input choosing what it does and the clock
 * deciding when that arrives. Written bytes go to answer(), while reads and clears let
 * sendOwnTraffic() add something when the line is free. Either way the bytes wait on m_line in
 * pieces with due times, deliverDue() moves what is due to m_arrived, and the next read takes it
 * from there. Once the input is used up nothing new is made, and silentSince() tells when the last
 * piece is over. A handshake reply read after an 'A' permits one command letter, which write()
 * checks.
 */
#include "hostilemeter.h"

#include "promise.h"

#include <algorithm>
#include <string>

using ms = HostileMeter::ms;

namespace {

constexpr std::uint8_t kStx = 0x02, kEtx = 0x03;
constexpr long kBytesPerSecond = 1920;

// The last five bytes are a handshake reply 02 FF n FF 03.
bool endsWithHandshakeReply(const Bytes &b)
{
    const std::size_t n = b.size();
    return n >= 5 && b[n - 5] == kStx && b[n - 4] == 0xFF && b[n - 2] == 0xFF && b[n - 1] == kEtx;
}

std::string printable(const Bytes &bytes)
{
    std::string s;
    for (std::uint8_t b : bytes)
        s += (b >= 'A' && b <= 'Z') ? char(b) : '.';
    return s;
}

} // namespace

HostileMeter::HostileMeter(FuzzInput &input, const Clock &clock) : m_input(input), m_clock(clock) {}

bool HostileMeter::isCommandLetter(std::uint8_t b)
{
    // 'A' and 'M' are not among them, so write() lets these go out without a handshake.
    return b == 'B' || (b >= 'E' && b <= 'L') || b == 'N';
}

bool HostileMeter::isConnected() const
{
    const ms now = m_clock.now();
    return now < m_unpluggedFrom || now >= m_unpluggedUntil;
}

std::optional<ms> HostileMeter::silentSince() const
{
    if (!m_usedUpAt)
        return std::nullopt;
    // Pieces still queued when the input ran out arrive later, so the silence starts at the later
    // of the two times.
    return std::max(*m_usedUpAt, m_lastDue);
}

void HostileMeter::noteUsedUp()
{
    if (m_input.empty() && !m_usedUpAt)
        m_usedUpAt = m_clock.now();
}

ms HostileMeter::lineFreeAt() const
{
    return m_line.empty() ? m_clock.now() : std::max(m_clock.now(), m_line.back().due);
}

void HostileMeter::send(const Bytes &bytes, ms start)
{
    long long sent = 0;
    for (std::size_t at = 0; at < bytes.size(); at += m_pieceSize) {
        const std::size_t n = std::min(m_pieceSize, bytes.size() - at);
        sent += static_cast<long long>(n);
        // sent counts from the start of the whole message and the division rounds up, so a piece
        // is due only when its last byte is through: at the line's rate 105 bytes take 55 ms.
        const ms due =
            start +
            (m_lineRate ? ms((sent * 1000 + kBytesPerSecond - 1) / kBytesPerSecond) : ms(0));
        m_line.push_back({due, Bytes(bytes.begin() + static_cast<long>(at),
                                     bytes.begin() + static_cast<long>(at + n))});
        m_lastDue = std::max(m_lastDue, due);
    }
}

void HostileMeter::dropPending()
{
    deliverDue();
    m_line.clear();
}

void HostileMeter::deliverDue()
{
    const ms now = m_clock.now();
    const bool connected = isConnected();
    // Looking only at the front relies on m_line being in due order. It is, because new pieces go
    // in when the line is free, behind the last one, or after dropPending().
    while (!m_line.empty() && m_line.front().due <= now) {
        // Bytes that fall due on an unplugged line are lost.
        if (connected)
            m_arrived.insert(m_arrived.end(), m_line.front().bytes.begin(),
                             m_line.front().bytes.end());
        m_line.pop_front();
    }
}

Bytes HostileMeter::frameBody(std::size_t length)
{
    // As many bytes as the input gives for it; the rest repeats them.
    Bytes body = m_input.bytes(std::min<std::size_t>(m_input.byte(), length));
    const std::size_t given = body.size();
    body.resize(length);
    // With 3 bytes given, body[3] repeats body[0]. With none given the body stays all zeros.
    for (std::size_t i = given; i < length && given > 0; ++i)
        body[i] = body[i % given];
    return body;
}

void HostileMeter::sendOwnTraffic()
{
    noteUsedUp();
    const ms now = m_clock.now();
    // Without the first test a used-up input would read as 0 and send display frames for ever.
    if (m_usedUpAt || lineFreeAt() > now)
        return;
    switch (m_input.byte() % 8) {
    case 0: { // a display frame
        Bytes frame{kStx};
        const Bytes body = frameBody(103);
        frame.insert(frame.end(), body.begin(), body.end());
        frame.push_back(kEtx);
        send(frame, now);
        break;
    }
    case 1: { // a misframed one
        Bytes frame = frameBody(105);
        const std::uint8_t how = m_input.byte();
        frame.front() = (how & 1) ? kStx : kEtx;
        frame.back() = (how & 1) ? std::uint8_t(0x00) : kEtx;
        send(frame, now);
        break;
    }
    case 2: // garbage
        send(m_input.bytes(m_input.byte()), now);
        break;
    case 3: // a pause
        // An empty piece brings no bytes but keeps the line busy until it is due.
        m_line.push_back({now + ms(m_input.number(4000)), {}});
        m_lastDue = std::max(m_lastDue, m_line.back().due);
        break;
    case 4: // the line unplugged for a while
        m_unpluggedFrom = now;
        m_unpluggedUntil = now + ms(m_input.number(3000));
        break;
    case 5: // a stray handshake reply
        // readAvailable() cannot tell it from an answer, so after an 'A' it counts as the
        // handshake, while m_records stays as it was.
        send({kStx, 0xFF, m_input.byte(), 0xFF, kEtx}, now);
        break;
    case 6: // another pace: pieces of 1 to 128 bytes, at the line's rate or at once
        m_pieceSize = 1 + m_input.byte() % 128;
        m_lineRate = m_input.byte() % 4 != 0;
        break;
    default: { // the start of a frame only
        Bytes part{kStx};
        const Bytes body = frameBody(m_input.byte() % 104);
        part.insert(part.end(), body.begin(), body.end());
        send(part, now);
        break;
    }
    }
    // The choice may have taken the last input byte; noting it here dates that from this moment
    // and not from the next call.
    noteUsedUp();
}

void HostileMeter::answer(std::uint8_t letter)
{
    Bytes reply;
    switch (letter) {
    case 'A':
        reply = {kStx, 0xFF, m_input.byte(), 0xFF, kEtx};
        break;
    case 'E':
    case 'F': {
        reply = {kStx};
        const Bytes body = frameBody(letter == 'E' ? 20 : 22);
        reply.insert(reply.end(), body.begin(), body.end());
        reply.push_back(kEtx);
        break;
    }
    case 'N': {
        // 87 bytes a record after an opening byte, and a closing byte.
        const Bytes record = frameBody(87);
        reply = {kStx};
        for (int i = 0; i < m_records; ++i) {
            reply.insert(reply.end(), record.begin(), record.end());
            // The records share one body, so the first byte of each is changed by its index to
            // tell them apart.
            reply[reply.size() - 87] ^= static_cast<std::uint8_t>(i);
        }
        reply.push_back(kEtx);
        break;
    }
    case 'B':
        reply = frameBody(192 + m_input.byte());
        break;
    default: // no reply to the other letters
        return;
    }

    const std::uint8_t how = m_input.byte() % 6;
    const ms now = m_clock.now();
    const ms late = ms(m_input.number(300));
    bool whole = true;
    switch (how) {
    case 0: // no answer: the meter goes on with its own traffic
        return;
    case 1: // the answer, instead of what was still to come
        dropPending();
        send(reply, now + late);
        break;
    case 2: // the answer after what is on the line
        send(reply, lineFreeAt() + late);
        break;
    case 3: // garbage instead
        dropPending();
        send(m_input.bytes(m_input.byte()), now + late);
        whole = false;
        break;
    case 4: { // the answer cut short
        dropPending();
        reply.resize(m_input.number(static_cast<unsigned>(reply.size())));
        send(reply, now + late);
        whole = false;
        break;
    }
    default: { // garbage, then the answer
        dropPending();
        Bytes both = m_input.bytes(m_input.byte() % 16);
        both.insert(both.end(), reply.begin(), reply.end());
        send(both, now + late);
        break;
    }
    }
    // A later 'N' is answered with this many records, so the count is kept only when the reply
    // goes out whole.
    if (letter == 'A' && whole)
        m_records = reply[2];
}

void HostileMeter::write(const Bytes &bytes)
{
    for (std::uint8_t b : bytes) {
        m_written.push_back(b);
        m_writtenAt.push_back(m_clock.now());
        if (b != 'A' && isCommandLetter(b))
            promise(m_handshakeRead,
                    "'%c' was sent without a valid handshake reply read after an 'A' "
                    "(written so far: %s)",
                    b, printable(m_written).c_str());
        // One letter a handshake.
        m_handshakeRead = false;
        m_lastWritten = b;
        deliverDue();
        noteUsedUp();
        if (isConnected() && !m_usedUpAt)
            answer(b);
        noteUsedUp();
    }
}

Bytes HostileMeter::readAvailable()
{
    // Own traffic is made first so that pieces due at once can still be delivered by this same
    // read.
    sendOwnTraffic();
    deliverDue();
    Bytes out;
    out.swap(m_arrived);
    if (!isConnected())
        out.clear();
    m_lastReadSize = out.size();
    if (!out.empty())
        m_lastBytesAt = m_clock.now();
    // The reply must stand at the end of this one read, with 'A' as the last byte written; garbage
    // in front of it does not matter.
    if (m_lastWritten == 'A' && endsWithHandshakeReply(out))
        m_handshakeRead = true;
    return out;
}

void HostileMeter::clearInput()
{
    sendOwnTraffic();
    deliverDue();
    // Pieces not yet due stay on the line and arrive after the clear.
    m_arrived.clear();
}
