#include "cnetmanager.h"

CNetManager* CNetManager::GetInstance()
{
    static CNetManager* manager = new CNetManager;
    return manager;
}

void CNetManager::SetCallback(Kalvo_ClientCallback callback, void* user)
{
    QMutexLocker lock(&m_lock);
    m_callback = callback;
    m_user = user;
}
