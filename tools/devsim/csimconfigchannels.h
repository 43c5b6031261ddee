#pragma once

#include "csimconfigdefaults.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class CSimDevice;

// A recorder's digital channels and the remote devices behind them: the other devices
// of the fleet, as the recorder finds them on its network.
namespace SimConfigChannels {

// The digital-channel record: a block per channel after the record's head, each with
// its remote sources.
constexpr int kRecordSize = 1239336;
constexpr int kChannels = 296;
constexpr int kChannelSize = 19356;
constexpr int kMaxChannels = 64;
constexpr int kChannelEnable = 0;
constexpr int kChannelMode = 4;
constexpr int kChannelSelected = 12;
constexpr int kEntries = 20;
constexpr int kEntrySize = 604;
constexpr int kMaxEntries = 32;
constexpr int kEntryUser = 1;
constexpr int kEntryPassword = 65;
constexpr int kEntryAddress = 129;
constexpr int kEntryPort = 264;
constexpr int kEntryChannel = 268;
constexpr int kEntryStream = 344;

// The digital-channel record: channel i shows peer i (round the fleet), channel 0
// also lists the next peer as a second source.
QByteArray DigitalChannel(const SimConfigDefaults::SDevice& device, const QList<CSimDevice*>& peers);

// An address change of a fleet device found by a search (the 220-byte request): the
// peer named by the request's MAC text, else its name, else (for the channel's own
// device, type 3) the source of the recorder's channel in `channels`, takes the new
// address when the request's user and password are its own. 0 or a device error.
int32_t Readdress(const QByteArray& request, const QList<CSimDevice*>& peers, const QByteArray& channels);

}  // namespace SimConfigChannels
