#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <cstdint>

#include "clientmessage.h"

// Turns device configuration and firmware upgrade calls into requests for the
// configuration module, and its notifications into the callbacks of type 4. One per
// process; its batch state lives as long as the process.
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

    // Requests 263 to 272; each returns 1 once posted.
    int GetConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer, int32_t size, int32_t extra);
    int SearchWifi(int32_t deviceId, int32_t channel, void* buffer);
    int SetConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer, int32_t size);
    int GetEncodeBitRate(int32_t deviceId, int32_t channel, const void* record, int32_t stream,
                         const int32_t* options);
    int GetEncodeBitRateByFrame(int32_t deviceId, int32_t channel, const void* record, int32_t stream,
                                const int32_t* frameValues);
    int GetChannelName(int32_t deviceId, char* buffer);
    int SetFishEyeMode(int32_t deviceId, int32_t channel, int32_t mode);
    // The device's login session ended: the module drops its configuration instance.
    int DropConfigSession(int32_t deviceId);
    int QueryDeviceLog(int32_t deviceId, int32_t first, int32_t second, int32_t operation, int32_t start,
                       int32_t end);

    // Notifications 16 to 21, on the event thread.
    void OnNotify(const ClientMessage& m);

    static constexpr int32_t kBatchMode = 2;

private:
    CConfigureHandle() = default;

    QMutex m_batchMutex;
    QList<int32_t> m_batch;
    QByteArray m_batchFile;
    int32_t m_batchOption = 0;
};
