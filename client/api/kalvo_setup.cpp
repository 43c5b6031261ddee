// Library set-up and tear-down, capabilities and callback registration.
#include "kalvo_client.h"
#include "librarystate.h"

#include <QMutex>

#include <climits>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "calarmhandle.h"
#include "cappthread.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cnetmanager.h"

namespace {
// Whether the library is initialised is decided by this reference alone. Init and
// UnInit are called from one thread, but the lock keeps a stray second caller sound.
QMutex g_initLock;
CAppThread* g_appThread = nullptr;

constexpr int32_t kVendorCap = 143;
constexpr int32_t kPlatformCap = 3;

// Pictures of a megabyte and more (a main stream's decoded and converted frames) come and
// go all day. By default the allocator raises its mapping threshold to the largest block
// freed, after which they are carved from the heaps of the decoding threads, whose freed
// middles it keeps: a day of panes opened and closed grew the resident size by a sixth
// with nothing more held. Mapped apart, each goes back to the system when freed. Smaller
// blocks stay in the heaps: those of a pane's start, mapped afresh at each open, slowed the
// first pictures of many panes opened at once.
void KeepLargeBlocksApart()
{
#ifdef __GLIBC__
    static const bool once = [] { return mallopt(M_MMAP_THRESHOLD, 1024 * 1024) == 1; }();
    (void)once;
#endif
}
}  // namespace

extern "C" {

KALVO_API int32_t Kalvo_Client_Init(int32_t, Kalvo_ClientCallback callback, void* user, int32_t accountType)
{
    QMutexLocker lock(&g_initLock);
    KeepLargeBlocksApart();
    CCallbackCenter::GetInstance()->SetUserCallback(callback, user);
    if (!g_appThread)
        g_appThread = new CAppThread;
    CClientContext::GetInstance()->SetAccountType(accountType);
    CNetManager::GetInstance()->SetCallback(callback, user);
    librarystate::SetRunning(true);
    return 0;
}

KALVO_API int32_t Kalvo_Client_UnInit(void)
{
    QMutexLocker lock(&g_initLock);
    if (!g_appThread)
        return 0;
    // From here on exports refuse, so nothing builds the hub or the context up again.
    librarystate::SetRunning(false);
    // A running store load reports through the hub and starts the login threads on
    // the router: it ends before either goes.
    if (CClientContext::Exists())
        CClientContext::GetInstance()->WaitForLoader(ULONG_MAX);
    g_appThread->Stop();
    g_appThread->wait();
    // Alarms go to the hub that the event thread's end takes down: the relay ends first.
    CAlarmHandle::Shutdown();
    delete g_appThread;
    g_appThread = nullptr;
    return 0;
}

KALVO_API int32_t Kalvo_Client_GetVendorCap(void)
{
    return kVendorCap;
}

KALVO_API int32_t Kalvo_Client_GetPlatformCap(void)
{
    return kPlatformCap;
}

KALVO_API int32_t Kalvo_Client_RegisterAllCallback(int32_t kind, Kalvo_ClientCallback callback, void* user)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (kind == 0 || kind == 1)
        CClientContext::GetInstance()->SetExtraCallback(kind, callback, user);
    return 1;
}

}  // extern "C"
