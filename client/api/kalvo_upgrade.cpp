// Exports: firmware upgrade of one device or of a batch, one device after another.
#include "cconfigurehandle.h"
#include "kalvo_client.h"
#include "librarystate.h"

extern "C" {

// The handler's bool is turned into 1 or -1 here; a null path gives -1 too, so -1 does not tell
// the caller which of the two happened.
KALVO_API int32_t Kalvo_Client_StartDeviceUpgrade(int32_t deviceId, const char* file, int32_t option, int32_t mode)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!file)
        return -1;
    return CConfigureHandle::GetInstance()->StartUpgrade(deviceId, QByteArray(file), option, mode) ? 1 : -1;
}

KALVO_API int32_t Kalvo_Client_StartDeviceBatchUpgrade(const char* file, int32_t option, const int32_t* devices,
                                                       int32_t count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!file || !devices || count <= 0)
        return -1;
    // The handler's own number goes back unmapped, unlike the single upgrade.
    return CConfigureHandle::GetInstance()->StartBatchUpgrade(QByteArray(file), option, devices, count);
}

}  // extern "C"
