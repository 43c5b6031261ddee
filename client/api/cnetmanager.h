#pragma once

#include <QMutex>

#include "kalvo_client.h"

// Record search service. Created at library start and kept until the process ends.
class CNetManager
{
public:
    static CNetManager* GetInstance();

    void SetCallback(Kalvo_ClientCallback callback, void* user);

private:
    CNetManager() = default;

    QMutex m_lock;
    Kalvo_ClientCallback m_callback = nullptr;
    void* m_user = nullptr;
};
