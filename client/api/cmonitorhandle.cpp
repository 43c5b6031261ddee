#include "cmonitorhandle.h"

#include <QMutex>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "postrequest.h"

namespace {
QMutex g_lock;
CMonitorHandle* g_instance = nullptr;
}  // namespace

CMonitorHandle* CMonitorHandle::GetInstance()
{
    QMutexLocker lock(&g_lock);
    if (!g_instance)
        g_instance = new CMonitorHandle;
    return g_instance;
}

void CMonitorHandle::DestroyInstance()
{
    QMutexLocker lock(&g_lock);
    delete g_instance;
    g_instance = nullptr;
}

namespace {
void Post(int32_t code, int32_t kind, int32_t deviceId, int32_t word4 = 0)
{
    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[4] = word4;
    m.w[10] = deviceId;
    PostRequest(m);
}
}  // namespace

void CMonitorHandle::OnDeviceRemoved(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    if (CClientContext::GetInstance()->CopyDevice(deviceId, device) && device.LoginHandle > 0)
        CloseDevicePreviews(deviceId, true);
    Post(353, kKindRequest, deviceId);
}

void CMonitorHandle::CloseDevicePreviews(int32_t deviceId, bool logout)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (w && w->GetDeviceId() == deviceId && w->GetPreviewMark() != 0)
            w->Reset();
    }
    Post(154, kKindRequest, deviceId, logout ? 1 : 0);
}

void CMonitorHandle::LoginDevice(int32_t deviceId)
{
    Post(202, kKindRequest, deviceId);
}

void CMonitorHandle::OnAnswer(const ClientMessage& request, const ClientMessage& answer)
{
    switch (answer.Code()) {
    case 154:
        if (answer.Result() == 0 && (request.w[4] & 0xff) != 0)
            Post(204, kKindNotify, request.w[10]);
        break;
    default:
        break;
    }
}

void CMonitorHandle::OnNotify(const ClientMessage&)
{
}
