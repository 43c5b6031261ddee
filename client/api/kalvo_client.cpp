// Library set-up and tear-down, capabilities and callback registration.
#include "kalvo_client.h"

#include <QMutex>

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
}  // namespace

extern "C" {

KALVO_API int32_t Kalvo_Client_Init(int32_t, Kalvo_ClientCallback callback, void* user, int32_t accountType)
{
    QMutexLocker lock(&g_initLock);
    CCallbackCenter::GetInstance()->SetUserCallback(callback, user);
    if (!g_appThread)
        g_appThread = new CAppThread;
    CClientContext::GetInstance()->SetAccountType(accountType);
    CNetManager::GetInstance()->SetCallback(callback, user);
    return 0;
}

KALVO_API int32_t Kalvo_Client_UnInit(void)
{
    QMutexLocker lock(&g_initLock);
    if (!g_appThread)
        return 0;
    g_appThread->Stop();
    g_appThread->wait();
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
    if (kind == 0 || kind == 1)
        CClientContext::GetInstance()->SetExtraCallback(kind, callback, user);
    return 1;
}

}  // extern "C"
