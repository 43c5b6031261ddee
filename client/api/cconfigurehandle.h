#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <cstdint>

// Turns device configuration and firmware upgrade calls into requests for the
// configuration module. One per process; its batch state lives as long as the process.
class CConfigureHandle
{
public:
    static CConfigureHandle* GetInstance();

    // Posts request 268 for one device; false when the path does not fit the message.
    bool StartUpgrade(int32_t deviceId, const QByteArray& file, int32_t option, int32_t mode);
    // Replaces the batch (also while one runs) and starts its first device.
    int StartBatchUpgrade(const QByteArray& file, int32_t option, const int32_t* devices, int32_t count);
    // A batch device's upgrade ended: start the next one, or report the end of the batch.
    int UpgradeNext();

    static constexpr int32_t kBatchMode = 2;

private:
    CConfigureHandle() = default;

    QMutex m_batchMutex;
    QList<int32_t> m_batch;
    QByteArray m_batchFile;
    int32_t m_batchOption = 0;
};
