#pragma once

// What every maker library keeps of a login: its link, the routes of its streams and
// the handle the library gave it; and the connect-and-start that each login begins
// with.

#include "cwiresession.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct CMakerLogin {
    explicit CMakerLogin(std::shared_ptr<CWireLink> link) : wire(std::move(link)) {}
    // Joins the reader (unless the last reference goes on it).
    ~CMakerLogin() { wire.Link().Close(); }
    CMakerLogin(const CMakerLogin&) = delete;
    CMakerLogin& operator=(const CMakerLogin&) = delete;

    int32_t handle = 0;
    CWireSession wire;

    // A login under way that its library's Stop ended.
    bool CutShort() { return wire.Link().LostReason() == CWireLink::Result::Closed; }

    // Connects the link and starts the reader, which hands the device's own messages to
    // their routes; onLost(address, port, handle) runs when the link goes down once the
    // login counts as logged in. Null with *result set on failure.
    using LostHandler = std::function<void(const std::string& address, int port, int32_t handle)>;
    static std::shared_ptr<CMakerLogin> Connect(const std::shared_ptr<CWireLink>& link, int waitMs, int tries,
                                                LostHandler onLost, CWireLink::Result* result);

    // A dotted IPv4 address, a port and user name and password of at most 63 bytes.
    static bool Usable(const char* address, int port, const char* userName, const char* password);

    // Hands a lost link to a library's disconnect function of the form
    // (login, address text, port, user), when one is set.
    template <typename F>
    static void ReportLost(F callback, void* user, const std::string& address, int port, int32_t handle)
    {
        if (callback == nullptr)
            return;
        std::string text = address;
        callback(handle, text.data(), port, user);
    }
};

// Positive handles, one after another, starting again at 1 after the largest.
class CHandleCounter
{
public:
    explicit CHandleCounter(int32_t first = 1) : m_first(first), m_next(first) {}
    int32_t Next()
    {
        int32_t h = m_next.fetch_add(1);
        if (h < m_first) {
            m_next = m_first + 1;
            h = m_first;
        }
        return h;
    }

private:
    const int32_t m_first;
    std::atomic<int32_t> m_next;
};

// A maker library's own state: whether it is initialised, its disconnect function,
// its connect time and its logins. DisconnectFn has the form (login, address text,
// port, user).
template <typename DisconnectFn>
class CMakerLibrary
{
public:
    explicit CMakerLibrary(int waitMs) : m_waitMs(waitMs) {}

    bool Initialised() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_initialised;
    }
    void Start()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_initialised = true;
    }
    void SetDisconnect(DisconnectFn callback, void* user)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_onDisconnect = callback;
        m_disconnectUser = user;
    }
    // Ends every login, and every one under way, which then fails; no callback of any
    // runs after this returns.
    void Stop()
    {
        std::vector<std::weak_ptr<CWireLink>> underWay;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_initialised = false;
            m_onDisconnect = nullptr;
            m_disconnectUser = nullptr;
            underWay.swap(m_underWay);
        }
        for (auto& entry : logins.TakeAll())
            entry.second->wire.Link().Close();
        for (const std::weak_ptr<CWireLink>& weak : underWay)
            if (std::shared_ptr<CWireLink> link = weak.lock())
                link->Close();
    }
    // A login's connect (see CMakerLogin::Connect) with this library's disconnect
    // function. Until AddLogin takes the login, Stop closes its link as well, which ends
    // its connect or its wait for the device's answer: a device's address that answers
    // no handshake holds no cleanup. Closed once the library is stopped.
    std::shared_ptr<CMakerLogin> Connect(const std::string& address, int port, int waitMs, int tries,
                                         CWireLink::Result* result)
    {
        auto link = std::make_shared<CWireLink>(address, port);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_initialised) {
                *result = CWireLink::Result::Closed;
                return nullptr;
            }
            // Those given up are gone with their logins.
            std::erase_if(m_underWay, [](const std::weak_ptr<CWireLink>& weak) { return weak.expired(); });
            m_underWay.push_back(link);
        }
        return CMakerLogin::Connect(link, waitMs, tries, Lost(), result);
    }
    // Adds a login under its handle; false when the library was stopped meanwhile (the
    // caller gives the login up).
    bool AddLogin(const std::shared_ptr<CMakerLogin>& login)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_initialised)
            return false;
        logins.Add(login->handle, login);
        std::erase_if(m_underWay, [&](const std::weak_ptr<CWireLink>& weak) {
            const std::shared_ptr<CWireLink> link = weak.lock();
            return !link || link == login->wire.LinkPtr();
        });
        return true;
    }
    // Takes a listed login for its logout. Until the logout is done, Stop ends its wait
    // for the device's answer as it does for a login under way; once the library is
    // stopped, Stop's own end of the listed logins takes it.
    void TakeLogin(int32_t handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_initialised)
            return;
        if (const std::shared_ptr<CMakerLogin> login = logins.Take(handle)) {
            std::erase_if(m_underWay, [](const std::weak_ptr<CWireLink>& weak) { return weak.expired(); });
            m_underWay.push_back(login->wire.LinkPtr());
        }
    }
    void SetConnectTime(int waitMs, int tries)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waitMs = std::max(1, waitMs);
        m_tries = std::max(1, tries);
    }
    std::pair<int, int> ConnectTime() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return {m_waitMs, m_tries};
    }
    // The disconnect function as it is set when the link goes.
    CMakerLogin::LostHandler Lost()
    {
        return [this](const std::string& address, int port, int32_t handle) {
            std::unique_lock<std::mutex> guard(m_lock);
            const DisconnectFn callback = m_onDisconnect;
            void* user = m_disconnectUser;
            guard.unlock();
            CMakerLogin::ReportLost(callback, user, address, port, handle);
        };
    }

    CHandleTable<CMakerLogin> logins;
    CHandleCounter handles;

private:
    mutable std::mutex m_lock;
    bool m_initialised = false;
    DisconnectFn m_onDisconnect = nullptr;
    void* m_disconnectUser = nullptr;
    int m_waitMs;
    int m_tries = 1;
    std::vector<std::weak_ptr<CWireLink>> m_underWay;  // links of logins under way and of logouts
};
