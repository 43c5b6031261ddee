#pragma once

// Device configuration records: the configuration type ids with their record sizes,
// the parts of the combined records, and the device commands through which the
// configuration library reaches a device. The client library, the configuration
// library and the device simulator all read their sizes from here, so they agree.

#include <climits>
#include <cstdint>

namespace DeviceConfig {

// DeviceConfigType: the ids that the pages and the configuration module name.
enum Type : int32_t {
    kAbility = 0,
    kVersion = 1,
    kNetCommon = 2,
    kNetDas = 3,
    kNetCloud = 4,
    kNetEmail = 5,
    kNetEmailTest = 6,
    kNetFtp = 7,
    kNetDdns = 8,
    kNetPppoe = 9,
    kNetRtsp = 10,
    kWifiList = 20,
    kNetValue = 23,
    kDisk = 34,
    kRecordPlan = 35,
    kSnapshotPlan = 36,
    kGeneral = 37,
    kDefaults = 38,
    kEncode = 39,
    kOutputMode = 40,
    kEncodeSnapshot = 41,
    kPtz = 42,
    kCameraParam = 43,
    kAbnormal = 44,
    kMotion = 45,
    kShelter = 46,
    kVideoLoss = 47,
    kAlarmIn = 48,
    kAlarmOut = 49,
    kBitRate = 50,
    kBitRateByFrame = 51,
    kUserManager = 52,
    kAddUser = 53,
    kAddGroup = 54,
    kModifyUser = 55,
    kModifyGroup = 56,
    kModifyPassword = 57,
    kDeleteUser = 58,
    kDeleteGroup = 59,
    kUserManagerRefresh = 60,
    kDigitalChannel = 61,
    kRemoteChannelAbility = 62,
    kRemoteDeviceList = 63,
    kRemoteAddress = 64,
    kUart = 65,
    kMaintain = 66,
    kConfigFile = 67,
    kDecoderState = 68,
    kChannelMode = 69,
    kFirstUnknown = 70,
    kRawCommand = 93
};

// Record size of a type as the pages allocate it; kAnySize for the two records whose
// size the caller or the device sets (63, 93), 0 for ids without a record.
constexpr int32_t kAnySize = -1;

// Network-service kind of the types that are one service record; kNoServiceKind else.
constexpr int32_t kNoServiceKind = INT32_MIN;

struct TypeInfo {
    int32_t size;
    int32_t serviceKind;
};

constexpr TypeInfo Info(int32_t type)
{
    switch (type) {
    case 0: return {150, kNoServiceKind};
    case 1: return {1072, kNoServiceKind};
    case 2: return {2980, kNoServiceKind};
    case 3: return {264, 22};
    case 4: return {84, 25};
    case 5: return {716, 3};
    case 6: return {716, 1006};
    case 7: return {472, 12};
    case 8: return {2004, kNoServiceKind};  // kinds 1001 and 2, see the DDNS split
    case 9: return {212, 6};
    case 10: return {2980, kNoServiceKind};  // saved as kind 19, see the RTSP split
    case 11: return {516, 0};
    case 14: return {216, 5};
    case 15: return {1720, 8};
    case 16: return {332, 9};
    case 17: return {208, 10};
    case 18: return {16, 11};
    case 19: return {420, 13};
    case 20: return {4484, kNoServiceKind};
    case 21: return {1380, 14};
    case 22: return {232, 29};
    case 23: return {4, 1005};
    case 24: return {56, 20};
    case 25: return {140, 21};
    case 26: return {228, 32};
    case 27: return {140, 24};
    case 28: return {2104, -1004};
    case 29: return {144, 23};
    case 30: return {9064, 28};
    case 31: return {212, 26};
    case 32: return {168, 45};
    case 33: return {392, 35};
    case 34: return {10408, kNoServiceKind};
    case 35: return {1372, kNoServiceKind};
    case 36: return {1356, kNoServiceKind};
    case 37: return {8812, kNoServiceKind};
    case 38: return {14, kNoServiceKind};
    case 39: return {3915212, kNoServiceKind};
    case 40: return {1376640, kNoServiceKind};
    case 41: return {3915212, kNoServiceKind};
    case 42: return {17172, kNoServiceKind};
    case 43: return {23288, kNoServiceKind};
    case 44: return {12828, kNoServiceKind};
    case 45: return {2720, kNoServiceKind};
    case 46: return {2580, kNoServiceKind};
    case 47: return {2576, kNoServiceKind};
    case 48: return {166432, kNoServiceKind};
    case 49: return {528, kNoServiceKind};
    case 50: return {3915212, kNoServiceKind};
    case 51: return {3915212, kNoServiceKind};
    case 52: return {721972, kNoServiceKind};
    case 53: return {6536, kNoServiceKind};
    case 54: return {6468, kNoServiceKind};
    case 55: return {6568, kNoServiceKind};
    case 56: return {6500, kNoServiceKind};
    case 57: return {96, kNoServiceKind};
    case 58: return {6536, kNoServiceKind};
    case 59: return {6468, kNoServiceKind};
    case 60: return {721972, kNoServiceKind};
    case 61: return {1239336, kNoServiceKind};
    case 62: return {216, kNoServiceKind};
    case 63: return {kAnySize, kNoServiceKind};
    case 64: return {220, kNoServiceKind};
    case 65: return {3256, kNoServiceKind};
    case 66: return {3084, kNoServiceKind};
    case 67: return {65604, kNoServiceKind};
    case 68: return {13696, kNoServiceKind};
    case 69: return {2188, kNoServiceKind};
    case 93: return {kAnySize, kNoServiceKind};
    default: return {0, kNoServiceKind};
    }
}

constexpr int32_t RecordSize(int32_t type) { return Info(type).size; }
constexpr int32_t ServiceKind(int32_t type) { return Info(type).serviceKind; }

// Records of 721972 bytes and more live on the heap, never on a thread's stack.
constexpr int32_t kHeapRecordSize = 721972;

// Parts of the combined records.
constexpr int32_t kVersionFilled = 636;          // type 1: what the library fills
constexpr int32_t kDdnsNamesKind = 1001;         // type 8: provider names, bytes 0-323
constexpr int32_t kDdnsNamesSize = 324;
constexpr int32_t kDdnsProvidersKind = 2;        // type 8: provider settings, bytes 324-2003
constexpr int32_t kDdnsProvidersOffset = 324;
constexpr int32_t kDdnsProvidersSize = 1680;
constexpr int32_t kRtspKind = 19;                // type 10: the RTSP part of NET_CONFIG_INFO
constexpr int32_t kRtspOffset = 2568;
constexpr int32_t kRtspSize = 412;
constexpr int32_t kDisplaySize = 1367824;        // type 40: OUTPUT_MODE_CONFIG_INFO part
constexpr int32_t kOutputGeneralOffset = 1367824;  // type 40: then GENERAL_CONFIG_INFO
constexpr int32_t kGeneralSize = 8812;
constexpr int32_t kAutoMaintainSize = 96;        // type 66: AUTOMAINTAIN_CONFIG, then UPGRADE_CONFIG
constexpr int32_t kUpgradeInfoOffset = 96;
constexpr int32_t kUpgradeInfoSize = 2988;
constexpr int32_t kUartSaveBlockSize = 3308;     // type 65 save: the record and 52 zero bytes
constexpr int32_t kUserNameOffset = 6468;        // type 58: the user's name in _USER_INFO
constexpr int32_t kGroupNameOffset = 36;         // type 59: the group's name in _USER_GROUP_INFO
constexpr int32_t kNameSize = 32;
constexpr int32_t kNetValueKind = 1005;          // type 23: one 32-bit value

// The 32-integer bit-rate list of types 39, 50 and 51: entries 0-5 bit rates in kbit/s,
// ended early by a value of 0 or less; element 6 answered, element 7 the caller's marker.
constexpr int32_t kBitRateListLength = 32;
constexpr int32_t kBitRateListBytes = kBitRateListLength * 4;
constexpr int32_t kBitRateAnsweredIndex = 6;
constexpr int32_t kBitRateMarkerIndex = 7;

// SDK_VIDEO_FORMAT: seven 32-bit values (compression, resolution, bit-rate control,
// quality, frame rate, bit rate, I-frame interval).
constexpr int32_t kVideoFormatSize = 28;

// ENCODE_CONFIG_INFO: where the channels' stream settings lie.
constexpr int32_t kEncodeChannelBlocks = 3879628;
constexpr int32_t kEncodeChannelBlockSize = 396;
constexpr int32_t kEncodeExtraArea = 132;
constexpr int32_t kEncodeChannels = 64;

// Channel names (SDK_ChannelNameConfigAll): 64 names of 64 bytes.
constexpr int32_t kChannelNameSize = 4096;
constexpr int32_t kChannelNameEntry = 64;

// Type 63 answers.
constexpr int32_t kLocalDeviceListSize = 72000;     // 500 blocks of 144 bytes, no count
constexpr int32_t kLocalDeviceEntry = 144;
constexpr int32_t kProtocolDeviceListSize = 102404; // a count and 256 entries of 400 bytes
constexpr int32_t kProtocolDeviceEntry = 400;
constexpr int32_t kProtocolDeviceMax = 256;
constexpr int32_t kLocalSearchProtocol = -1;

// Device commands. The configuration library turns each get or save into one command
// of the device (the pseudo commands from kCmdAbility on); a few are the device's own.
enum Command : uint32_t {
    kCmdDiskControl = 29,     // disk operations; a save may take minutes
    kCmdRaw93 = 93,           // raw command of the caller's size (type 93)
    kCmdProtocolSearchOwn = 129,  // type 63, own protocol: read like a record
    kCmdFishEye = 224,        // fish-eye mode, 64 bytes, channel -1
    kCmdSearchOnvif = 0xFFFE, // type 63 searches that the device library runs itself
    kCmdSearchMac = 0xFFFF,
    kCmdSearchAll = 0x10000,

    kCmdAbility = 1001,
    kCmdVersion,
    kCmdNetCommon,
    kCmdNetService,           // channel: the service kind
    kCmdDisk,
    kCmdRecordPlan,
    kCmdSnapshotPlan,
    kCmdGeneral,
    kCmdDefaults,
    kCmdEncode,
    kCmdDisplay,
    kCmdPtz,
    kCmdCameraParam,
    kCmdAbnormal,
    kCmdMotion,
    kCmdShelter,
    kCmdVideoLoss,
    kCmdAlarmIn,              // the local alarm inputs (source kind 0)
    kCmdAlarmInNetwork,       // the network cameras' alarm inputs (source kind 1)
    kCmdAlarmOut,
    kCmdUserManager,
    kCmdAddUser,
    kCmdAddGroup,
    kCmdModifyUser,
    kCmdModifyGroup,
    kCmdModifyPassword,
    kCmdDeleteUser,           // a name text
    kCmdDeleteGroup,
    kCmdDigitalChannel,
    kCmdRemoteChannelAbility,
    kCmdLocalDeviceSearch,
    kCmdRemoteAddress,
    kCmdUart,
    kCmdAutoMaintain,
    kCmdUpgradeInfo,
    kCmdConfigFile,           // get: the exported configuration; save: an import
    kCmdDecoderState,
    kCmdChannelMode,
    kCmdWifiList,
    kCmdChannelName,
    kCmdLast = kCmdChannelName
};

// Record size of a command; for kCmdNetService the size of the kind (channel). 0 for
// an unknown command or kind, kAnySize for the raw command.
constexpr int32_t ServiceRecordSize(int32_t kind)
{
    switch (kind) {
    case 0: return 516;
    case 2: return kDdnsProvidersSize;
    case 3: return 716;
    case 5: return 216;
    case 6: return 212;
    case 8: return 1720;
    case 9: return 332;
    case 10: return 208;
    case 11: return 16;
    case 12: return 472;
    case 13: return 420;
    case 14: return 1380;
    case 19: return kRtspSize;
    case 20: return 56;
    case 21: return 140;
    case 22: return 264;
    case 23: return 144;
    case 24: return 140;
    case 25: return 84;
    case 26: return 212;
    case 28: return 9064;
    case 29: return 232;
    case 32: return 228;
    case 35: return 392;
    case 45: return 168;
    case 1001: return kDdnsNamesSize;
    case 1005: return 4;
    case 1006: return 716;
    case -1004: return 2104;
    default: return 0;
    }
}

struct CommandInfo {
    int32_t size;
    bool perChannel;  // one record per channel; else one per device, whatever channel is asked
    const char* name;
};

constexpr CommandInfo CommandRecord(uint32_t command, int32_t channel = -1)
{
    switch (command) {
    case kCmdDiskControl: return {10408, false, "DiskControl"};
    case kCmdRaw93: return {kAnySize, true, "Raw93"};
    case kCmdProtocolSearchOwn: return {kProtocolDeviceListSize, false, "ProtocolSearch"};
    case kCmdFishEye: return {64, true, "FishEye"};
    case kCmdAbility: return {150, false, "Ability"};
    case kCmdVersion: return {kVersionFilled, false, "Version"};
    case kCmdNetCommon: return {2980, false, "NetCommon"};
    case kCmdNetService: return {ServiceRecordSize(channel), true, "NetService"};
    case kCmdDisk: return {10408, false, "Disk"};
    case kCmdRecordPlan: return {1372, true, "RecordPlan"};
    case kCmdSnapshotPlan: return {1356, true, "SnapshotPlan"};
    case kCmdGeneral: return {kGeneralSize, false, "General"};
    case kCmdDefaults: return {14, false, "Defaults"};
    case kCmdEncode: return {3915212, false, "Encode"};
    case kCmdDisplay: return {kDisplaySize, false, "Display"};
    case kCmdPtz: return {17172, false, "Ptz"};
    case kCmdCameraParam: return {23288, true, "CameraParam"};
    case kCmdAbnormal: return {12828, false, "Abnormal"};
    case kCmdMotion: return {2720, true, "Motion"};
    case kCmdShelter: return {2580, true, "Shelter"};
    case kCmdVideoLoss: return {2576, true, "VideoLoss"};
    case kCmdAlarmIn: return {166432, true, "AlarmIn"};
    case kCmdAlarmInNetwork: return {166432, true, "AlarmInNetwork"};
    case kCmdAlarmOut: return {528, false, "AlarmOut"};
    case kCmdUserManager: return {721972, false, "UserManager"};
    case kCmdAddUser: return {6536, false, "AddUser"};
    case kCmdAddGroup: return {6468, false, "AddGroup"};
    case kCmdModifyUser: return {6568, false, "ModifyUser"};
    case kCmdModifyGroup: return {6500, false, "ModifyGroup"};
    case kCmdModifyPassword: return {96, false, "ModifyPassword"};
    case kCmdDeleteUser: return {kNameSize, false, "DeleteUser"};
    case kCmdDeleteGroup: return {kNameSize, false, "DeleteGroup"};
    case kCmdDigitalChannel: return {1239336, false, "DigitalChannel"};
    case kCmdRemoteChannelAbility: return {216, false, "RemoteChannelAbility"};
    case kCmdLocalDeviceSearch: return {kLocalDeviceListSize, false, "LocalDeviceSearch"};
    case kCmdRemoteAddress: return {220, false, "RemoteAddress"};
    case kCmdUart: return {3256, false, "Uart"};
    case kCmdAutoMaintain: return {kAutoMaintainSize, false, "AutoMaintain"};
    case kCmdUpgradeInfo: return {kUpgradeInfoSize, false, "UpgradeInfo"};
    case kCmdConfigFile: return {65604, false, "ConfigFile"};
    case kCmdDecoderState: return {13696, false, "DecoderState"};
    case kCmdChannelMode: return {2188, false, "ChannelMode"};
    case kCmdWifiList: return {4484, false, "WifiList"};
    case kCmdChannelName: return {kChannelNameSize, false, "ChannelName"};
    default: return {0, false, nullptr};
    }
}

// How long the own maker's adapter waits for a device's answer to a save command. The
// program's save queue gives a save as long (and a margin) before it stops waiting.
constexpr int32_t kSaveWaitMs = 5000;
constexpr int32_t kLongSaveWaitMs = 15000;
constexpr int32_t kDiskControlWaitMs = 300000;  // a format or a partition may run for minutes

constexpr int32_t SaveWaitMs(uint32_t command)
{
    switch (command) {
    case kCmdDiskControl: return kDiskControlWaitMs;
    case 52: case 134: case 161: return kLongSaveWaitMs;  // the device's slow commands of its own numbers
    default: return kSaveWaitMs;
    }
}

// The device command that a save of a configuration type becomes; 0 for a type no save
// goes out for. The configuration module's save of each type sends this one.
constexpr uint32_t SaveCommand(int32_t type)
{
    switch (type) {
    case kNetCommon: return kCmdNetCommon;
    case kNetDdns: case kNetRtsp: return kCmdNetService;
    case kDisk: return kCmdDiskControl;
    case kRecordPlan: return kCmdRecordPlan;
    case kSnapshotPlan: return kCmdSnapshotPlan;
    case kGeneral: return kCmdGeneral;
    case kDefaults: return kCmdDefaults;
    case kEncode: case kEncodeSnapshot: return kCmdEncode;
    case kOutputMode: return kCmdDisplay;
    case kPtz: return kCmdPtz;
    case kCameraParam: return kCmdCameraParam;
    case kAbnormal: return kCmdAbnormal;
    case kMotion: return kCmdMotion;
    case kShelter: return kCmdShelter;
    case kVideoLoss: return kCmdVideoLoss;
    case kAlarmIn: return kCmdAlarmIn;
    case kAlarmOut: return kCmdAlarmOut;
    case kAddUser: return kCmdAddUser;
    case kAddGroup: return kCmdAddGroup;
    case kModifyUser: return kCmdModifyUser;
    case kModifyGroup: return kCmdModifyGroup;
    case kModifyPassword: return kCmdModifyPassword;
    case kDeleteUser: return kCmdDeleteUser;
    case kDeleteGroup: return kCmdDeleteGroup;
    case kDigitalChannel: return kCmdDigitalChannel;
    case kRemoteAddress: return kCmdRemoteAddress;
    case kUart: return kCmdUart;
    case kMaintain: return kCmdAutoMaintain;
    case kConfigFile: return kCmdConfigFile;
    case kChannelMode: return kCmdChannelMode;
    case kRawCommand: return kCmdRaw93;
    default:
        return type >= 0 && type < kFirstUnknown && RecordSize(type) > 0 && ServiceKind(type) != kNoServiceKind
                   ? uint32_t(kCmdNetService)
                   : 0u;
    }
}

// How long the own maker's library may wait for the device on a save of the type.
constexpr int32_t SaveWaitOfTypeMs(int32_t type)
{
    return SaveCommand(type) == 0 ? 0 : SaveWaitMs(SaveCommand(type));
}

// Kinds of the device library's own searches (commands 0xFFFE, 0xFFFF, 0x10000).
enum SearchKind : int32_t { kSearchOnvif = 1, kSearchAll = 2, kSearchMac = 7 };

}  // namespace DeviceConfig
