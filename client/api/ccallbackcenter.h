#pragma once

#include <QMutex>
#include <condition_variable>
#include <mutex>

#include <atomic>
#include <map>
#include <vector>

#include "clientmessage.h"
#include "kalvo_client.h"
#include "messagenames.h"
#include "playwndinfo.h"

class CLogicMdl;

// Meeting point of the exports, the worker modules and the user callback: holds the
// callback, the window records, the requests waiting for answers and the upward event
// queue, and owns the module router.
class CCallbackCenter
{
public:
    static constexpr int kLiveWindows = 256;

    static CCallbackCenter* GetInstance();
    // Stops the router's threads and its modules' threads and lets no router be made
    // again; they are freed by DestroyInstance. Event thread's end only.
    static void StopRouter();
    // Destroys the hub (and with it the router and its modules). Event thread only.
    static void DestroyInstance();
    static bool Exists();

    CLogicMdl* GetLogicMdl();

    // The user callback is kept by CEventSink; these pass to it.
    void SetUserCallback(Kalvo_ClientCallback callback, void* user);
    int FireCallback(int32_t type, int32_t code, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0,
                     intptr_t v4 = 0, intptr_t v5 = 0, intptr_t v6 = 0);
    int FireCallback(CallbackPair pair, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0, intptr_t v4 = 0,
                     intptr_t v5 = 0, intptr_t v6 = 0)
    {
        return FireCallback(pair.type, pair.code, v1, v2, v3, v4, v5, v6);
    }

    // Request registry.
    void RegisterRequest(ClientMessage& message);
    int TakeRequest(int32_t id, ClientMessage& out);
    size_t RequestCount() const;
    // Download task ids come from the request counter too.
    int32_t NextRequestId();

    // Event queue.
    int32_t PushEvent(const ClientMessage& message);
    int TakeFirstEvent(ClientMessage& out);
    // Waits at most timeoutMs for an event to be queued or `stop` to be set (returns at
    // once if either is); a stop is seen when WakeEventWaiter follows the setting.
    void WaitForEvent(unsigned long timeoutMs, const std::atomic<bool>& stop);
    void WakeEventWaiter();

    // Window records; records live as long as the hub.
    void CreateLiveWnd(intptr_t windowHandle, int32_t number);
    void CreatePlaybackWnd(intptr_t windowHandle, int32_t number);
    PlayWndInfo* GetLiveWnd(int32_t number) const;
    PlayWndInfo* FindPlaybackWnd(int32_t number) const;
    PlayWndInfo* FindLiveWndByChannel(int32_t deviceId, int32_t channel) const;
    // The exports' shared cursor over the live windows.
    PlayWndInfo* FirstLiveWnd();
    PlayWndInfo* NextLiveWnd();
    // The live windows in number order, for walks of the library's own.
    std::vector<PlayWndInfo*> LiveWnds() const;

    void SetTouring(int32_t flag) { m_touring.store(flag); }
    int32_t GetTouring() const { return m_touring.load(); }

private:
    CCallbackCenter();
    ~CCallbackCenter();
    // The router, once no new one may be made.
    CLogicMdl* CloseRouter();

    std::mutex m_eventLock;  // std primitives: Qt 6.4 wait conditions confuse the race detector
    std::condition_variable m_eventQueued;
    std::map<int32_t, ClientMessage> m_events;
    int32_t m_arrivalCounter = 0;

    mutable QMutex m_registryLock;
    std::map<int32_t, ClientMessage> m_requests;
    std::atomic<int32_t> m_requestCounter{0};

    QMutex m_routerLock;
    CLogicMdl* m_router = nullptr;
    bool m_closing = false;  // no new router once the library stops

    mutable QMutex m_wndLock;
    std::map<int32_t, PlayWndInfo*> m_liveWnds;
    std::map<int32_t, PlayWndInfo*>::iterator m_liveCursor;
    std::map<int32_t, PlayWndInfo*> m_playbackWnds;
    std::atomic<int32_t> m_touring{0};

};
