#pragma once

// The TCP connect of a login, which another thread can end at once: where a device's
// address answers no handshake, a connect waits out its whole time, and a library's
// cleanup must not wait for it.

#include <mutex>

struct sockaddr_in;

class CWireConnect
{
public:
    enum class Result { Ok, NoDevice, Timeout, Resources, Cancelled };

    CWireConnect() = default;
    CWireConnect(const CWireConnect&) = delete;
    CWireConnect& operator=(const CWireConnect&) = delete;

    // tries attempts of waitMs each. The connected socket (blocking, close-on-exec, no
    // delay), or -1 with *result set.
    int Connect(const sockaddr_in& to, int waitMs, int tries, Result* result);
    // From any thread: the attempt under way fails at once, and so does every later one.
    void Cancel();

private:
    Result ConnectOnce(int fd, const sockaddr_in& to, int waitMs, int wake);

    std::mutex m_lock;
    bool m_cancelled = false;
    int m_wake = -1;  // an eventfd while a connect is under way, under m_lock
};
