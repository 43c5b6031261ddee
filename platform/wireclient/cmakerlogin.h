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

struct CMakerLogin {
    explicit CMakerLogin(std::shared_ptr<CWireLink> link) : wire(std::move(link)) {}
    // Joins the reader (unless the last reference goes on it).
    ~CMakerLogin() { wire.Link().Close(); }
    CMakerLogin(const CMakerLogin&) = delete;
    CMakerLogin& operator=(const CMakerLogin&) = delete;

    int32_t handle = 0;
    CWireSession wire;

    // Connects to address:port and starts the reader, which hands the device's own
    // messages to their routes; onLost(address, port, handle) runs when the link goes
    // down once the login counts as logged in. Null with *result set on failure.
    using LostHandler = std::function<void(const std::string& address, int port, int32_t handle)>;
    static std::shared_ptr<CMakerLogin> Connect(const std::string& address, int port, int waitMs, int tries,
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
    // Ends every login; no callback of any runs after this returns.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_initialised = false;
            m_onDisconnect = nullptr;
            m_disconnectUser = nullptr;
        }
        for (auto& entry : logins.TakeAll())
            entry.second->wire.Link().Close();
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
    // For CMakerLogin::Connect: the disconnect function as it is set when the link goes.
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
};
