#include "cappthread.h"

#include <QDebug>

#include "calarmhandle.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cconfigurehandle.h"
#include "clogicmdl.h"
#include "cmonitorhandle.h"
#include "cplaybackhandle.h"
#include "cplaywndtable.h"
#include "isocketinterface.h"

namespace {
constexpr unsigned long kIdleWaitMs = 10;
constexpr int kPlayWindowCount = 320;

intptr_t TextArea(const ClientMessage& m)
{
    return reinterpret_cast<intptr_t>(m.Text(ClientMessage::kTextOffset));
}
}  // namespace

CAppThread::CAppThread()
{
    GetSocketInterFace(0, kVendorOwn);
    CPlayWndTable::GetInstance()->SetWindowCount(kPlayWindowCount);
    CCallbackCenter::GetInstance()->GetLogicMdl()->SetUpperCallback(&CAppThread::OnModuleMessage, this);
    m_stop = false;
    start(QThread::InheritPriority);
}

CAppThread::~CAppThread()
{
    Stop();
    wait();
    CMonitorHandle::DestroyInstance();
    CPlaybackHandle::DestroyInstance();
    CCallbackCenter::DestroyInstance();
    CClientContext::DestroyInstance();
    ReleaseSocketInterFace(0, kVendorOwn);
}

void CAppThread::Stop()
{
    m_stop = true;
    if (CCallbackCenter::Exists())
        CCallbackCenter::GetInstance()->WakeEventWaiter();
}

void CAppThread::run()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    ClientMessage message;
    while (!m_stop.load()) {
        message.Clear();
        if (hub->TakeFirstEvent(message) != 0) {
            hub->WaitForEvent(kIdleWaitMs);
            continue;
        }
        Dispatch(message);
    }
}

int CAppThread::OnModuleMessage(const ClientMessage& message, void* user)
{
    if (!user)
        return 0;
    CCallbackCenter::GetInstance()->PushEvent(message);
    return 0;
}

int CAppThread::Dispatch(const ClientMessage& m)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    const int32_t* w = m.w;

    if (m.Kind() == kKindAnswer) {
        ClientMessage request;
        if (hub->TakeRequest(m.Id(), request) != 0)
            return 0;
        switch (m.Code()) {
        case 152: case 153: case 154: case 157: case 158: case 168: case 202: case 352: case 353:
            CMonitorHandle::GetInstance()->OnAnswer(request, m);
            break;
        case 402: case 403: case 404: case 406: case 407:
            CPlaybackHandle::GetInstance()->OnAnswer(request, m);
            break;
        default:
            break;
        }
        return 0;
    }
    if (m.Kind() != kKindNotify)
        return 0;

    switch (m.Code()) {
    case 1: case 3: case 6: case 10: case 11: case 12:
        CMonitorHandle::GetInstance()->OnNotify(m);
        break;
    case 2:
        CAlarmHandle::GetInstance()->PostAlarm(m);
        break;
    case 5:
        hub->FireCallback(8, w[5], w[10], w[4], w[11], w[12]);
        break;
    case 7:
        CPlaybackHandle::GetInstance()->OnNotify(m);
        break;
    case 8:
        // A login wrote what the device reported into its record: store it.
        CClientContext::GetInstance()->SaveDeviceRecord(w[10]);
        break;
    case 25:
        hub->FireCallback(3, 18, w[10], w[4], w[5], w[12]);
        break;
    case 26:
        hub->FireCallback(3, 19, w[10], w[4], w[5], w[12]);
        break;
    case 27:
        hub->FireCallback(3, 20, w[10], w[4], w[5]);
        break;
    case 28:
        hub->FireCallback(4, 6, w[10], w[4], w[5], w[6], w[7], w[11]);
        // A batch device's upgrade ended, failed or not: the next one follows.
        if (w[4] == CConfigureHandle::kBatchMode && (w[6] == 0 || w[6] == 1))
            CConfigureHandle::GetInstance()->UpgradeNext();
        if (w[10] == -1)
            qDebug() << "LOT_Notify_UpdateDeviceUpgradeProgress   lDeviceID = -1";
        break;
    case 272:
        hub->FireCallback(1, 10, w[10], 0, w[4], TextArea(m));
        break;
    case 273:
        hub->FireCallback(1, 11, w[10], w[4], w[5], TextArea(m));
        break;
    case 402:
        if (w[3] >= 0)
            hub->FireCallback(1, 12, w[10], 0, w[4], TextArea(m));
        else
            hub->FireCallback(1, 12, w[10], w[11], w[3], 0);
        break;
    default:
        break;
    }
    return 0;
}

int32_t CAppThread::MapCloudResult(int32_t code)
{
    switch (code) {
    case -1:
        return 0;
    case -2: case -3: case -4: case -5: case -6: case -9: case -10: case -11: case -30:
        return -5;
    case -12:
        return -4;
    case -21:
        return -8;
    case -22:
        return -7;
    default:
        return -1;
    }
}
