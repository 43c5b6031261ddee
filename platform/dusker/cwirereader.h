#pragma once

#include "cwiremessage.h"

#include <vector>

// Cuts messages from a socket through a buffer of its own: one read takes in whatever
// the peer has sent, so a stream of small frames costs one system call per batch
// rather than a wait and two reads per message.
class CWireReader
{
public:
    enum class Result { Message, Closed, TimedOut, Bad };

    explicit CWireReader(int fd) : m_fd(fd) {}

    // The next whole message. Reads only when the buffer holds none, each read waiting
    // at most waitMs for bytes. Closed: the link ended between messages; Bad: a broken
    // header, or a link that ended inside a message.
    Result Next(CWireMessage& out, int waitMs);

    // Reads made so far, each one system call.
    int Reads() const { return m_reads; }

private:
    void SetWait(int waitMs);

    const int m_fd;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    int m_waitMs = -1;
    int m_reads = 0;
};
