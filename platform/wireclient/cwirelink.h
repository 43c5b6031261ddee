#pragma once

// The client side of one TCP link to a simulated device: connect, a reader thread,
// requests that wait for their answers, and the messages the device sends on its own
// (stream data, progress), handed to one handler on the reader thread.

#include "creaderthread.h"
#include "cwireconnect.h"
#include "cwiremessage.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CWireLink : public std::enable_shared_from_this<CWireLink>
{
public:
    enum class Result { Ok, NoDevice, Timeout, Offline, Protocol, Param, Resources, Closed };
    using MessageHandler = std::function<void(const CWireMessage&)>;
    using LostHandler = std::function<void()>;

    CWireLink(const std::string& address, int port);
    ~CWireLink();
    CWireLink(const CWireLink&) = delete;
    CWireLink& operator=(const CWireLink&) = delete;

    const std::string& Address() const { return m_address; }
    int Port() const { return m_port; }

    // Address is a dotted IPv4 address. tries attempts of waitMs each; a Close from
    // another thread ends them (Closed).
    Result Connect(int waitMs, int tries);
    // Starts the reader. onMessage gets every message that answers no request;
    // onLost runs once when the link goes down after MarkLoggedIn, unless Close ended it.
    void Start(MessageHandler onMessage, LostHandler onLost);
    // Ok with the device's status and payload when it answered within waitMs.
    // From the reader thread the request is only sent (Ok, status 0).
    Result Request(uint16_t type, const QByteArray& payload, int waitMs, int32_t* status, QByteArray* answer);
    // Ends the link; waits for the reader unless called on it. No handler starts afterwards.
    void Close();
    bool Online() const;
    // Loss of the link is reported from now on; false when it was lost already.
    bool MarkLoggedIn();
    // Returns once no handler call runs (except one the caller is in).
    void WaitForHandlers();
    // Why requests fail now that the link is down.
    Result LostReason() const;
    // How long a link may be quiet before it is asked, and how long the answer may take
    // before the link counts as lost; for every link from now on.
    static void SetLinkCheck(int idleMs, int boundMs);

private:
    struct SPending {
        bool done = false;
        int32_t status = 0;
        QByteArray payload;
    };

    bool SendAll(const QByteArray& bytes);
    void ReaderLoop();
    void Dispatch(CWireMessage& message);
    bool OnReaderThread() const;

    const std::string m_address;
    const int m_port;
    int m_fd = -1;
    CWireConnect m_connect;
    CReaderThread m_reader;
    MessageHandler m_onMessage;
    LostHandler m_onLost;

    std::mutex m_sendLock;
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::map<uint32_t, SPending> m_pending;
    uint32_t m_nextSequence = 1;
    bool m_online = false;
    bool m_closing = false;
    bool m_loggedIn = false;
    Result m_lostReason = Result::Offline;

    // Held while a handler runs, so that a stop can wait it out.
    std::recursive_mutex m_dispatchLock;
};
