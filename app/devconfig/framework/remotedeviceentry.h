#pragma once

// The device's digital-channel record (configuration type 61) as the digital channel
// pages and the decoder wall read it: one block per digital channel, each with a list
// of remote-device entries. The layout is the device's wire format.
#include <cstdint>

#include "configrecord.h"

namespace remotedevice {

inline constexpr int32_t kRecordSize = configrecord::kSize<ConfigType::kDigitalChannel>;
inline constexpr int32_t kChannelsOffset = 296;
inline constexpr int32_t kChannelSize = 19356;
inline constexpr int kMaxChannels = 64;

// The record's head, by offset.
inline constexpr int32_t kSyncLocked = 0;        // byte: the time-sync box stays disabled
inline constexpr int32_t kHasSyncMode = 1;       // byte: per-channel time-sync modes in kSyncMode
inline constexpr int32_t kShowSyncModeList = 2;  // byte: a mode list instead of the box
inline constexpr int32_t kHasDecodePriority = 3; // byte
inline constexpr int32_t kChannelCount = 4;      // int32, at most kMaxChannels
inline constexpr int32_t kFirstChannel = 8;      // int32: channel i is shown as kFirstChannel + i + 1
inline constexpr int32_t kDecodeLevels = 12;     // 7 x uint32, the decode choices' values
inline constexpr int kDecodeLevelCount = 7;
inline constexpr int32_t kDecodePriority = 40;   // 64 x uint32, per channel
inline constexpr int32_t kSyncMode = 1239080;    // 64 x int32, per channel, 0..3

// A channel's block, by offset within it.
inline constexpr int32_t kChannelEnable = 0;       // byte, non-zero enabled
inline constexpr int32_t kChannelConnectMode = 4;  // int32: 0 one remote source, else a tour
inline constexpr int32_t kChannelTourTime = 8;     // int32: seconds on each source of a tour
inline constexpr int32_t kChannelSelected = 12;    // uint32: 1-based entry in use, 0 none
inline constexpr int32_t kChannelFlag = 16;        // byte
inline constexpr int32_t kEntriesOffset = 20;
inline constexpr int32_t kEntrySize = 604;
inline constexpr int kMaxEntries = 32;

// An entry, by offset within it. Texts keep a terminating zero inside their field.
inline constexpr int32_t kEnable = 0;  // byte: takes part in the channel's tour
inline constexpr int32_t kUserName = 1;
inline constexpr int32_t kUserNameWidth = 64;
inline constexpr int32_t kPassword = 65;
inline constexpr int32_t kPasswordWidth = 64;
inline constexpr int32_t kAddress = 129;  // empty marks an unused entry
inline constexpr int32_t kAddressWidth = 131;
inline constexpr int32_t kProtocol = 260;  // 0 own protocol, 1 ONVIF, 2 MAC, 3 NAT
inline constexpr int32_t kPort = 264;
inline constexpr int32_t kRemoteChannel = 268;  // counted from 0
inline constexpr int32_t kConfigName = 276;
inline constexpr int32_t kConfigNameWidth = 64;
inline constexpr int32_t kDeviceType = 340;
inline constexpr int32_t kStream = 344;  // 0 main, 1 extra

static_assert(kChannelsOffset + kMaxChannels * kChannelSize <= kSyncMode);
static_assert(kSyncMode + kMaxChannels * 4 == kRecordSize);
static_assert(kEntriesOffset + kMaxEntries * kEntrySize <= kChannelSize);

// Where channel i's block starts in the record; -1 outside 0..63.
constexpr int64_t channelOffset(int channel)
{
    return channel >= 0 && channel < kMaxChannels ? kChannelsOffset + int64_t(channel) * kChannelSize : -1;
}

// Where entry k (0-based) of channel i starts in the record; -1 outside the tables.
constexpr int64_t entryOffset(int channel, int entry)
{
    return channelOffset(channel) < 0 || entry < 0 || entry >= kMaxEntries
               ? -1
               : channelOffset(channel) + kEntriesOffset + int64_t(entry) * kEntrySize;
}

}  // namespace remotedevice
