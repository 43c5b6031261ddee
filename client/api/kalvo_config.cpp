// Exports: device configuration records, channel names, fish-eye mode and device logs.
#include <algorithm>
#include <climits>

#include <QMutexLocker>

#include <memory>
#include <optional>
#include <vector>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cconfiguremdl.h"
#include "cconfigurehandle.h"
#include "cdeviceinfomanager.h"
#include "clogicmdl.h"
#include "cquorrelinstance.h"
#include "deviceconfigtypes.h"
#include "isocketinterface.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "quorrel.h"

namespace {

// The configuration module's instance of the device, created when missing: a page may
// call the synchronous pair before any request reached the module.
std::shared_ptr<CQuorrelInstance> InstanceOf(int32_t deviceId)
{
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    // Without a configuration module the result is a null pointer, and nothing is created. With
    // one, Fetch supplies the instance, and the caller's copy of the shared pointer keeps it alive
    // for as long as the caller holds it.
    return module ? module->Instances().Fetch(deviceId) : nullptr;
}

// The device at a position of the list in ascending id order: 1 with its record and
// adapter, else the export's code.
int32_t DeviceAt(int32_t position, Kalvo_DeviceInfo& device, ISocketInterFace*& adapter)
{
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    // The ids are a local copy, so a device can leave the manager between this line and
    // CopyDevice; that failure gives the same -2 as a bad position. With ids 4, 9 and 12, position
    // 1 selects device 9, while 3 and -1 give -2. The sign is tested first because a negative
    // position cast to size_t would become a huge index.
    const std::vector<int32_t> ids = devices->DeviceIds();
    if (position < 0 || size_t(position) >= ids.size() || !devices->CopyDevice(ids[size_t(position)], &device))
        return -2;
    // Type and vendor together select the adapter, so the record has to be copied before this
    // lookup.
    adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter)
        return 0;
    // A login handle must be at least 1 to count: 0 yields -3, 1 yields 1. Both output arguments
    // are already filled when -3 is returned, so callers must go by the code and not by the
    // adapter being set.
    return device.LoginHandle < 1 ? -3 : 1;
}

}  // namespace

extern "C" {

// Arguments and result pass through unchanged. Unlike the V2 export, this one does not limit the
// record type itself.
KALVO_API int32_t Kalvo_Client_GetDeviceConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer,
                                               int32_t size, int32_t extra)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->GetConfig(deviceId, channel, type, buffer, size, extra);
}

KALVO_API int32_t Kalvo_Client_SetDeviceConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer,
                                               int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->SetConfig(deviceId, channel, type, buffer, size);
}

KALVO_API int32_t Kalvo_Client_ConfigSaveWaiting(int32_t deviceId, int32_t channel, int32_t type)
{
    // The refusal value is 0 here, not the error code, so a caller reads it the same way as "no
    // save waiting".
    KALVO_REFUSE_UNLESS_RUNNING(0);
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    return module && module->SaveWaiting(deviceId, channel, type) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_ConfigSaveBegunMs(int32_t deviceId, int32_t channel, int32_t type)
{
    KALVO_REFUSE_UNLESS_RUNNING(-1);
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    // -1 stands for a missing module, the same value that is handed to the running check above.
    const int64_t ms = module ? module->SaveBegunMs(deviceId, channel, type) : -1;
    // The cap is applied in 64 bits before narrowing, so a long wait cannot wrap to a negative
    // number: 3000000000 ms comes back as 2147483647. A -1 passes through untouched.
    return int32_t(std::min<int64_t>(ms, INT32_MAX));
}

// The handle is used as a device id, both for the instance lookup and for the library calls. The
// two unnamed parameters are ignored.
KALVO_API int32_t Kalvo_Client_GetDeviceConfig_V2(int32_t handle, int32_t, int32_t type, void* buffer, int32_t size,
                                                  int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!buffer || type != DeviceConfig::kDigitalChannel)
        return -1;
    // The library writes the whole record: a smaller buffer would be overrun.
    if (size < DeviceConfig::RecordSize(DeviceConfig::kDigitalChannel))
        return -1;
    // Held in a local until the return, so the instance outlives both library calls below.
    const std::shared_ptr<CQuorrelInstance> instance = InstanceOf(handle);
    // The general record lands in this temporary buffer, which is freed on return. Its contents
    // and the call's result are not used; only the digital channel call decides what the caller
    // gets.
    auto scratch = std::make_unique<unsigned char[]>(DeviceConfig::kGeneralSize);
    Quorrel_GetGeneralConfigInfo(scratch.get(), handle);
    return Quorrel_GetDigChannelInfo(buffer, handle);
}

KALVO_API int32_t Kalvo_Client_SetDeviceConfig_V2(int32_t handle, int32_t, int32_t type, const void* buffer,
                                                  int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!buffer || type != DeviceConfig::kDigitalChannel)
        return -1;
    // The save call takes no size, so the length of the caller's record can only be checked here.
    if (size < DeviceConfig::RecordSize(DeviceConfig::kDigitalChannel))
        return -1;
    const std::shared_ptr<CQuorrelInstance> instance = InstanceOf(handle);
    return Quorrel_SaveDigChannelInfo(buffer, handle);
}

// The position is an index into the current id list, not a device id, so it can shift when devices
// come or go. With ids 4 and 9, position 1 is device 9; once 4 is removed, the same position gives
// -2.
KALVO_API int32_t Kalvo_Client_DevGetConfig(int32_t position, int32_t type, void* buffer, int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!buffer)
        return -1;
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = nullptr;
    const int32_t found = DeviceAt(position, device, adapter);
    if (found != 1)
        return found;
    // The adapter needs somewhere to put this value, but it is not passed on to the caller.
    int32_t returned = 0;
    return adapter->GetDeviceConfig(device.LoginHandle, 0, type, 0, buffer, size, &returned, false);
}

KALVO_API int32_t Kalvo_Client_DevSetConfig(int32_t position, int32_t type, const void* buffer, int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Nothing to send: the adapter must never read through a null record.
    if (!buffer)
        return -1;
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = nullptr;
    const int32_t found = DeviceAt(position, device, adapter);
    if (found != 1)
        return found;
    return adapter->SetDeviceConfig(device.LoginHandle, 0, type, 0, buffer, size, false);
}

KALVO_API int32_t Kalvo_Client_GetDeviceEncodeConfigBitRateValue(int32_t deviceId, int32_t, const void* record,
                                                                 int32_t channel, int32_t stream,
                                                                 const int32_t* options)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->GetEncodeBitRate(deviceId, channel, record, stream, options);
}

// The frame values come before the stream here but after it in the call below, so keep the order
// in mind when editing either.
KALVO_API int32_t Kalvo_Client_GetDeviceEncodeConfigBitRateValueByFrameChanged(int32_t deviceId, int32_t,
                                                                               const void* record,
                                                                               int32_t channel,
                                                                               const int32_t* frameValues,
                                                                               int32_t stream, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->GetEncodeBitRateByFrame(deviceId, channel, record, stream, frameValues);
}

KALVO_API int32_t Kalvo_Client_SearchWifiDevices(int32_t deviceId, int32_t channel, void* buffer)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->SearchWifi(deviceId, channel, buffer);
}

KALVO_API int32_t Kalvo_Client_GetChannelName(int32_t deviceId, char* buffer)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->GetChannelName(deviceId, buffer);
}

KALVO_API int32_t Kalvo_Client_QueryDeviceLogInfo(const char* deviceName, int32_t first, int32_t second,
                                                  int64_t start, int64_t end, int32_t operation)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!deviceName)
        return 0;
    // The name is taken as text in the local 8-bit encoding and converted to a QString before the
    // lookup.
    const std::optional<int32_t> found =
        CDeviceInfoManager::GetInstance()->FindDeviceByName(QString::fromLocal8Bit(deviceName));
    if (!found)
        return 0;
    const int32_t deviceId = *found;
    // The operation goes ahead of the two times, unlike in this export's own parameter list. Each
    // time keeps only its low 32 bits: 3000000000 arrives as -1294967296, the same bit pattern
    // read as signed.
    CConfigureHandle::GetInstance()->QueryDeviceLog(deviceId, first, second, operation, int32_t(uint32_t(start)),
                                                    int32_t(uint32_t(end)));
    // The query's outcome is not reported here: a null name, an unknown name and a query passed on
    // all return 0.
    return 0;
}

KALVO_API int32_t Kalvo_Client_SetFishEyeMode(int32_t deviceId, int32_t channel, int32_t mode)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CConfigureHandle::GetInstance()->SetFishEyeMode(deviceId, channel, mode);
}

}  // extern "C"
