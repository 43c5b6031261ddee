/*
 * Carries requests, answers and device messages over one TCP connection. Connect opens the socket,
 * Start hands it to a reader thread, and Request sends a message and sleeps until Dispatch, on
 * that thread, files the answer under its sequence number. Other messages go to the handler.
 * Connection state and pending requests are guarded by m_lock, writes by m_sendLock, and handler
 * calls by m_dispatchLock. Close can come from any thread at any stage, and a link it has ended
 * does not come up again.
 */
#include "cwirelink.h"

#include "cwirereader.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Shared by all links and read before each wait, so a change applies from a reader's next wait on.
std::atomic<int> g_idleMs{4000};
std::atomic<int> g_boundMs{4000};

}  // namespace

CWireLink::CWireLink(const std::string& address, int port) : m_address(address), m_port(port)
{
}

CWireLink::~CWireLink()
{
    // The socket is closed here and not in Close, which just shuts it down; its number therefore
    // cannot be reused while the reader or a sender still works with it. A running reader holds a
    // reference, so it has ended by now.
    if (m_fd >= 0)
        ::close(m_fd);
}

CWireLink::Result CWireLink::Connect(int waitMs, int tries)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_port));
    if (m_port <= 0 || m_port > 65535 || inet_pton(AF_INET, m_address.c_str(), &to.sin_addr) != 1)
        return Result::Param;
    CWireConnect::Result got = CWireConnect::Result::NoDevice;
    const int fd = m_connect.Connect(to, waitMs, tries, &got);
    switch (got) {
    case CWireConnect::Result::Ok: break;
    case CWireConnect::Result::Timeout: return Result::Timeout;
    case CWireConnect::Result::Resources: return Result::Resources;
    case CWireConnect::Result::Cancelled: return Result::Closed;
    default: return Result::NoDevice;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Closed while the handshake came: the link stays down.
    if (m_closing) {
        ::close(fd);
        return Result::Closed;
    }
    m_fd = fd;
    m_online = true;
    return Result::Ok;
}

void CWireLink::Start(MessageHandler onMessage, LostHandler onLost)
{
    // Both handlers are set before the thread exists, as the reader uses them without a lock.
    m_onMessage = std::move(onMessage);
    m_onLost = std::move(onLost);
    // Keeps the link alive until the reader loop returns. The link must already be owned by a
    // shared_ptr.
    std::shared_ptr<CWireLink> self = shared_from_this();
    m_reader.Start(
        [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_closing;
        },
        [self] { self->ReaderLoop(); });
}

bool CWireLink::OnReaderThread() const
{
    return m_reader.OnIt();
}

bool CWireLink::Online() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_online;
}

CWireLink::Result CWireLink::LostReason() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_online ? Result::Ok : m_lostReason;
}

bool CWireLink::SendAll(const QByteArray& bytes)
{
    // Held for the whole message, since send may take just part of it and another thread's bytes
    // must not land in between.
    std::lock_guard<std::mutex> guard(m_sendLock);
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(m_fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

CWireLink::Result CWireLink::Request(uint16_t type, const QByteArray& payload, int waitMs, int32_t* status,
                                     QByteArray* answer)
{
    CWireMessage message;
    message.type = type;
    message.payload = payload;
    // The reader thread is the one that files answers, so waiting on it would block until the
    // time-out. Requests from there are sent and reported as Ok with status 0.
    const bool wait = !OnReaderThread();
    {
        // The entry is made before sending; otherwise a quick answer would find none and be
        // dropped by Dispatch.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_online)
            return m_lostReason;
        message.sequence = m_nextSequence++;
        if (wait)
            m_pending[message.sequence] = SPending();
    }
    if (!SendAll(message.Encode())) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending.erase(message.sequence);
        return Result::Offline;
    }
    if (!wait) {
        if (status != nullptr)
            *status = 0;
        return Result::Ok;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    const bool ended = m_answered.wait_for(lock, std::chrono::milliseconds(std::max(1, waitMs)), [&] {
        auto it = m_pending.find(message.sequence);
        return it == m_pending.end() || it->second.done || !m_online;
    });
    // An answer that arrived counts even if the link has gone down since. Without one, a wait that
    // ended early means the link was lost, and a wait that ran out means a time-out; the entry is
    // removed either way, so a late answer is ignored.
    auto it = m_pending.find(message.sequence);
    SPending pending = it != m_pending.end() ? it->second : SPending();
    if (it != m_pending.end())
        m_pending.erase(it);
    if (!pending.done)
        return ended ? m_lostReason : Result::Timeout;
    if (status != nullptr)
        *status = pending.status;
    if (answer != nullptr)
        *answer = pending.payload;
    return Result::Ok;
}

void CWireLink::Close()
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The flag is set first so that a Connect or Start still under way sees it and gives up.
        // Then the sleepers are woken: a pending connect, waiting requests, and the reader through
        // the shutdown. Joining before that could wait on a quiet link.
        m_closing = true;
        m_online = false;
        m_lostReason = Result::Closed;
        fd = m_fd;
    }
    m_connect.Cancel();
    m_answered.notify_all();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    m_reader.End();
}

void CWireLink::SetLinkCheck(int idleMs, int boundMs)
{
    g_idleMs = std::max(1, idleMs);
    g_boundMs = std::max(1, boundMs);
}

void CWireLink::ReaderLoop()
{
    Result reason = Result::Offline;
    // One read takes in whatever the device has sent, where a wait and a read of the
    // header and one of the body per message cost three system calls per frame.
    CWireReader reader(m_fd);
    // A device that lost power or cable never closes the link: a quiet link is asked
    // once with a keep-alive, and anything that comes back shows the device is there.
    bool asked = false;
    for (;;) {
        CWireMessage message;
        // With the default times, a silent device is given up after about 4000 + 4000 ms.
        const CWireReader::Result got = reader.Next(message, asked ? g_boundMs.load() : g_idleMs.load());
        if (got == CWireReader::Result::TimedOut) {
            if (asked) {
                reason = Result::Timeout;
                break;
            }
            asked = true;
            // On this thread Request does not wait. The answer matches no pending entry and is
            // dropped, but its arrival alone clears the asked flag.
            Request(CWireMessage::KeepAlive, QByteArray(), 0, nullptr, nullptr);
            continue;
        }
        if (got != CWireReader::Result::Message) {
            // A broken header, or a link that ended inside a message.
            if (got == CWireReader::Result::Bad)
                reason = Result::Protocol;
            break;
        }
        asked = false;
        Dispatch(message);
    }
    bool report = false;
    {
        // Going offline and deciding on the report are one step under the lock, so MarkLoggedIn
        // either comes first and the loss is reported, or comes later and returns false.
        std::lock_guard<std::mutex> guard(m_lock);
        m_online = false;
        if (!m_closing)
            m_lostReason = reason;
        // A logout or a failed login is no loss.
        report = !m_closing && m_loggedIn;
    }
    m_answered.notify_all();
    if (report && m_onLost) {
        // Taken for the loss handler too, so WaitForHandlers covers it.
        std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
        m_onLost();
    }
}

void CWireLink::Dispatch(CWireMessage& message)
{
    if (message.type & CWireMessage::AnswerBit) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_pending.find(message.sequence);
            if (it == m_pending.end())
                return;  // late answer after a time-out, or never asked
            it->second.done = true;
            it->second.status = message.status;
            it->second.payload = std::move(message.payload);
        }
        // Requests from several threads share this condition, so all are woken and each looks for
        // its own sequence number.
        m_answered.notify_all();
        return;
    }
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
    {
        // Checked after the dispatch lock is gained, so a message that had to wait for it is
        // dropped if the link was closed meanwhile.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closing)
            return;
    }
    if (m_onMessage)
        m_onMessage(message);
}

bool CWireLink::MarkLoggedIn()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A login counts only while the link is up. On false the caller must treat it as failed, as no
    // loss will be reported for it.
    m_loggedIn = m_online;
    return m_online;
}

void CWireLink::WaitForHandlers()
{
    // Recursive: from inside a handler this returns at once instead of deadlocking.
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
}
