#include "cmonitorhandle.h"

#include <QMutex>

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

void CMonitorHandle::OnAnswer(const ClientMessage&, const ClientMessage&)
{
}

void CMonitorHandle::OnNotify(const ClientMessage&)
{
}
