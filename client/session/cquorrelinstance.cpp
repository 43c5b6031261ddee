/*
 * Carries configuration calls for one device to the Quorrel library and the library's requests
 * back to the device. A wrapper refuses null, passes the record with the device id to the library
 * and, in most cases, maps the answer. The library comes back through two static callbacks, which
 * take the instance from the user pointer, copy the device's record by id and ask its adapter. The
 * table creates instances on demand, and its lock covers registering with the library as well as
 * the map.
 */
#include "cquorrelinstance.h"

#include "cdeviceinfomanager.h"
#include "deviceconfigtypes.h"
#include "dusker.h"
#include "isocketinterface.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kNoAdapterVendor = 7;  // a vendor whose devices the library cannot configure

// Records passed by value: the library takes its own copy of the caller's bytes.
template <typename Record>
Record ByValue(const void* bytes)
{
    // Copied bytewise, so the caller's pointer needs no alignment, but it must offer
    // sizeof(Record) readable bytes and Record must be trivially copyable.
    Record r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

}  // namespace

CQuorrelInstance::CQuorrelInstance(const QString& key, int32_t deviceId, int32_t reserved1, int32_t reserved2)
    : m_key(key)
    , m_deviceId(deviceId)
    , m_reserved1(reserved1)
    , m_reserved2(reserved2)
{
    // Registering comes last: the library gets `this` as its user pointer, and the callbacks read
    // m_deviceId through it.
    Quorrel_init(&CQuorrelInstance::OnQuorrelGetConfig, &CQuorrelInstance::OnQuorrelSetConfig, this, m_deviceId);
}

CQuorrelInstance::~CQuorrelInstance()
{
    // The library holds the raw pointer given at init, so the registration must end before the
    // object's memory goes. It is ended by device id, not by object.
    Quorrel_UnInit(m_deviceId);
}

int32_t CQuorrelInstance::Map(int32_t result)
{
    return TranslateDeviceError(result, kVendorOwn);
}

// The name is used twice, as the method and behind Quorrel_: KALVO_GET(GetDiskInfo) defines
// GetDiskInfo(r), which calls Quorrel_GetDiskInfo(r, m_deviceId). The -1 for null bypasses Map.
#define KALVO_GET(name) \
    int32_t CQuorrelInstance::name(void* r) { return r ? Map(Quorrel_##name(r, m_deviceId)) : -1; }
#define KALVO_SAVE(name) \
    int32_t CQuorrelInstance::name(const void* r) { return r ? Map(Quorrel_##name(r, m_deviceId)) : -1; }
#define KALVO_GET_CH(name)                                                  \
    int32_t CQuorrelInstance::name(void* r, int32_t channel)                \
    {                                                                       \
        return r ? Map(Quorrel_##name(r, channel, m_deviceId)) : -1;        \
    }
#define KALVO_SAVE_CH(name)                                                 \
    int32_t CQuorrelInstance::name(const void* r, int32_t channel)          \
    {                                                                       \
        return r ? Map(Quorrel_##name(r, channel, m_deviceId)) : -1;        \
    }

// Method and library function must share the exact name, odd spellings included, or the pasted
// call does not compile. Encoding is read per channel but saved without one, so its get and save
// come from different macro families.
KALVO_GET(GetSystemFunction)
KALVO_GET(GetSystemVirsionInfo)
KALVO_GET(GetNetCommonConfigInfo)
KALVO_SAVE(SaveNetCommonConfigInfo)
KALVO_GET(GetDiskInfo)
KALVO_SAVE(SetDiskCtlInfo)
KALVO_GET(GetGeneralConfigInfo)
KALVO_SAVE(SaveGeneralConfigInfo)
KALVO_GET(GetDefaultSetInfo)
KALVO_SAVE(ResumeDefault)
KALVO_SAVE(SaveEncodeConfigInfo)
KALVO_GET(GetDisplayConfigInfo)
KALVO_SAVE(SaveDisplayConfigInfo)
KALVO_GET(GetPTZConfigInfo)
KALVO_SAVE(SavePTZConfigInfo)
KALVO_GET(GetAbnormalAlarmConfigInfo)
KALVO_SAVE(SaveAbnormalAlarmConfigInfo)
KALVO_GET(GetAlarmOutConfigInfo)
KALVO_SAVE(SaveAlarmOutConfigInfo)
KALVO_GET(GetUserManagerConfigInfo)
KALVO_GET(GetDigChannelInfo)
KALVO_SAVE(SaveDigChannelInfo)
KALVO_GET(GetDigRemoteChannelInfo)
KALVO_GET(GetUartConfigInfo)
KALVO_SAVE(SaveUartConfigInfo)
KALVO_GET(GetAutoMaintainConfigInfo)
KALVO_SAVE(SaveAutoMaintainConfigInfo)
KALVO_GET(GetUpgradeConfigInfo)
KALVO_GET(GetExportConfigInfo)
KALVO_SAVE(SaveImportConfigInfo)
KALVO_GET(GetDecorderChannelState)
KALVO_GET(GetChannelModeConfigInfo)
KALVO_SAVE(SaveChannelModeConfigInfo)
KALVO_GET(SearchWifiDevices)
KALVO_SAVE(ModifyDeviceCommNetInfo)

KALVO_GET_CH(GetEncodeConfigInfo)
KALVO_GET_CH(GetCameraParamInfo)
KALVO_SAVE_CH(SaveCameraParamInfo)
KALVO_GET_CH(GetMotionAlarmConfigInfo)
KALVO_SAVE_CH(SaveMotionAlarmConfigInfo)
KALVO_GET_CH(GetShelterAlarmConfigInfo)
KALVO_SAVE_CH(SaveShelterAlarmConfigInfo)
KALVO_GET_CH(GetVideoLossAlarmConfigInfo)
KALVO_SAVE_CH(SaveVideoLossAlarmConfigInfo)
KALVO_GET_CH(GetRecordConfigInfo)
KALVO_SAVE_CH(SaveRecordConfigInfo)
KALVO_GET_CH(GetSnapshotConfigInfo)
KALVO_SAVE_CH(SaveSnapshotConfigInfo)

#undef KALVO_GET
#undef KALVO_SAVE
#undef KALVO_GET_CH
#undef KALVO_SAVE_CH

int32_t CQuorrelInstance::GetChannelName(void* r)
{
    if (!r)
        return -1;
    // All kChannelNameSize bytes are written before the library is asked, so the caller's buffer
    // must hold that many even for a short answer.
    std::memset(r, 0, DeviceConfig::kChannelNameSize);
    return Map(Quorrel_GetChannelName(r, m_deviceId));
}

int32_t CQuorrelInstance::GetAlarmInConfigInfo(void* r, int16_t sourceKind, int32_t channel)
{
    if (!r)
        return -1;
    const int32_t result = Quorrel_GetAlarmInConfigInfo(r, sourceKind, channel, m_deviceId);
    // The exception is for this get alone: the save below sends a -1 from the library through Map
    // like any other result.
    return result == -1 ? -1 : Map(result);
}

int32_t CQuorrelInstance::SaveAlarmInConfigInfo(const void* r, int16_t sourceKind, int32_t channel)
{
    return r ? Map(Quorrel_SaveAlarmInConfigInfo(r, sourceKind, channel, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::GetNetServiceConfigInfo(unsigned char* r, int32_t kind)
{
    return r ? Map(Quorrel_GetNetServiceConfigInfo(r, kind, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::SaveNetServiceConfigInfo(const unsigned char* r, int32_t kind)
{
    return r ? Map(Quorrel_SaveNetServiceConfigInfo(r, kind, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::SearchLocalDeviceList(void* list, int32_t protocol)
{
    return list ? Map(Quorrel_SearchLocalDeviceList(list, protocol, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::SearchDeviceList(void* record, int32_t protocol)
{
    return record ? Map(Quorrel_SearchDeviceList(record, protocol, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::GetCodeStreamValue(const void* encode, int32_t channel, int32_t stream, int32_t* list)
{
    if (!encode || !list)
        return -1;
    return Quorrel_GetCodeStreamValue(encode, channel, stream, list, m_deviceId);
}

int32_t CQuorrelInstance::FrameChange(const void* encode, int32_t channel, const Quorrel_VideoFormat& format,
                                      int32_t value, int32_t* list)
{
    if (!encode || !list)
        return -1;
    return Quorrel_FrameChange(encode, channel, format, value, list, m_deviceId);
}

int32_t CQuorrelInstance::AddUserInfo(const void* r)
{
    // The copy is made only on the non-null branch, so ByValue never reads through null. The next
    // four methods do the same with their own record types, and r must point to the type named in
    // each.
    return r ? Map(Quorrel_AddUserInfo(ByValue<Quorrel_UserInfo>(r), m_deviceId)) : -1;
}

int32_t CQuorrelInstance::AddGroupInfo(const void* r)
{
    return r ? Map(Quorrel_AddGroupInfo(ByValue<Quorrel_GroupInfo>(r), m_deviceId)) : -1;
}

int32_t CQuorrelInstance::ModifyUserInfo(const void* r)
{
    return r ? Map(Quorrel_ModifyUserInfo(ByValue<Quorrel_ModifyUser>(r), m_deviceId)) : -1;
}

int32_t CQuorrelInstance::ModifyGroupInfo(const void* r)
{
    return r ? Map(Quorrel_ModifyGroupInfo(ByValue<Quorrel_ModifyGroup>(r), m_deviceId)) : -1;
}

int32_t CQuorrelInstance::ModifyPassword(const void* r)
{
    return r ? Map(Quorrel_ModifyPassword(ByValue<Quorrel_ModifyPsw>(r), m_deviceId)) : -1;
}

int32_t CQuorrelInstance::DeleteUserInfo(const char* name)
{
    return name ? Map(Quorrel_DeleteUserInfo(name, m_deviceId)) : -1;
}

int32_t CQuorrelInstance::DeleteGroupInfo(const char* name)
{
    return name ? Map(Quorrel_DeleteGroupInfo(name, m_deviceId)) : -1;
}

// Serves the library's reads. It returns 0 without asking the device when there is no instance, no
// device record, no login (a handle below 1), no adapter, or a vendor that cannot be configured.
// Otherwise the adapter's own result goes back.
int32_t CQuorrelInstance::OnQuorrelGetConfig(int32_t command, int32_t channel, char* buffer, int32_t size,
                                             void* user, int32_t* returned)
{
    auto* self = static_cast<CQuorrelInstance*>(user);
    Kalvo_DeviceInfo device;
    if (!self || !CDeviceInfoManager::GetInstance()->CopyDevice(self->m_deviceId, &device) || device.LoginHandle < 1)
        return 0;
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter || device.Vendor == kNoAdapterVendor)
        return 0;
    int32_t length = 0;
    if (command == DeviceConfig::kCmdConfigFile && size > 0) {
        // A configuration file comes whole or not at all: cut to the buffer, a longer
        // answer would be exported as a file the device never wrote.
        std::vector<char> file(size_t(size), 0);
        const int32_t result = adapter->GetDeviceConfig(device.LoginHandle, self->m_deviceId, command, channel,
                                                        file.data(), size, &length, true);
        // The adapter wrote to a zeroed scratch buffer, so a failed or oversized answer leaves the
        // library's buffer untouched. With size 1000, a length of 1500 ends here. A length of 600
        // goes on: all 1000 bytes are copied, the tail still zero unless the adapter wrote there,
        // and *returned becomes 600.
        if (result > 0 && length > size)
            return DUSKER_ERR_PROTOCOL;
        if (result > 0)
            std::memcpy(buffer, file.data(), size_t(size));
        if (returned)
            *returned = length;
        return result;
    }
    // Raw: the library reads the device library's own codes.
    const int32_t result = adapter->GetDeviceConfig(device.LoginHandle, self->m_deviceId, command, channel, buffer,
                                                    size, &length, true);
    if (returned)
        *returned = length;
    return result;
}

// Serves the library's writes. The refusals can be told apart: -1 for no user pointer, -2 for no
// device record, -3 for no login. The order is fixed, since each test reads what the one before it
// made available. A missing adapter gives 0.
int32_t CQuorrelInstance::OnQuorrelSetConfig(int32_t command, int32_t channel, const char* buffer, int32_t size,
                                             void* user, int32_t)
{
    auto* self = static_cast<CQuorrelInstance*>(user);
    if (!self)
        return -1;
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(self->m_deviceId, &device))
        return -2;
    if (device.LoginHandle < 1)
        return -3;
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter)
        return 0;
    // Disk operations may run for minutes: straight to the device library with its own wait.
    if (command == DeviceConfig::kCmdDiskControl)
        return Dusker_SetDevConfig(device.LoginHandle, uint32_t(command), channel, buffer, uint32_t(size),
                                   DeviceConfig::SaveWaitMs(DeviceConfig::kCmdDiskControl));
    return adapter->SetDeviceConfig(device.LoginHandle, self->m_deviceId, command, channel, buffer, size, true);
}

CQuorrelInstanceTable::~CQuorrelInstanceTable()
{
    Clear();
}

QString CQuorrelInstanceTable::KeyOf(int32_t deviceId)
{
    return QString::number(deviceId);
}

std::shared_ptr<CQuorrelInstance> CQuorrelInstanceTable::Fetch(int32_t deviceId)
{
    const QString key = KeyOf(deviceId);
    // The lock is held across the constructor, so two threads asking for one device register it
    // once: the second finds the first one's entry. A QMutex is not recursive, so nothing reached
    // from Quorrel_init on this thread may call the table.
    QMutexLocker lock(&m_lock);
    auto it = m_instances.find(key);
    if (it != m_instances.end())
        return it->second;
    auto instance = std::make_shared<CQuorrelInstance>(key, deviceId, -1, -1);
    m_instances.emplace(key, instance);
    return instance;
}

std::shared_ptr<CQuorrelInstance> CQuorrelInstanceTable::Find(int32_t deviceId) const
{
    QMutexLocker lock(&m_lock);
    auto it = m_instances.find(KeyOf(deviceId));
    return it == m_instances.end() ? nullptr : it->second;
}

bool CQuorrelInstanceTable::Release(int32_t deviceId)
{
    // Declared before the lock, this reference would otherwise be dropped after the unlock, and
    // Quorrel_UnInit could then hit a registration another thread had just made for the same id.
    // Hence the explicit reset below.
    std::shared_ptr<CQuorrelInstance> gone;
    QMutexLocker lock(&m_lock);
    auto it = m_instances.find(KeyOf(deviceId));
    if (it == m_instances.end())
        return false;
    gone = std::move(it->second);
    m_instances.erase(it);
    gone.reset();  // under the lock: a Fetch right after gets a fresh registration
    return true;
}

void CQuorrelInstanceTable::Clear()
{
    // Instances nobody else holds are destroyed here, under the lock, each calling Quorrel_UnInit.
    // One still held elsewhere unregisters when its last holder lets go.
    QMutexLocker lock(&m_lock);
    m_instances.clear();
}

int CQuorrelInstanceTable::Count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_instances.size());
}
