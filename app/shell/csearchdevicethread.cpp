/*
 * Runs one blocking device search per thread run, with settings that other threads store under
 * m_mutex. Run copies them, calls the facade and emits state signals before and after the call.
 */
#include "csearchdevicethread.h"

#include <QMutexLocker>

#include "cgloballogic.h"
#include "cmodelmanager.h"

CSearchDeviceThread::CSearchDeviceThread(QObject* parent)
    : CSeenThread(parent)
{
    connect(this, &CSearchDeviceThread::searchStarted, CModelManager::instance(), &CModelManager::onStartSearchDevice);
}

CSearchDeviceThread::~CSearchDeviceThread()
{
    // Waiting here keeps the mutex and the settings alive until Run has finished with them.
    wait();
}

void CSearchDeviceThread::setTimeout(int32_t ms)
{
    QMutexLocker lock(&m_mutex);
    m_timeout = ms;
}

void CSearchDeviceThread::setIpv6Flag(int32_t flag)
{
    QMutexLocker lock(&m_mutex);
    m_ipv6 = flag;
}

void CSearchDeviceThread::setShowAdded(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_showAdded = on;
}

int32_t CSearchDeviceThread::timeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_timeout;
}

int32_t CSearchDeviceThread::ipv6Flag() const
{
    QMutexLocker lock(&m_mutex);
    return m_ipv6;
}

bool CSearchDeviceThread::showAdded() const
{
    QMutexLocker lock(&m_mutex);
    return m_showAdded;
}

void CSearchDeviceThread::Run()
{
    emit searchStateChanged(true);
    emit searchStarted();
    int32_t timeoutMs = 0;
    int32_t ipv6 = 0;
    bool showAdded = false;
    {
        // The lock covers only the copying; held during the search, it would block every setter
        // and getter until the search ended.
        QMutexLocker lock(&m_mutex);
        timeoutMs = m_timeout;
        ipv6 = m_ipv6;
        showAdded = m_showAdded;
    }
    // Without a facade nothing is searched, but the end signals still follow, so listeners do not
    // stay in the running state.
    if (CGlobalLogic* facade = CGlobalLogic::current())
        facade->searchDevice(timeoutMs, showAdded ? 1 : 0, ipv6);
    emit searchStateChanged(false);
    emit searchEnded();
}
