#pragma once

#include <cstdint>
#include <vector>

// The linkage of one alarm kind of a device channel (alarmlink.xml).
class CXmlAlarmLinkage
{
public:
    // Kinds, numbered by this store (not the alarm kinds of the alarm reports).
    enum Kind : uint16_t { AlarmSensor = 0, MotionDetecet = 1, VideoShelter = 2, VideoLost = 3 };

    struct Policy
    {
        int32_t DevID = 0;
        uint16_t Channel = 0;
        uint16_t Prepoint = 0;
        uint16_t window = 0;
        int32_t stayTime = 0;
        int32_t Decoder = 0;
        uint16_t DecoderChanner = 0;
    };

    explicit CXmlAlarmLinkage(uint16_t kind)
        : kind(kind)
    {
    }
    virtual ~CXmlAlarmLinkage() = default;

    uint16_t kind;
    uint16_t Emap = 0;
    uint16_t Capture = 0;
    uint16_t Sound = 0;
    uint16_t AlarmRecord = 0;
    uint16_t TimeBefore = 10;
    uint16_t TimeAfter = 60;
    std::vector<Policy> policies;  // in file order
};
