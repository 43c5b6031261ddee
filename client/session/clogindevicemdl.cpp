#include "clogindevicemdl.h"

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CLoginDeviceMdl::~CLoginDeviceMdl() = default;

void CLoginDeviceMdl::RemoveFromQueues(int32_t deviceId)
{
    m_loginQueue.removeAll(deviceId);
    m_reloginQueue.removeAll(deviceId);
}

void CLoginDeviceMdl::PushLoginQueue(int32_t deviceId)
{
    QMutexLocker lock(&m_queueMutex);
    RemoveFromQueues(deviceId);
    m_loginQueue.append(deviceId);
}

void CLoginDeviceMdl::PushReloginQueue(int32_t deviceId)
{
    QMutexLocker lock(&m_queueMutex);
    RemoveFromQueues(deviceId);
    m_reloginQueue.append(deviceId);
}

void CLoginDeviceMdl::ReconnectNow(int32_t deviceId)
{
    // The session is closed by the login worker when it takes the device again.
    PushLoginQueue(deviceId);
}

void CLoginDeviceMdl::StartLinkThread()
{
    m_linkScan.store(true);
}

QList<int32_t> CLoginDeviceMdl::LoginQueue() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_loginQueue;
}

QList<int32_t> CLoginDeviceMdl::ReloginQueue() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_reloginQueue;
}
