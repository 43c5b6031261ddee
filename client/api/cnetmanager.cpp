/*
 * Passes record searches on to the worker as request messages and keeps one callback with its user
 * pointer.
 */
#include "cnetmanager.h"

#include "clientmessage.h"
#include "messagenames.h"
#include "postrequest.h"

CNetManager* CNetManager::GetInstance()
{
    static CNetManager* manager = new CNetManager;
    return manager;
}

// Callback and user pointer change together under the lock.
void CNetManager::SetCallback(Kalvo_ClientCallback callback, void* user)
{
    QMutexLocker lock(&m_lock);
    m_callback = callback;
    m_user = user;
}

void CNetManager::QueryDeviceRecord(int32_t deviceId, int32_t channel, int64_t start, int64_t end, int32_t type,
                                    int32_t queryNumber)
{
    ClientMessage m;
    m.w[msgword::kCode] = msgcode::kSearchRecords;
    m.w[msgword::kKind] = kKindRequest;
    // Channel and type are each cut to their low byte: 257 would go out as 1.
    m.w[msgword::kChannel] = channel & 0xff;
    m.w[6] = type & 0xff;
    m.w[7] = queryNumber;
    m.w[msgword::kDevice] = deviceId;
    m.w[12] = int32_t(start);
    m.w[13] = int32_t(end);
    PostRequest(m);
}
