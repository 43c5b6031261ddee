#include "cclientcontext.h"

#include "cwritelogthread.h"

namespace {
QMutex g_contextLock;
CClientContext* g_context = nullptr;
}  // namespace

CClientContext* CClientContext::GetInstance()
{
    QMutexLocker lock(&g_contextLock);
    if (!g_context)
        g_context = new CClientContext;
    return g_context;
}

void CClientContext::DestroyInstance()
{
    CClientContext* context;
    {
        QMutexLocker lock(&g_contextLock);
        context = g_context;
        g_context = nullptr;
    }
    delete context;
}

CClientContext::CClientContext()
{
    // The run's error log starts with the context, before any worker logs.
    CWriteLogThread::GetInstance();
}

CClientContext::~CClientContext()
{
    CWriteLogThread::DestroyInstance();
}

void CClientContext::SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user)
{
    if (slot < 0 || slot > 1)
        return;
    QMutexLocker lock(&m_extraLock);
    m_extraCallback[slot] = callback;
    m_extraUser = user;
}
