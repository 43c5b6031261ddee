#pragma once

#include "dusker.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CDuskerSession;

// The library's process-wide state: initialisation, callbacks, connect time and the
// handle tables. Sessions hold their own link state.
class CDuskerLibrary
{
public:
    struct SCallbacks {
        Dusker_DisConnectCallBack disconnect = nullptr;
        void* disconnectUser = nullptr;
        Dusker_SubDisConnectCallBack subDisconnect = nullptr;
        void* subDisconnectUser = nullptr;
        Dusker_MessCallBack message = nullptr;
        void* messageUser = nullptr;
    };

    static CDuskerLibrary& Instance();

    bool Init(Dusker_DisConnectCallBack callback, void* user);
    bool Cleanup();
    bool Initialised() const;

    void SetConnectTime(int waitMs, int tries);
    void ConnectTime(int& waitMs, int& tries) const;
    void SetMessageCallback(Dusker_MessCallBack callback, void* user);
    void SetSubDisconnectCallback(Dusker_SubDisConnectCallBack callback, void* user);
    SCallbacks Callbacks() const;

    Dusker_Handle NextHandle();
    // A login under way until it is added or given up; Cleanup closes it too, so that
    // its wait for the device's answer ends. False once the library is cleaned up.
    bool AddConnecting(const std::shared_ptr<CDuskerSession>& session);
    void RemoveConnecting(const std::shared_ptr<CDuskerSession>& session);
    // False once the library is cleaned up: the caller closes the session.
    bool AddSession(const std::shared_ptr<CDuskerSession>& session);
    std::shared_ptr<CDuskerSession> Session(Dusker_Handle login) const;
    // Removes the login and its streams from the tables.
    std::shared_ptr<CDuskerSession> TakeSession(Dusker_Handle login);
    void AddStream(Dusker_Handle stream, const std::shared_ptr<CDuskerSession>& session);
    std::shared_ptr<CDuskerSession> StreamSession(Dusker_Handle stream) const;
    std::shared_ptr<CDuskerSession> TakeStream(Dusker_Handle stream);
    void AddTalk(Dusker_Handle talk, const std::shared_ptr<CDuskerSession>& session);
    std::shared_ptr<CDuskerSession> TalkSession(Dusker_Handle talk) const;
    std::shared_ptr<CDuskerSession> TakeTalk(Dusker_Handle talk);

    static void SetLastError(int32_t code);
    static int32_t LastError();

private:
    using HandleTable = std::map<Dusker_Handle, std::shared_ptr<CDuskerSession>>;

    CDuskerLibrary() = default;
    // Callers hold m_lock.
    static std::shared_ptr<CDuskerSession> Find(const HandleTable& table, Dusker_Handle handle);
    static std::shared_ptr<CDuskerSession> Take(HandleTable& table, Dusker_Handle handle);

    mutable std::mutex m_lock;
    bool m_initialised = false;
    int m_waitMs = 5000;
    int m_tries = 1;
    SCallbacks m_callbacks;
    Dusker_Handle m_nextHandle = 1;
    HandleTable m_sessions;
    HandleTable m_streams;
    HandleTable m_talks;
    std::vector<std::shared_ptr<CDuskerSession>> m_connecting;
};
