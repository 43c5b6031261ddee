/*
 * Holds one process-wide flag; its release store and acquire load order earlier writes before it.
 */
#include "librarystate.h"

#include <atomic>

namespace {
std::atomic<bool> g_running{false};
}

namespace librarystate {

bool Running()
{
    return g_running.load(std::memory_order_acquire);
}

void SetRunning(bool running)
{
    g_running.store(running, std::memory_order_release);
}

}  // namespace librarystate
