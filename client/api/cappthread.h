#pragma once


#include <atomic>

#include "clientmessage.h"
#include "seenthread.h"

// The library's upward half: takes the worker modules' answers and notifications off
// the hub's event queue one at a time, on its own thread, and dispatches them to the
// request handles or straight to the user callback.
class CAppThread : public CSeenThread
{
public:
    CAppThread();
    ~CAppThread() override;

    // Sets the stop flag; the thread ends after the message it is dispatching.
    void Stop();

    // Upper callback of the router, on a worker module's thread.
    static int OnModuleMessage(const ClientMessage& message, void* user);
    static int Dispatch(const ClientMessage& message);
    static int32_t MapCloudResult(int32_t code);

protected:
    void Run() override;

private:
    std::atomic<bool> m_stop{false};
};
