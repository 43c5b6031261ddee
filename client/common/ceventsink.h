#pragma once

#include <cstdint>
#include <vector>

#include "kalvo_client.h"
#include "messagenames.h"

// The one way library code reaches the user callback. kalvo_client.h promises that
// the callback never runs under a library lock: code that holds a lock collects its
// events in a CEventBatch and fires them once the lock is released.
class CEventSink
{
public:
    static void SetCallback(Kalvo_ClientCallback callback, void* user);
    // Calls the user callback at once on this thread; 0 when none is set.
    static int Fire(int32_t type, int32_t code, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0,
                    intptr_t v4 = 0, intptr_t v5 = 0, intptr_t v6 = 0);
    static int Fire(CallbackPair pair, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0, intptr_t v4 = 0,
                    intptr_t v5 = 0, intptr_t v6 = 0)
    {
        return Fire(pair.type, pair.code, v1, v2, v3, v4, v5, v6);
    }
};

// Holds back every event fired on this thread while it lives; the outermost one fires
// them, in order, when it ends. Declare it before the lockers of a scope whose code
// reaches the callback deep down (the live-view sessions do), so that the events go
// out after those lockers have unlocked. A pointer value must stay valid until then.
class CEventDeferral
{
public:
    CEventDeferral();
    CEventDeferral(const CEventDeferral&) = delete;
    CEventDeferral& operator=(const CEventDeferral&) = delete;
    ~CEventDeferral();
};

// Events held back until the locks around them are released. Declare the batch
// before the lockers, so that its destructor fires after theirs have unlocked. A
// pointer value must stay valid until the batch fires.
class CEventBatch
{
public:
    CEventBatch() = default;
    CEventBatch(const CEventBatch&) = delete;
    CEventBatch& operator=(const CEventBatch&) = delete;
    ~CEventBatch() { Fire(); }

    void Add(int32_t type, int32_t code, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0, intptr_t v4 = 0,
             intptr_t v5 = 0, intptr_t v6 = 0);
    void Add(CallbackPair pair, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0, intptr_t v4 = 0,
             intptr_t v5 = 0, intptr_t v6 = 0)
    {
        Add(pair.type, pair.code, v1, v2, v3, v4, v5, v6);
    }
    // Fires what is collected, in order, and empties the batch.
    void Fire();
    bool Empty() const { return m_events.empty(); }

private:
    struct Event
    {
        int32_t type;
        int32_t code;
        intptr_t v[6];
    };
    std::vector<Event> m_events;
};
