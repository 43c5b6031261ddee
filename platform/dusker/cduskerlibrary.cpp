/*
 * Keeps the process-wide tables that turn login, stream and talk handles into sessions, along with
 * the registered callbacks and connect settings. One mutex guards all of it, and lookups hand out
 * shared pointers, so a session found here stays alive after the lock is released. A login is
 * listed as connecting first, then entered as a session, and both steps are refused unless the
 * library is initialised. Cleanup empties the tables under the lock and closes the sessions after
 * it.
 */
#include "cduskerlibrary.h"

#include "cduskersession.h"

namespace {
// One value per thread, so a failing call in one thread does not overwrite the code another thread
// is about to read.
thread_local int32_t t_lastError = DUSKER_NOERROR;
}

CDuskerLibrary& CDuskerLibrary::Instance()
{
    static CDuskerLibrary library;
    return library;
}

bool CDuskerLibrary::Init(Dusker_DisConnectCallBack callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_initialised = true;
    // Only the disconnect pair is set here. Message and sub-disconnect callbacks registered before
    // Init stay, while Cleanup clears all three pairs.
    m_callbacks.disconnect = callback;
    m_callbacks.disconnectUser = user;
    return true;
}

bool CDuskerLibrary::Cleanup()
{
    // These locals take over the table contents, so the sessions stay referenced while they are
    // closed without m_lock.
    std::map<Dusker_Handle, std::shared_ptr<CDuskerSession>> sessions;
    std::vector<std::shared_ptr<CDuskerSession>> connecting;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_initialised)
            return false;
        // Cleared under the same lock as the swaps: a login that finishes afterwards is refused by
        // AddConnecting or AddSession and cannot slip into a table already emptied.
        m_initialised = false;
        sessions.swap(m_sessions);
        connecting.swap(m_connecting);
        m_streams.clear();
        m_talks.clear();
        m_callbacks = SCallbacks();
    }
    // Outside the lock: a closing reader may still look up callbacks.
    for (auto& entry : sessions)
        entry.second->Close();
    for (auto& session : connecting)
        session->Close();
    return true;
}

bool CDuskerLibrary::Initialised() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_initialised;
}

void CDuskerLibrary::SetConnectTime(int waitMs, int tries)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_waitMs = waitMs;
    m_tries = tries;
}

void CDuskerLibrary::ConnectTime(int& waitMs, int& tries) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    waitMs = m_waitMs;
    tries = m_tries;
}

void CDuskerLibrary::SetMessageCallback(Dusker_MessCallBack callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.message = callback;
    m_callbacks.messageUser = user;
}

void CDuskerLibrary::SetSubDisconnectCallback(Dusker_SubDisConnectCallBack callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.subDisconnect = callback;
    m_callbacks.subDisconnectUser = user;
}

CDuskerLibrary::SCallbacks CDuskerLibrary::Callbacks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callbacks;
}

Dusker_Handle CDuskerLibrary::NextHandle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // INT32_MAX is never handed out, so the increment cannot overflow: after 2147483646 the next
    // handle is 1 again. Zero and negative values are never handed out either.
    if (m_nextHandle <= 0 || m_nextHandle == INT32_MAX)
        m_nextHandle = 1;
    return m_nextHandle++;
}

bool CDuskerLibrary::AddConnecting(const std::shared_ptr<CDuskerSession>& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return false;
    m_connecting.push_back(session);
    return true;
}

void CDuskerLibrary::RemoveConnecting(const std::shared_ptr<CDuskerSession>& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_connecting, session);
}

bool CDuskerLibrary::AddSession(const std::shared_ptr<CDuskerSession>& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return false;
    m_sessions[session->Id()] = session;
    return true;
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::Session(Dusker_Handle login) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_sessions, login);
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::TakeSession(Dusker_Handle login)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::shared_ptr<CDuskerSession> session = Take(m_sessions, login);
    if (!session)
        return nullptr;
    // Streams and talks have handles of their own, so their entries are found by comparing the
    // session they point to. An entry left behind would keep the session alive and still resolve.
    // The session is not closed here; the caller gets the reference.
    for (auto* table : {&m_streams, &m_talks}) {
        for (auto s = table->begin(); s != table->end();) {
            if (s->second == session)
                s = table->erase(s);
            else
                ++s;
        }
    }
    return session;
}

void CDuskerLibrary::AddStream(Dusker_Handle stream, const std::shared_ptr<CDuskerSession>& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams[stream] = session;
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::StreamSession(Dusker_Handle stream) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_streams, stream);
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::TakeStream(Dusker_Handle stream)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Take(m_streams, stream);
}

void CDuskerLibrary::AddTalk(Dusker_Handle talk, const std::shared_ptr<CDuskerSession>& session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_talks[talk] = session;
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::TalkSession(Dusker_Handle talk) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Find(m_talks, talk);
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::TakeTalk(Dusker_Handle talk)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return Take(m_talks, talk);
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::Find(const HandleTable& table, Dusker_Handle handle)
{
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

std::shared_ptr<CDuskerSession> CDuskerLibrary::Take(HandleTable& table, Dusker_Handle handle)
{
    auto it = table.find(handle);
    if (it == table.end())
        return nullptr;
    // Copied before the erase, which destroys the table's own reference and could otherwise end
    // the session's life here.
    std::shared_ptr<CDuskerSession> session = it->second;
    table.erase(it);
    return session;
}

void CDuskerLibrary::SetLastError(int32_t code)
{
    t_lastError = code;
}

int32_t CDuskerLibrary::LastError()
{
    return t_lastError;
}
