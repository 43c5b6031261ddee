/*
 * Keeps an IPv4 address and port occupied without ever accepting there. Open binds a listener,
 * connects a second socket of its own to it and waits until that handshake is done, so the queue
 * is full when it returns success. Both descriptors stay in the members, which keeps the queue
 * full, until Close gives them back. Close also cleans up after each step of Open that fails.
 */
#include "csimhole.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kFillWaitMs = 2000;

}  // namespace

QString CSimHole::Open(const QString& address, quint16 port)
{
    Close();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr) != 1)
        return QStringLiteral("%1 is no IPv4 address").arg(address);
    auto failed = [&](const char* step) {
        // The text is built before Close, since closing the descriptors may change errno.
        const QString why = QStringLiteral("cannot hold %1:%2 (%3): %4")
                                .arg(address)
                                .arg(port)
                                .arg(QLatin1String(step), QString::fromLocal8Bit(strerror(errno)));
        Close();
        return why;
    };
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return failed("socket");
    // The device's own listener has just closed; its links may linger in TIME_WAIT.
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        return failed("bind");
    // A backlog of 0 queues one connection: the filler's.
    if (::listen(m_listener, 0) != 0)
        return failed("listen");
    // Non-blocking, so that poll below bounds the wait instead of connect.
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_filler < 0)
        return failed("socket");
    if (::connect(m_filler, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 && errno != EINPROGRESS)
        return failed("connect");
    pollfd p{m_filler, POLLOUT, 0};
    int rc = 0;
    do {
        rc = ::poll(&p, 1, kFillWaitMs);
    } while (rc < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    // Writable alone does not mean connected: SO_ERROR holds the result of the handshake. A
    // timeout or that result is put into errno, from which failed takes its text.
    if (rc <= 0 || getsockopt(m_filler, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        if (rc == 0)
            errno = ETIMEDOUT;
        else if (err != 0)
            errno = err;
        return failed("fill");
    }
    return QString();
}

void CSimHole::Close()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
    m_filler = -1;
    m_listener = -1;
}
