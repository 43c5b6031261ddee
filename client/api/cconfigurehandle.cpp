#include "cconfigurehandle.h"

#include "ccallbackcenter.h"
#include "messagenames.h"
#include "postrequest.h"

CConfigureHandle* CConfigureHandle::GetInstance()
{
    static CConfigureHandle* handle = new CConfigureHandle;
    return handle;
}

bool CConfigureHandle::StartUpgrade(int32_t deviceId, const QByteArray& file, int32_t option, int32_t mode)
{
    ClientMessage m;
    m.w[msgword::kCode] = msgcode::kUpgrade;
    m.w[msgword::kKind] = kKindRequest;
    m.w[upgrade::kOption] = option;
    m.w[upgrade::kMode] = mode;
    m.w[msgword::kDevice] = deviceId;
    // A firmware path cut short would name another file.
    if (!m.SetText(upgrade::kFile, file.constData()))
        return false;
    PostRequest(m);
    return true;
}

int CConfigureHandle::StartBatchUpgrade(const QByteArray& file, int32_t option, const int32_t* devices, int32_t count)
{
    int32_t first = 0;
    {
        QMutexLocker lock(&m_batchMutex);
        m_batch.clear();
        for (int32_t i = 0; devices && i < count; ++i)
            m_batch.append(devices[i]);
        m_batchFile = file;
        m_batchOption = option;
        if (m_batch.isEmpty())
            return 0;
        first = m_batch.takeFirst();
    }
    return StartUpgrade(first, file, option, kBatchMode) ? 1 : -1;
}

int CConfigureHandle::UpgradeNext()
{
    int32_t next = 0;
    QByteArray file;
    int32_t option = 0;
    bool more = false;
    {
        QMutexLocker lock(&m_batchMutex);
        more = !m_batch.isEmpty();
        if (more) {
            next = m_batch.takeFirst();
            file = m_batchFile;
            option = m_batchOption;
        }
    }
    if (more)
        StartUpgrade(next, file, option, kBatchMode);
    else
        CCallbackCenter::GetInstance()->FireCallback(cb::kUpgradeProgress, -1, kBatchMode, 0, 0, 0, -1);
    return 1;
}
