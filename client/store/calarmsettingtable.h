#pragma once

#include <QMutex>

#include <map>
#include <utility>

#include "alarmchannelsettings.h"

// The account's alarm settings per device channel, as loaded from the alarm settings
// store. Keyed by device and channel apart: any channel number keeps its own record.
class CAlarmSettingTable
{
public:
    static CAlarmSettingTable* GetInstance();

    QMutex& Mutex() { return m_mutex; }
    // The channel's record, created with its defaults when missing. Mutex() held.
    AlarmChannelSettings* RecordFor(int32_t deviceId, int32_t channel, bool* created = nullptr);
    // Mutex() held.
    const AlarmChannelSettings* Find(int32_t deviceId, int32_t channel) const;

private:
    CAlarmSettingTable() = default;
    QMutex m_mutex;
    std::map<std::pair<int32_t, int32_t>, AlarmChannelSettings> m_records;
};
