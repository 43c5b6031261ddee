/*
 * Opens a TCP connection with a time limit per attempt, in a way another thread can break off.
 * Connect creates an eventfd and hands it to ConnectOnce, which polls it beside the socket; Cancel
 * writes to it. The cancelled flag and the eventfd share one lock, and the flag is never reset, so
 * an object once cancelled refuses further connects.
 */
#include "cwireconnect.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

int CWireConnect::Connect(const sockaddr_in& to, int waitMs, int tries, Result* result)
{
    int wake = -1;
    {
        // Flag check and eventfd creation share one lock hold: a Cancel comes before and is seen
        // here, or comes after and finds the eventfd to write to.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_cancelled) {
            *result = Result::Cancelled;
            return -1;
        }
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wake = m_wake;
    }
    if (wake < 0) {
        *result = Result::Resources;
        return -1;
    }
    Result got = Result::NoDevice;
    int fd = -1;
    for (int attempt = 0; attempt < std::max(1, tries) && got != Result::Cancelled; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            got = Result::Resources;
            break;
        }
        // A fresh socket per attempt. When all fail, the caller gets the last attempt's result.
        got = ConnectOnce(fd, to, std::max(1, waitMs), wake);
        if (got == Result::Ok)
            break;
        ::close(fd);
        fd = -1;
    }
    {
        // Closed under the lock, so Cancel cannot write to a descriptor number that has since been
        // reused.
        std::lock_guard<std::mutex> guard(m_lock);
        ::close(m_wake);
        m_wake = -1;
    }
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    *result = got;
    return fd;
}

void CWireConnect::Cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cancelled = true;
    // Stays readable: a later attempt of the same connect ends at once too.
    if (m_wake >= 0)
        ::eventfd_write(m_wake, 1);
}

CWireConnect::Result CWireConnect::ConnectOnce(int fd, const sockaddr_in& to, int waitMs, int wake)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno != EINPROGRESS)
        return Result::NoDevice;
    if (rc != 0) {
        pollfd p[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // The time left is worked out anew after a signal, so interruptions do not stretch the
            // wait.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            rc = ::poll(p, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (rc >= 0 || errno != EINTR)
                break;
        }
        // Looked at first, so a cancel wins over a handshake that completes at the same moment.
        if (rc > 0 && p[1].revents != 0)
            return Result::Cancelled;
        if (rc == 0)
            return Result::Timeout;
        // The socket also turns writable when the connect failed; SO_ERROR tells the two apart.
        int err = 0;
        socklen_t len = sizeof err;
        if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return Result::NoDevice;
    }
    fcntl(fd, F_SETFL, flags);
    return Result::Ok;
}
