#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "cxmlalarmlinkage.h"

// One AlarmDevice element of alarmlink.xml: a device channel and its linkages by kind.
class CXmlAlarmDevice
{
public:
    CXmlAlarmDevice(int32_t devId, uint16_t channel, uint16_t channelType)
        : DevID(devId)
        , Channel(channel)
        , ChannelType(channelType)
    {
    }
    virtual ~CXmlAlarmDevice() = default;

    CXmlAlarmDevice(const CXmlAlarmDevice&) = delete;
    CXmlAlarmDevice& operator=(const CXmlAlarmDevice&) = delete;

    // The linkage of a kind, or null when the element had none.
    const CXmlAlarmLinkage* Linkage(uint16_t kind) const
    {
        const auto it = linkages.find(kind);
        return it == linkages.end() ? nullptr : it->second.get();
    }

    int32_t DevID;
    uint16_t Channel;
    uint16_t ChannelType;
    std::map<uint16_t, std::unique_ptr<CXmlAlarmLinkage>> linkages;
};
