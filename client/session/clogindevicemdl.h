#pragma once

#include <QList>
#include <QMutex>

#include <atomic>

#include "cprocessbase.h"

// Worker module for device login. Devices wait in two queues: the priority queue
// (just added or reconnected) and the relogin queue (not reachable at the moment).
class CLoginDeviceMdl : public CProcessBase
{
public:
    explicit CLoginDeviceMdl(CProcessBase* parent);
    ~CLoginDeviceMdl() override;

    // Each takes the id out of both queues first, so a device waits in one place only.
    void PushLoginQueue(int32_t deviceId);
    void PushReloginQueue(int32_t deviceId);
    void ReconnectNow(int32_t deviceId);
    void StartLinkThread();
    void EnableAutoModDeviceIP(bool enable) { m_autoModifyIp.store(enable); }
    bool AutoModDeviceIP() const { return m_autoModifyIp.load(); }

    QList<int32_t> LoginQueue() const;
    QList<int32_t> ReloginQueue() const;

private:
    void RemoveFromQueues(int32_t deviceId);

    mutable QMutex m_queueMutex;
    QList<int32_t> m_loginQueue;
    QList<int32_t> m_reloginQueue;
    std::atomic<bool> m_linkScan{false};
    std::atomic<bool> m_autoModifyIp{false};
};
