#include "ceventsink.h"

#include <mutex>

namespace {
std::mutex g_lock;
Kalvo_ClientCallback g_callback = nullptr;
void* g_user = nullptr;
}  // namespace

void CEventSink::SetCallback(Kalvo_ClientCallback callback, void* user)
{
    std::lock_guard lock(g_lock);
    g_callback = callback;
    g_user = user;
}

int CEventSink::Fire(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                     intptr_t v6)
{
    Kalvo_ClientCallback callback;
    void* user;
    {
        std::lock_guard lock(g_lock);
        callback = g_callback;
        user = g_user;
    }
    return callback ? callback(type, code, v1, v2, v3, v4, v5, v6, user) : 0;
}

void CEventBatch::Add(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                      intptr_t v6)
{
    m_events.push_back(Event{type, code, {v1, v2, v3, v4, v5, v6}});
}

void CEventBatch::Fire()
{
    std::vector<Event> events;
    events.swap(m_events);
    for (const Event& e : events)
        CEventSink::Fire(e.type, e.code, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
}
