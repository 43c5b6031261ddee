/*
 * Reads a stream socket into one buffer and hands out the messages in it one by one. The bytes
 * between m_begin and m_end are received but not yet delivered. Next first tries to serve a
 * message from them and calls recv only when no whole one is there, so partial messages survive
 * from call to call.
 */
#include "cwirereader.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Big enough for a batch of sub-stream frames; a bigger message grows the buffer.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

void CWireReader::SetWait(int waitMs)
{
    // The receive time-out stands in for a poll before every read.
    if (waitMs == m_waitMs)
        return;
    // 1500 ms becomes 1 s and 500000 µs.
    timeval tv{};
    tv.tv_sec = waitMs / 1000;
    tv.tv_usec = (waitMs % 1000) * 1000;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    m_waitMs = waitMs;
}

CWireReader::Result CWireReader::Next(CWireMessage& out, int waitMs)
{
    for (;;) {
        const size_t held = m_end - m_begin;
        uint32_t length = 0;
        size_t need = CWireMessage::kHeaderSize;
        // The size is capped to fit the int parameter. A bad header is not skipped, so later calls
        // return Bad again.
        switch (CWireMessage::ParseHeader(m_buffer.data() + m_begin, static_cast<int>(std::min<size_t>(held, 1 << 30)),
                                          out, length)) {
        case CWireMessage::Parse::Bad:
            return Result::Bad;
        case CWireMessage::Parse::Done:
            need += length;
            if (held >= need) {
                out.payload = QByteArray(m_buffer.data() + m_begin + CWireMessage::kHeaderSize,
                                         static_cast<qsizetype>(length));
                m_begin += need;
                // An emptied buffer starts over at 0, which saves the move below.
                if (m_begin == m_end)
                    m_begin = m_end = 0;
                return Result::Message;
            }
            break;
        case CWireMessage::Parse::NeedMore:
            break;
        }
        // Room for the rest of this message and a batch after it.
        if (m_begin > 0) {
            memmove(m_buffer.data(), m_buffer.data() + m_begin, held);
            m_begin = 0;
            m_end = held;
        }
        // At least kChunk bytes stay free behind the held ones, so recv is not asked for 0 bytes.
        // With 100 bytes held of a 200020-byte message, room is 200020.
        const size_t room = std::max(need, held + kChunk);
        if (m_buffer.size() < room)
            m_buffer.resize(room);

        // A time-out of 0 would make recv wait without limit.
        SetWait(std::max(1, waitMs));
        ssize_t n = 0;
        do {
            n = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, 0);
        } while (n < 0 && errno == EINTR);
        ++m_reads;
        // Bytes already held stay in place, and the next call carries on with them.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Result::TimedOut;
        if (n <= 0)
            return held >= CWireMessage::kHeaderSize ? Result::Bad : Result::Closed;
        m_end += static_cast<size_t>(n);
    }
}
