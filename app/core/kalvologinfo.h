#pragma once

#include <cstdint>

#include <QMetaType>

// One operation, alarm or device log entry (376 bytes), as the library hands it out
// and the log database keeps it. The library's public header does not carry it yet;
// when it does, this header should include that one instead.
struct Kalvo_LogInfo
{
    int32_t LogType;      // 0 operation, 1 alarm
    int32_t SubLogType;   // alarms: 0 video loss, 1 input, 2 motion, 3 analysis, 4 blind, 5 disk full, 6 disk error
    int32_t Year;
    int32_t Month;
    int32_t Day;
    int32_t Reserved5;
    int32_t Hour;
    int32_t Minute;
    int32_t Second;
    int32_t Reserved9;
    int32_t DeviceID;     // 0 or below: none
    int32_t ChannelID;    // below 0: none
    char DeviceName[64];
    int32_t ID;           // row id; -1 in a new record
    char Info[256];       // local 8-bit text
    int32_t Status;       // alarms: 0 or 1
};
static_assert(sizeof(Kalvo_LogInfo) == 376, "Kalvo_LogInfo is 376 bytes");

Q_DECLARE_METATYPE(Kalvo_LogInfo)
