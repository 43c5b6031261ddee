#pragma once

// The device configuration types as the window code names them, over the one table
// of types and record sizes that the library and the simulator read. A page names its
// type here and takes its size from here; the sizes its record layout was written for
// are checked against the table when the program is compiled.

#include <cstdint>

#include "deviceconfigtypes.h"

namespace ConfigType {

enum : int32_t {
    kAbility = DeviceConfig::kAbility,
    kVersion = DeviceConfig::kVersion,
    kNetCommon = DeviceConfig::kNetCommon,
    kNetDas = DeviceConfig::kNetDas,
    kNetCloud = DeviceConfig::kNetCloud,
    kNetEmail = DeviceConfig::kNetEmail,
    kNetEmailTest = DeviceConfig::kNetEmailTest,
    kNetFtp = DeviceConfig::kNetFtp,
    kNetDdns = DeviceConfig::kNetDdns,
    kNetPppoe = DeviceConfig::kNetPppoe,
    kNetRtsp = DeviceConfig::kNetRtsp,
    kWifiList = DeviceConfig::kWifiList,
    kNetValue = DeviceConfig::kNetValue,
    kDisk = DeviceConfig::kDisk,
    kRecordPlan = DeviceConfig::kRecordPlan,
    kSnapshotPlan = DeviceConfig::kSnapshotPlan,
    kSystemGeneral = DeviceConfig::kGeneral,
    kDefaults = DeviceConfig::kDefaults,
    kEncode = DeviceConfig::kEncode,
    kOutputMode = DeviceConfig::kOutputMode,
    kEncodeSnapshot = DeviceConfig::kEncodeSnapshot,
    kPtz = DeviceConfig::kPtz,
    kCameraParam = DeviceConfig::kCameraParam,
    kAbnormality = DeviceConfig::kAbnormal,
    kMotionDetect = DeviceConfig::kMotion,
    kCameraMasking = DeviceConfig::kShelter,
    kVideoLoss = DeviceConfig::kVideoLoss,
    kAlarmInput = DeviceConfig::kAlarmIn,
    kAlarmOutput = DeviceConfig::kAlarmOut,
    kBitRate = DeviceConfig::kBitRate,
    kBitRateByFrame = DeviceConfig::kBitRateByFrame,
    kUserManager = DeviceConfig::kUserManager,
    kAddUser = DeviceConfig::kAddUser,
    kAddGroup = DeviceConfig::kAddGroup,
    kModifyUser = DeviceConfig::kModifyUser,
    kModifyGroup = DeviceConfig::kModifyGroup,
    kModifyPassword = DeviceConfig::kModifyPassword,
    kDeleteUser = DeviceConfig::kDeleteUser,
    kDeleteGroup = DeviceConfig::kDeleteGroup,
    kUserManagerRefresh = DeviceConfig::kUserManagerRefresh,
    kDigitalChannel = DeviceConfig::kDigitalChannel,
    kRemoteChannelAbility = DeviceConfig::kRemoteChannelAbility,
    kRemoteDeviceList = DeviceConfig::kRemoteDeviceList,
    kRemoteAddress = DeviceConfig::kRemoteAddress,
    kUart = DeviceConfig::kUart,
    kMaintain = DeviceConfig::kMaintain,
    kConfigFile = DeviceConfig::kConfigFile,
    kDecoderState = DeviceConfig::kDecoderState,
    kChannelMode = DeviceConfig::kChannelMode,
};

// The two records whose size the caller or the device sets.
constexpr int32_t kAnySize = DeviceConfig::kAnySize;

// The record size of a type; 0 for a type without a record.
constexpr int32_t recordSize(int32_t type) { return DeviceConfig::RecordSize(type); }

// A type whose record a page may hold in a buffer of its own.
constexpr bool hasFixedRecord(int32_t type) { return recordSize(type) > 0; }

// Records this large belong on the heap, never on a stack.
constexpr int32_t kHeapRecordSize = DeviceConfig::kHeapRecordSize;

// The bytes of one record of a type, sized by the table; using a type without a fixed
// record does not compile.
template <int32_t Type>
struct Record
{
    static_assert(hasFixedRecord(Type), "this configuration type has no record of a fixed size");
    static constexpr int32_t kType = Type;
    static constexpr int32_t kSize = recordSize(Type);
    alignas(8) char bytes[kSize] = {};

    char* data() { return bytes; }
    const char* data() const { return bytes; }
    static constexpr int32_t size() { return kSize; }
};

// The sizes the pages' record layouts were written for.
static_assert(recordSize(kAbility) == 150);
static_assert(recordSize(kVersion) == 1072);
static_assert(recordSize(kNetCommon) == 2980);
static_assert(recordSize(kNetDas) == 264);
static_assert(recordSize(kNetCloud) == 84);
static_assert(recordSize(kNetEmail) == 716);
static_assert(recordSize(kNetEmailTest) == 716);
static_assert(recordSize(kNetFtp) == 472);
static_assert(recordSize(kNetDdns) == 2004);
static_assert(recordSize(kNetPppoe) == 212);
static_assert(recordSize(kNetRtsp) == 2980);
static_assert(recordSize(kNetValue) == 4);
static_assert(recordSize(kDisk) == 10408);
static_assert(recordSize(kRecordPlan) == 1372);
static_assert(recordSize(kSnapshotPlan) == 1356);
static_assert(recordSize(kSystemGeneral) == 8812);
static_assert(recordSize(kDefaults) == 14);
static_assert(recordSize(kOutputMode) == 1376640);
static_assert(recordSize(kPtz) == 17172);
static_assert(recordSize(kCameraParam) == 23288);
static_assert(recordSize(kAbnormality) == 12828);
static_assert(recordSize(kMotionDetect) == 2720);
static_assert(recordSize(kCameraMasking) == 2580);
static_assert(recordSize(kVideoLoss) == 2576);
static_assert(recordSize(kAlarmInput) == 166432);
static_assert(recordSize(kAlarmOutput) == 528);
static_assert(recordSize(kUart) == 3256);
static_assert(recordSize(kDigitalChannel) == 1239336);
static_assert(recordSize(kRemoteDeviceList) == kAnySize);

}  // namespace ConfigType
