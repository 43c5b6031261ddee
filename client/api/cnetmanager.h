#pragma once

#include <QMutex>

#include <cstdint>

#include "kalvo_client.h"

// Record search service. Created at library start and kept until the process ends.
class CNetManager
{
public:
    static CNetManager* GetInstance();

    void SetCallback(Kalvo_ClientCallback callback, void* user);
    // Posts the search; the records come as notifications of the playback module.
    void QueryDeviceRecord(int32_t deviceId, int32_t channel, int64_t start, int64_t end, int32_t type,
                           int32_t queryNumber);

private:
    CNetManager() = default;

    QMutex m_lock;
    Kalvo_ClientCallback m_callback = nullptr;
    void* m_user = nullptr;
};
