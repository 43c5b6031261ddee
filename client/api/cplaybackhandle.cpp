#include "cplaybackhandle.h"

#include <QMutex>

#include "ccallbackcenter.h"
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
    m.w[0] = code;
    m.w[1] = kKindNotify;
    m.w[4] = record.GetChannel();
    m.w[10] = record.GetDeviceId();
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
    ClientMessage m = PlaybackNotice(413, record);
    m.w[5] = record.GetState();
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
    ClientMessage m = PlaybackNotice(414, record);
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
    ClientMessage m = PlaybackNotice(412, *record);
    m.w[5] = values[4];
    m.w[6] = values[5];
    m.w[7] = enable;
    m.SetPointer(8, record->GetWindowHandle());
    m.w[11] = record->GetByTime() ? 1 : 0;
    m.w[14] = values[0];
    m.w[15] = values[1];
    m.w[78] = values[2];
    m.w[79] = values[3];
    PostRequest(m);
    return 1;
}
