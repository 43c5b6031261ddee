// The configuration library: instances, and one device command per get or save.
#include "quorrel.h"

#include "deviceconfigtypes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

// Turns typed configuration calls into numbered device commands, reaching the device only through
// two callbacks registered per instance id. A get or save finds its record size, looks up the
// instance, takes that instance's lock, runs the callback on the calling thread and translates the
// result. The shared state is the instance map, whose lock is held just for lookup and change, not
// while a callback runs or while waiting for an instance. An id has to be registered by
// Quorrel_init before any other call can use it. The two bit-rate calls need a registered id too,
// but compute from the caller's encode record without running a callback.
static_assert(sizeof(Quorrel_VideoFormat) == DeviceConfig::kVideoFormatSize);
// The callback is told a size taken from deviceconfigtypes.h, not from the struct. If the two
// drifted apart, a save would read past the by-value copy or send only part of it, so a mismatch
// stops the build.
static_assert(sizeof(Quorrel_UserInfo) == DeviceConfig::RecordSize(DeviceConfig::kAddUser));
static_assert(sizeof(Quorrel_GroupInfo) == DeviceConfig::RecordSize(DeviceConfig::kAddGroup));
static_assert(sizeof(Quorrel_ModifyUser) == DeviceConfig::RecordSize(DeviceConfig::kModifyUser));
static_assert(sizeof(Quorrel_ModifyGroup) == DeviceConfig::RecordSize(DeviceConfig::kModifyGroup));
static_assert(sizeof(Quorrel_ModifyPsw) == DeviceConfig::RecordSize(DeviceConfig::kModifyPassword));

namespace {

using namespace DeviceConfig;

// Shared by the map and by each call in progress, so removal from the map does not destroy the
// mutex under a thread that still holds or awaits it.
struct SInstance {
    // Either callback may be null: calls in that direction then answer QUORREL_ERR_NOT_INIT while
    // the other direction still works.
    Quorrel_GetCallBack onGet = nullptr;
    Quorrel_SetCallBack onSet = nullptr;
    void* user = nullptr;
    // Held for the whole of a call, callbacks included: one call per instance at a time.
    std::mutex call;
    // Read and written only with call held. It tells a thread that found the instance before
    // Quorrel_UnInit removed it, but got the lock afterwards, to stop before the callback.
    bool closed = false;
};

// Guards the map alone. Holding it during a callback would make a slow device block calls to the
// other instances.
std::mutex g_lock;
std::map<int32_t, std::shared_ptr<SInstance>> g_instances;

// Returns its own shared_ptr, or null for an unknown id. The map lock is already released on
// return, so the instance may be closed at any moment after; callers that run a callback must
// check closed under the instance's lock.
std::shared_ptr<SInstance> Find(int32_t id)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_instances.find(id);
    return it == g_instances.end() ? nullptr : it->second;
}

// Folds every positive answer into QUORREL_OK, so a callback that returns a length, say 636, still
// reads as plain success. Negative codes pass through unchanged.
int32_t FromGet(int32_t result)
{
    if (result > 0)
        return QUORREL_OK;
    return result == 0 ? QUORREL_ERR_NO_ROUTE : result;
}

// The set callback uses the small codes -1, -2 and -3 for its own failures, so they are mapped to
// library codes here: -3 becomes -11307. Other negative values, such as a device's refusal, pass
// through unchanged.
int32_t FromSet(int32_t result)
{
    switch (result) {
    case -1: return QUORREL_ERR_NOT_INIT;
    case -2: return QUORREL_ERR_NO_DEVICE;
    case -3: return QUORREL_ERR_OFFLINE;
    case 0: return QUORREL_ERR_NO_ROUTE;
    default: return result > 0 ? QUORREL_OK : result;
    }
}

// Common path of the reading calls. The buffer must have room for size bytes, since the callback
// writes straight into it. A callback must not call back into the same instance with a get, a save
// or Quorrel_UnInit: the mutex is not recursive and the thread would wait for itself.
int32_t Get(int32_t id, uint32_t command, int32_t channel, void* record, int32_t size)
{
    if (record == nullptr || size <= 0)
        return QUORREL_ERR_PARAM;
    const std::shared_ptr<SInstance> instance = Find(id);
    if (!instance)
        return QUORREL_ERR_NOT_INIT;
    std::lock_guard<std::mutex> call(instance->call);
    // Has to follow the lock: before it, Quorrel_UnInit could still close the instance between the
    // check and the callback.
    if (instance->closed || instance->onGet == nullptr)
        return QUORREL_ERR_NOT_INIT;
    int32_t returned = 0;
    return FromGet(instance->onGet(static_cast<int32_t>(command), channel, static_cast<char*>(record), size,
                                   instance->user, &returned));
}

// Mirror of Get for saves, with the same lock and closed check, but with FromSet for the result
// because the two callbacks use different codes.
int32_t Set(int32_t id, uint32_t command, int32_t channel, const void* record, int32_t size)
{
    if (record == nullptr || size <= 0)
        return QUORREL_ERR_PARAM;
    const std::shared_ptr<SInstance> instance = Find(id);
    if (!instance)
        return QUORREL_ERR_NOT_INIT;
    std::lock_guard<std::mutex> call(instance->call);
    if (instance->closed || instance->onSet == nullptr)
        return QUORREL_ERR_NOT_INIT;
    return FromSet(instance->onSet(static_cast<int32_t>(command), channel, static_cast<const char*>(record), size,
                                   instance->user, 0));
}

// Takes the size from the command table, so the caller's buffer must be at least that large;
// nothing here can verify it. Channel -1 stands for a record not tied to one channel. A table size
// of zero or less ends as QUORREL_ERR_PARAM in Get.
int32_t GetRecord(int32_t id, uint32_t command, void* record, int32_t channel = -1)
{
    return Get(id, command, channel, record, CommandRecord(command, channel).size);
}

int32_t SetRecord(int32_t id, uint32_t command, const void* record, int32_t channel = -1)
{
    return Set(id, command, channel, record, CommandRecord(command, channel).size);
}

// Answers 0 for an unknown kind; both callers test for it and refuse before any device command is
// issued.
uint32_t AlarmInCommand(int16_t sourceKind)
{
    switch (sourceKind) {
    case 0: return kCmdAlarmIn;
    case 1: return kCmdAlarmInNetwork;
    default: return 0;
    }
}

int32_t DeleteByName(uint32_t command, const char* name, int32_t id)
{
    // strnlen stops at kNameSize, so an unterminated name is not read beyond that. With 32 bytes,
    // a name of 31 characters passes and one of 32 is refused, which keeps a terminating zero in
    // the field.
    if (name == nullptr || strnlen(name, kNameSize) >= static_cast<size_t>(kNameSize))
        return QUORREL_ERR_PARAM;
    // The whole field is sent, not just the name, so the bytes after the name must be zero rather
    // than stack leftovers.
    char field[kNameSize] = {};
    memcpy(field, name, strlen(name));
    return Set(id, command, -1, field, kNameSize);
}

// Pixel counts of the resolution indices of ENCODE_CONFIG_INFO.
constexpr int32_t kResolutionPixels[32] = {
    405504, 202752, 202752, 101376, 25344, 307200, 76800, 230400, 20480, 46080, 534528,
    921600, 1228800, 1920000, 2073600, 2304000, 2635776, 3145728, 5271552, 1036800, 3939840, 6291456,
    7990272, 12000000, 8847360, 460800, 0, 0, 0, 0, 0, 0};

// Assembles the value byte by byte, so the pointer needs no alignment and the host's byte order
// does not matter: 00 08 00 00 gives 2048. The casts to unsigned come before the shifts because a
// top byte of 0x80 or more would not fit a signed int.
int32_t ReadLe32(const unsigned char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
                                | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Does no range checks; callers must pass StreamArgumentsOk first. The result is a copy, so the
// caller's record stays untouched.
Quorrel_VideoFormat StreamFormat(const void* encode, int32_t channel, int32_t stream)
{
    // Channel blocks lie one after another behind the record's leading part. Stream 0 starts at
    // its channel's block and stream 1 lies kEncodeExtraArea bytes further on.
    const auto* p = static_cast<const unsigned char*>(encode) + kEncodeChannelBlocks
        + kEncodeChannelBlockSize * channel + (stream == 0 ? 0 : kEncodeExtraArea);
    Quorrel_VideoFormat f;
    f.compression = ReadLe32(p);
    f.resolution = ReadLe32(p + 4);
    f.bitRateControl = ReadLe32(p + 8);
    f.quality = ReadLe32(p + 12);
    f.frameRate = ReadLe32(p + 16);
    f.bitRate = ReadLe32(p + 20);
    f.iFrameInterval = ReadLe32(p + 24);
    return f;
}

// Six steps around a base rate that grows with the picture, the frame rate and the
// quality; rounded to 32 kbit/s. A picture of unknown size gets no rate at all.
void FillBitRates(const Quorrel_VideoFormat& f, int32_t* list)
{
    // The range test must precede the table access, as the index comes straight from the record.
    // Unknown indices and the table's zero entries both lead to a list of zeros.
    const int32_t pixels = f.resolution >= 0 && f.resolution < 32 ? kResolutionPixels[f.resolution] : 0;
    // A frame rate outside 1 to 120 counts as 0, which makes the base 0 and so empties the list.
    const int64_t fps = f.frameRate > 0 && f.frameRate <= 120 ? f.frameRate : 0;
    // An invalid quality counts as 4, the value at which the factor (quality + 4) / 8 is exactly
    // 1.
    const int64_t quality = f.quality >= 1 && f.quality <= 6 ? f.quality : 4;
    // Example: index 14 has 2073600 pixels; at 25 frames and quality 4 the base is 5184, at
    // quality 6 it is 6480. For 5184 the list becomes 1280, 2592, 3872, 5184, 7776, 10368.
    const int64_t base = int64_t(pixels) * fps / 10000 * (quality + 4) / 8;
    static constexpr int kSteps[6] = {1, 2, 3, 4, 6, 8};  // quarters of the base
    for (int i = 0; i < 6; ++i) {
        int64_t rate = base * kSteps[i] / 4;
        rate = rate / 32 * 32;
        // With a positive base the lower bound of 32 keeps entries from becoming 0, the value that
        // marks no rate. Clamping can repeat values: a base of 36000 gives 8992 and then 16384
        // five times.
        list[i] = base <= 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(rate, 32, 16384));
    }
}

// Keeps StreamFormat's offset inside the record and FillBitRates' writes off a null list. It
// cannot check sizes: encode must be a complete record and list must have room for six entries.
bool StreamArgumentsOk(const void* encode, int32_t channel, int32_t stream, const int32_t* list)
{
    return encode != nullptr && list != nullptr && channel >= 0 && channel < kEncodeChannels
        && (stream == 0 || stream == 1);
}

}  // namespace

extern "C" {

// Returns false if the id is already registered and leaves the existing instance and its callbacks
// in place; to replace them, call Quorrel_UnInit first. The user value is stored as a bare
// pointer, so it must stay valid until Quorrel_UnInit returns.
bool Quorrel_init(Quorrel_GetCallBack onGet, Quorrel_SetCallBack onSet, void* user, int32_t instanceId)
{
    auto instance = std::make_shared<SInstance>();
    instance->onGet = onGet;
    instance->onSet = onSet;
    instance->user = user;
    std::lock_guard<std::mutex> guard(g_lock);
    return g_instances.emplace(instanceId, instance).second;
}

// Works in two stages: removing the id stops new lookups, then taking the instance's lock waits
// for the running call. Called from inside one of that instance's own callbacks, it would wait for
// itself. Returns false for an unknown id, so a second call for the same id does too.
bool Quorrel_UnInit(int32_t instanceId)
{
    // Declared before the lock taken below, so the mutex is unlocked before this reference,
    // possibly the last one, is dropped.
    std::shared_ptr<SInstance> instance;
    {
        // The inner scope frees the map lock before the wait; otherwise one long device call would
        // hold up lookups for all instances.
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_instances.find(instanceId);
        if (it == g_instances.end())
            return false;
        instance = it->second;
        g_instances.erase(it);
    }
    // Waits for a call in progress: its user value must not be used after this returns.
    std::lock_guard<std::mutex> call(instance->call);
    // Threads that already hold a pointer from Find and wait for the lock see this next and return
    // QUORREL_ERR_NOT_INIT.
    instance->closed = true;
    return true;
}

// These one-line calls differ only in command and direction. The id comes last in the public
// signature but first in GetRecord and SetRecord.
int32_t Quorrel_GetSystemFunction(void* r, int32_t id) { return GetRecord(id, kCmdAbility, r); }
int32_t Quorrel_GetSystemVirsionInfo(void* r, int32_t id) { return GetRecord(id, kCmdVersion, r); }
int32_t Quorrel_GetNetCommonConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdNetCommon, r); }
int32_t Quorrel_SaveNetCommonConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdNetCommon, r); }
int32_t Quorrel_GetDiskInfo(void* r, int32_t id) { return GetRecord(id, kCmdDisk, r); }
// Uses a command of its own: this record is not the one that Quorrel_GetDiskInfo reads.
int32_t Quorrel_SetDiskCtlInfo(const void* r, int32_t id) { return SetRecord(id, kCmdDiskControl, r); }
int32_t Quorrel_GetGeneralConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdGeneral, r); }
int32_t Quorrel_SaveGeneralConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdGeneral, r); }
int32_t Quorrel_GetDefaultSetInfo(void* r, int32_t id) { return GetRecord(id, kCmdDefaults, r); }
int32_t Quorrel_ResumeDefault(const void* r, int32_t id) { return SetRecord(id, kCmdDefaults, r); }
// Saves with channel -1, whereas the matching get names a channel. The table is asked with
// different channels, so take each record's size from its own call.
int32_t Quorrel_SaveEncodeConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdEncode, r); }
int32_t Quorrel_GetDisplayConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdDisplay, r); }
int32_t Quorrel_SaveDisplayConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdDisplay, r); }
int32_t Quorrel_GetPTZConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdPtz, r); }
int32_t Quorrel_SavePTZConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdPtz, r); }
int32_t Quorrel_GetAbnormalAlarmConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdAbnormal, r); }
int32_t Quorrel_SaveAbnormalAlarmConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdAbnormal, r); }
int32_t Quorrel_GetAlarmOutConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdAlarmOut, r); }
int32_t Quorrel_SaveAlarmOutConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdAlarmOut, r); }
int32_t Quorrel_GetUserManagerConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdUserManager, r); }
int32_t Quorrel_GetDigChannelInfo(void* r, int32_t id) { return GetRecord(id, kCmdDigitalChannel, r); }
int32_t Quorrel_SaveDigChannelInfo(const void* r, int32_t id) { return SetRecord(id, kCmdDigitalChannel, r); }
int32_t Quorrel_GetDigRemoteChannelInfo(void* r, int32_t id) { return GetRecord(id, kCmdRemoteChannelAbility, r); }
int32_t Quorrel_GetUartConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdUart, r); }
// The save block carries 52 bytes more than the record; the device gets the record.
int32_t Quorrel_SaveUartConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdUart, r); }
int32_t Quorrel_GetAutoMaintainConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdAutoMaintain, r); }
int32_t Quorrel_SaveAutoMaintainConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdAutoMaintain, r); }
int32_t Quorrel_GetUpgradeConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdUpgradeInfo, r); }
// Export and import share one command; only the callback used, get or set, tells them apart.
int32_t Quorrel_GetExportConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdConfigFile, r); }
int32_t Quorrel_SaveImportConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdConfigFile, r); }
int32_t Quorrel_GetDecorderChannelState(void* r, int32_t id) { return GetRecord(id, kCmdDecoderState, r); }
int32_t Quorrel_GetChannelModeConfigInfo(void* r, int32_t id) { return GetRecord(id, kCmdChannelMode, r); }
int32_t Quorrel_SaveChannelModeConfigInfo(const void* r, int32_t id) { return SetRecord(id, kCmdChannelMode, r); }
int32_t Quorrel_SearchWifiDevices(void* r, int32_t id) { return GetRecord(id, kCmdWifiList, r); }
int32_t Quorrel_ModifyDeviceCommNetInfo(const void* r, int32_t id) { return SetRecord(id, kCmdRemoteAddress, r); }
int32_t Quorrel_GetChannelName(void* r, int32_t id) { return GetRecord(id, kCmdChannelName, r); }

// In this group the channel serves twice: it helps choose the record size and is handed to the
// callback. It is not range-checked here.
int32_t Quorrel_GetEncodeConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdEncode, r, ch); }
int32_t Quorrel_GetCameraParamInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdCameraParam, r, ch); }
int32_t Quorrel_SaveCameraParamInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdCameraParam, r, ch); }
int32_t Quorrel_GetMotionAlarmConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdMotion, r, ch); }
int32_t Quorrel_SaveMotionAlarmConfigInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdMotion, r, ch); }
int32_t Quorrel_GetShelterAlarmConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdShelter, r, ch); }
int32_t Quorrel_SaveShelterAlarmConfigInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdShelter, r, ch); }
int32_t Quorrel_GetVideoLossAlarmConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdVideoLoss, r, ch); }
int32_t Quorrel_SaveVideoLossAlarmConfigInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdVideoLoss, r, ch); }
int32_t Quorrel_GetRecordConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdRecordPlan, r, ch); }
int32_t Quorrel_SaveRecordConfigInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdRecordPlan, r, ch); }
int32_t Quorrel_GetSnapshotConfigInfo(void* r, int32_t ch, int32_t id) { return GetRecord(id, kCmdSnapshotPlan, r, ch); }
int32_t Quorrel_SaveSnapshotConfigInfo(const void* r, int32_t ch, int32_t id) { return SetRecord(id, kCmdSnapshotPlan, r, ch); }

int32_t Quorrel_GetAlarmInConfigInfo(void* record, int16_t sourceKind, int32_t channel, int32_t id)
{
    const uint32_t command = AlarmInCommand(sourceKind);
    return command == 0 ? QUORREL_ERR_PARAM : GetRecord(id, command, record, channel);
}

int32_t Quorrel_SaveAlarmInConfigInfo(const void* record, int16_t sourceKind, int32_t channel, int32_t id)
{
    const uint32_t command = AlarmInCommand(sourceKind);
    return command == 0 ? QUORREL_ERR_PARAM : SetRecord(id, command, record, channel);
}

// The service kind travels in the callback's channel argument. A kind without a record size is
// refused before the instance is even looked up.
int32_t Quorrel_GetNetServiceConfigInfo(unsigned char* record, int32_t kind, int32_t id)
{
    const int32_t size = ServiceRecordSize(kind);
    return size <= 0 ? QUORREL_ERR_PARAM : Get(id, kCmdNetService, kind, record, size);
}

int32_t Quorrel_SaveNetServiceConfigInfo(const unsigned char* record, int32_t kind, int32_t id)
{
    const int32_t size = ServiceRecordSize(kind);
    return size <= 0 ? QUORREL_ERR_PARAM : Set(id, kCmdNetService, kind, record, size);
}

// The protocol is only checked, not sent; the command alone selects the local search.
int32_t Quorrel_SearchLocalDeviceList(void* list, int32_t protocol, int32_t id)
{
    if (protocol != kLocalSearchProtocol)
        return QUORREL_ERR_PARAM;
    return GetRecord(id, kCmdLocalDeviceSearch, list);
}

// Here the protocol number is itself the command. The explicit list of cases keeps a caller from
// issuing arbitrary commands through this function, and all four share one fixed buffer size.
int32_t Quorrel_SearchDeviceList(void* record, int32_t protocol, int32_t id)
{
    switch (protocol) {
    case kCmdProtocolSearchOwn:
    case kCmdSearchOnvif:
    case kCmdSearchMac:
    case kCmdSearchAll:
        return Get(id, static_cast<uint32_t>(protocol), -1, record, kProtocolDeviceListSize);
    default:
        return QUORREL_ERR_PARAM;
    }
}

// On an error the list is left untouched.
int32_t Quorrel_GetCodeStreamValue(const void* encode, int32_t channel, int32_t stream, int32_t* list, int32_t id)
{
    if (!StreamArgumentsOk(encode, channel, stream, list))
        return QUORREL_ERR_PARAM;
    // Checks only that the id is registered. No callback runs, so the instance's lock is not
    // needed.
    if (!Find(id))
        return QUORREL_ERR_NOT_INIT;
    const Quorrel_VideoFormat now = StreamFormat(encode, channel, stream);
    FillBitRates(now, list);
    // A negative rate in the record becomes 0, so that it cannot be taken for an error code.
    return std::max(0, now.bitRate);
}

// Expects encode to hold the new frame rate already, and previous the format before the change.
// The list depends on the new format alone; the scaled answer is neither rounded to 32 nor added
// to it.
int32_t Quorrel_FrameChange(const void* encode, int32_t channel, Quorrel_VideoFormat previous, int32_t stream,
                            int32_t* list, int32_t id)
{
    if (!StreamArgumentsOk(encode, channel, stream, list))
        return QUORREL_ERR_PARAM;
    if (!Find(id))
        return QUORREL_ERR_NOT_INIT;
    const Quorrel_VideoFormat now = StreamFormat(encode, channel, stream);
    FillBitRates(now, list);
    // Without usable old and new values there is nothing to scale by, and a previous frame rate of
    // 0 would divide by zero; the record's own bit rate is the answer then.
    if (previous.frameRate <= 0 || previous.bitRate <= 0 || now.frameRate <= 0)
        return std::max(0, now.bitRate);
    // Example: 4096 kbit/s at 25 frames changed to 15 gives 2457, the fraction being dropped. The
    // product is formed in 64 bits because it can exceed 32 before the division.
    return static_cast<int32_t>(int64_t(previous.bitRate) * now.frameRate / previous.frameRate);
}

// The by-value record lives until this call returns, which is long enough because the callback
// runs inside it. A set callback that keeps the data for later must copy it.
int32_t Quorrel_AddUserInfo(Quorrel_UserInfo user, int32_t id) { return SetRecord(id, kCmdAddUser, user.bytes); }
int32_t Quorrel_AddGroupInfo(Quorrel_GroupInfo group, int32_t id) { return SetRecord(id, kCmdAddGroup, group.bytes); }
int32_t Quorrel_ModifyUserInfo(Quorrel_ModifyUser user, int32_t id) { return SetRecord(id, kCmdModifyUser, user.bytes); }
int32_t Quorrel_ModifyGroupInfo(Quorrel_ModifyGroup group, int32_t id) { return SetRecord(id, kCmdModifyGroup, group.bytes); }
int32_t Quorrel_ModifyPassword(Quorrel_ModifyPsw password, int32_t id) { return SetRecord(id, kCmdModifyPassword, password.bytes); }
int32_t Quorrel_DeleteUserInfo(const char* name, int32_t id) { return DeleteByName(kCmdDeleteUser, name, id); }
int32_t Quorrel_DeleteGroupInfo(const char* name, int32_t id) { return DeleteByName(kCmdDeleteGroup, name, id); }

}  // extern "C"
