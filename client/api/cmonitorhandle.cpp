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
    case 202:
        CCallbackCenter::GetInstance()->FireCallback(1, 3, request.w[10], 0, answer.Result(), 0, 0, 0);
        break;
    default:
        break;
    }
}

void CMonitorHandle::OnNotify(const ClientMessage& m)
{
    if (m.Code() == 1)
        OnDeviceDisconnected(m.w[10], m.w[11]);
}

void CMonitorHandle::OnDeviceDisconnected(int32_t deviceId, int32_t loginHandle)
{
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo device;
    if (loginHandle == 0 || context->GetDeviceLinkState(deviceId) == 2 || !context->CopyDevice(deviceId, device))
        return;
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    // The windows keep what they showed, so the program can open them again when the device is back.
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w || w->GetPreviewMark() != 1 || w->GetDeviceId() != deviceId)
            continue;
        w->SetClosedByDisconnect(true);
        hub->FireCallback(2, 3, deviceId, w->GetChannel(), w->GetWindowNumber(), 0, 0, w->GetStream());
        hub->FireCallback(3, 1, deviceId, w->GetChannel(), w->GetWindowNumber(), 0, 0, 0);
    }
    hub->FireCallback(1, 4, deviceId, 0, 0, 0, 0, 0);
    ClientMessage logout;
    logout.w[0] = 204;
    logout.w[1] = kKindNotify;
    logout.w[10] = deviceId;
    logout.w[11] = loginHandle;
    PostRequest(logout);
    Post(101, kKindNotify, deviceId);
}
