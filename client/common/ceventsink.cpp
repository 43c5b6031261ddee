/*
 * Delivers events to the one registered callback, either at once or later. Fire checks the calling
 * thread's deferral count first: above zero, the event joins that thread's list and Fire returns
 * 0. The outermost deferral replays the list when it ends. A batch also goes through Fire, so one
 * fired inside a deferral is still held back.
 */
#include "ceventsink.h"

#include <mutex>

namespace {
std::mutex g_lock;
Kalvo_ClientCallback g_callback = nullptr;
void* g_user = nullptr;

struct Held
{
    int32_t type;
    int32_t code;
    intptr_t v[6];
};
thread_local int t_deferrals = 0;
thread_local std::vector<Held>* t_held = nullptr;
}  // namespace

CEventDeferral::CEventDeferral()
{
    if (t_deferrals++ == 0 && !t_held)
        t_held = new std::vector<Held>;
}

CEventDeferral::~CEventDeferral()
{
    if (--t_deferrals != 0)
        return;
    std::vector<Held>* held = t_held;
    t_held = nullptr;
    // A callback may itself defer: it gets a list of its own.
    for (const Held& e : *held)
        CEventSink::Fire(e.type, e.code, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
    delete held;
}

void CEventSink::SetCallback(Kalvo_ClientCallback callback, void* user)
{
    std::lock_guard lock(g_lock);
    g_callback = callback;
    g_user = user;
}

int CEventSink::Fire(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                     intptr_t v6)
{
    if (t_deferrals > 0 && t_held) {
        t_held->push_back(Held{type, code, {v1, v2, v3, v4, v5, v6}});
        return 0;
    }
    Kalvo_ClientCallback callback;
    void* user;
    {
        // Both are copied together under the lock and used after it is released, so a callback may
        // call SetCallback without deadlock.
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
    // Emptied before any callback runs, so an event added meanwhile waits for the next Fire and
    // cannot disturb the loop.
    events.swap(m_events);
    for (const Event& e : events)
        CEventSink::Fire(e.type, e.code, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
}
