#pragma once

#include "callevent.h"
#include "csimhost.h"

#include <condition_variable>
#include <mutex>

// Runs f on the host's thread and waits for it; never from that thread. Not Qt's
// blocking queued call: its semaphore sits inside Qt, where the race detector cannot
// see what f wrote being handed back.
template <typename F>
void RunOnThread(CSimHost* host, F&& f)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    PostCall(host, [&] {
        f();
        std::lock_guard lock(m);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}
