#pragma once

#include "csimfleet.h"

#include <QByteArray>

#include <cstdint>

// What a simulated device holds in each configuration record before anybody saved one:
// counts from the fleet file (channels, alarm inputs and outputs), every ability on,
// texts filled, all other bytes zero.
namespace SimConfigDefaults {

struct SDevice {
    SSimDeviceConfig config;
    quint16 port = 0;          // the port it really listens on
    QStringList channelNames;  // one per channel, already filled in
};

// The record of a device command (DeviceConfig::Command) for a channel; empty for a
// command that has no record to read.
QByteArray Record(uint32_t command, int32_t channel, const SDevice& device);

// The channel names of a device: the fleet's, then "CAM01", "CAM02", ...
QStringList ChannelNames(const SSimDeviceConfig& config);

// The IPv4 word of a dotted address: first octet in the lowest byte.
uint32_t Ipv4Word(const QString& dotted);

}  // namespace SimConfigDefaults
