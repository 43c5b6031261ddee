/*
 * Keeps the one hub object alive between its first use and the end of the event thread, with
 * separate locks for creation, router, requests, events and windows. A request gets an id, waits
 * in a map and leaves it when its answer takes it; events have a counter of their own and leave
 * oldest first. Shutdown has a fixed order: the router is closed to new creation and its threads
 * end, then the hub goes with its window records.
 */
#include "ccallbackcenter.h"

#include "ceventsink.h"
#include "clogicmdl.h"
#include "cmonitorhandle.h"

namespace {
QMutex g_hubLock;
std::atomic<CCallbackCenter*> g_hub{nullptr};
}  // namespace

// Once the hub exists, the first load answers without the lock. The second check, under the lock,
// keeps two threads that both saw null from making two hubs. After DestroyInstance a call here
// makes a new hub; Exists asks without creating one.
CCallbackCenter* CCallbackCenter::GetInstance()
{
    CCallbackCenter* hub = g_hub.load();
    if (hub)
        return hub;
    QMutexLocker lock(&g_hubLock);
    if (!g_hub.load())
        g_hub.store(new CCallbackCenter);
    return g_hub.load();
}

void CCallbackCenter::DestroyInstance()
{
    CCallbackCenter* hub = g_hub.load();
    if (!hub)
        return;
    // The router's threads and its modules' threads push events and fire callbacks
    // through the hub until they end: stop them while the hub is still reachable and
    // no lock of ours is held, or a late event would wait for us while we wait for it.
    delete hub->CloseRouter();
    {
        // Clearing the pointer turns the destructor's own delete of the router into a no-op.
        // m_closing stays set, so GetLogicMdl returns null from here on.
        QMutexLocker lock(&hub->m_routerLock);
        hub->m_router = nullptr;
    }
    QMutexLocker lock(&g_hubLock);
    delete g_hub.exchange(nullptr);
}

void CCallbackCenter::StopRouter()
{
    if (CCallbackCenter* hub = g_hub.load()) {
        if (CLogicMdl* router = hub->CloseRouter())
            router->StopAll();
    }
}

// The flag is set under the lock GetLogicMdl creates under, so no router can appear after this
// returns. The result is null if none was ever made.
CLogicMdl* CCallbackCenter::CloseRouter()
{
    QMutexLocker lock(&m_routerLock);
    m_closing = true;
    return m_router;
}

bool CCallbackCenter::Exists()
{
    return g_hub.load() != nullptr;
}

CCallbackCenter::CCallbackCenter()
{
    for (int32_t i = 0; i < kLiveWindows; ++i)
        m_liveWnds[i] = new PlayWndInfo(i);
    // With the cursor at the end, a NextLiveWnd before any FirstLiveWnd returns null.
    m_liveCursor = m_liveWnds.end();
}

CCallbackCenter::~CCallbackCenter()
{
    // The router first: its modules may still push events while they stop.
    delete m_router;
    m_router = nullptr;
    for (auto& [n, w] : m_liveWnds)
        delete w;
    for (auto& [n, w] : m_playbackWnds)
        delete w;
    // The callback lives as long as the hub that was given it.
    CEventSink::SetCallback(nullptr, nullptr);
}

// Callers must expect null: a hub closed before its router was made never gets one. After
// StopRouter alone, the stopped router is still returned.
CLogicMdl* CCallbackCenter::GetLogicMdl()
{
    QMutexLocker lock(&m_routerLock);
    if (!m_router && !m_closing)
        m_router = new CLogicMdl(CMonitorHandle::RecordActions());
    return m_router;
}

void CCallbackCenter::SetUserCallback(Kalvo_ClientCallback callback, void* user)
{
    CEventSink::SetCallback(callback, user);
}

int CCallbackCenter::FireCallback(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3,
                                  intptr_t v4, intptr_t v5, intptr_t v6)
{
    return CEventSink::Fire(type, code, v1, v2, v3, v4, v5, v6);
}

// The id goes into w[2] before the copy is stored, so the caller's message and the registered one
// carry the same id. The first id is 1.
void CCallbackCenter::RegisterRequest(ClientMessage& message)
{
    QMutexLocker lock(&m_registryLock);
    const int32_t id = ++m_requestCounter;
    message.w[2] = id;
    m_requests[id] = message;
}

// Taking removes the entry, so a second answer with the same id gets -1 and leaves `out`
// untouched.
int CCallbackCenter::TakeRequest(int32_t id, ClientMessage& out)
{
    QMutexLocker lock(&m_registryLock);
    auto it = m_requests.find(id);
    if (it == m_requests.end())
        return -1;
    out = it->second;
    m_requests.erase(it);
    return 0;
}

size_t CCallbackCenter::RequestCount() const
{
    QMutexLocker lock(&m_registryLock);
    return m_requests.size();
}

// Sharing the counter keeps task ids and request ids apart: if a task takes 5, the next request
// gets 6.
int32_t CCallbackCenter::NextRequestId()
{
    return ++m_requestCounter;
}

int32_t CCallbackCenter::PushEvent(const ClientMessage& message)
{
    // The arrival id is taken under the lock, so the queue's order is the order of arrival.
    std::unique_lock lock(m_eventLock);
    const int32_t id = ++m_arrivalCounter;
    m_events[id] = message;
    m_eventQueued.notify_one();
    return id;
}

int CCallbackCenter::TakeFirstEvent(ClientMessage& out)
{
    std::unique_lock lock(m_eventLock);
    if (m_events.empty())
        return -1;
    // The map is sorted by arrival id, so its first entry is the oldest event.
    auto it = m_events.begin();
    out = it->second;
    m_events.erase(it);
    return 0;
}

// The return does not tell why the wait ended: after a timeout or a stop the queue may still be
// empty, and TakeFirstEvent then gives -1.
void CCallbackCenter::WaitForEvent(unsigned long timeoutMs, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_eventLock);
    m_eventQueued.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !m_events.empty() || stop.load(); });
}

void CCallbackCenter::WakeEventWaiter()
{
    // Without the lock the notification could fall between the waiter's check of `stop` and its
    // sleep, and the stop would go unseen until the timeout.
    std::unique_lock lock(m_eventLock);
    m_eventQueued.notify_all();
}

void CCallbackCenter::CreateLiveWnd(intptr_t windowHandle, int32_t number)
{
    QMutexLocker lock(&m_wndLock);
    // A new number yields a null slot to fill. A known one keeps its record and only changes the
    // handle, so pointers handed out earlier stay valid.
    PlayWndInfo*& record = m_liveWnds[number];
    if (!record)
        record = new PlayWndInfo(number);
    record->SetWindowHandle(windowHandle);
}

void CCallbackCenter::CreatePlaybackWnd(intptr_t windowHandle, int32_t number)
{
    QMutexLocker lock(&m_wndLock);
    PlayWndInfo*& record = m_playbackWnds[number];
    if (!record)
        record = new PlayWndInfo(number);
    record->SetWindowHandle(windowHandle);
}

PlayWndInfo* CCallbackCenter::GetLiveWnd(int32_t number) const
{
    QMutexLocker lock(&m_wndLock);
    auto it = m_liveWnds.find(number);
    return it == m_liveWnds.end() ? nullptr : it->second;
}

PlayWndInfo* CCallbackCenter::FindPlaybackWnd(int32_t number) const
{
    if (number < 0)
        return nullptr;
    QMutexLocker lock(&m_wndLock);
    auto it = m_playbackWnds.find(number);
    return it == m_playbackWnds.end() ? nullptr : it->second;
}

// If several windows show the channel, the lowest-numbered one is returned.
PlayWndInfo* CCallbackCenter::FindLiveWndByChannel(int32_t deviceId, int32_t channel) const
{
    QMutexLocker lock(&m_wndLock);
    for (const auto& [n, w] : m_liveWnds) {
        if (w->GetState() == PlayWndInfo::kLive && w->GetDeviceId() == deviceId && w->GetChannel() == channel)
            return w;
    }
    return nullptr;
}

std::vector<PlayWndInfo*> CCallbackCenter::LiveWnds() const
{
    QMutexLocker lock(&m_wndLock);
    std::vector<PlayWndInfo*> windows;
    windows.reserve(m_liveWnds.size());
    for (const auto& entry : m_liveWnds)
        windows.push_back(entry.second);
    return windows;
}

PlayWndInfo* CCallbackCenter::FirstLiveWnd()
{
    QMutexLocker lock(&m_wndLock);
    m_liveCursor = m_liveWnds.begin();
    return m_liveCursor == m_liveWnds.end() ? nullptr : m_liveCursor->second;
}

PlayWndInfo* CCallbackCenter::NextLiveWnd()
{
    QMutexLocker lock(&m_wndLock);
    if (m_liveCursor == m_liveWnds.end())
        return nullptr;
    // The check above keeps the cursor from moving past the end; further calls return null until
    // FirstLiveWnd restarts the walk.
    ++m_liveCursor;
    return m_liveCursor == m_liveWnds.end() ? nullptr : m_liveCursor->second;
}
