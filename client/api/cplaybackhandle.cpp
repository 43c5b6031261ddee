#include "cplaybackhandle.h"

#include <QMutex>

#include "ccallbackcenter.h"
#include "messagenames.h"
#include "cdecodechannel.h"
#include "cplaywndtable.h"
#include "playwndinfo.h"
#include "postrequest.h"

namespace {
QMutex g_lock;
CPlaybackHandle* g_instance = nullptr;
}  // namespace

CPlaybackHandle* CPlaybackHandle::GetInstance()
{
    QMutexLocker lock(&g_lock);
    if (!g_instance)
        g_instance = new CPlaybackHandle;
    return g_instance;
}

void CPlaybackHandle::DestroyInstance()
{
    QMutexLocker lock(&g_lock);
    delete g_instance;
    g_instance = nullptr;
}

void CPlaybackHandle::OnAnswer(const ClientMessage&, const ClientMessage&)
{
}

void CPlaybackHandle::OnNotify(const ClientMessage&)
{
}

namespace {
ClientMessage PlaybackNotice(int32_t code, const PlayWndInfo& record)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kChannel] = record.GetChannel();
    m.w[msgword::kDevice] = record.GetDeviceId();
    return m;
}
}  // namespace

bool CPlaybackHandle::OpenSound(PlayWndInfo& record)
{
    if (record.GetOpenFlag() != 1)
        return false;
    if (record.GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(record.GetWindowNumber());
        return channel && channel->OpenSound(0);
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackOpenSound, record);
    m.w[playbacksound::kState] = record.GetState();
    PostRequest(m);
    return true;
}

bool CPlaybackHandle::CloseSound(PlayWndInfo& record)
{
    if (record.GetOpenFlag() != 1)
        return false;
    if (record.GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(record.GetWindowNumber());
        return channel && channel->CloseSound(0);
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackCloseSound, record);
    PostRequest(m);
    return true;
}

int32_t CPlaybackHandle::DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable)
{
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!record)
        return 0;
    if (record->GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(window);
        if (!channel)
            return 0;
        channel->SetDisplayRegion(0, values[0], values[1], values[2], values[3], values[4], values[5], enable);
        return 1;
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackRegion, *record);
    m.w[displayregion::kValue5] = values[4];
    m.w[displayregion::kValue6] = values[5];
    m.w[displayregion::kEnable] = enable;
    m.SetPointer(displayregion::kWindowHandle, record->GetWindowHandle());
    m.w[displayregion::kByTime] = record->GetByTime() ? 1 : 0;
    m.w[displayregion::kLeft] = values[0];
    m.w[displayregion::kTop] = values[1];
    m.w[displayregion::kRight] = values[2];
    m.w[displayregion::kBottom] = values[3];
    PostRequest(m);
    return 1;
}
