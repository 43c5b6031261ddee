#include "cplaybackhandle.h"

#include <QMutex>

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
