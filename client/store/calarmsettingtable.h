#pragma once

#include <QMutex>

#include <map>

#include "alarmchannelsettings.h"

// The account's alarm settings per device channel, as loaded from the alarm settings store.
class CAlarmSettingTable
{
public:
    static CAlarmSettingTable* GetInstance();

    QMutex& Mutex() { return m_mutex; }
    // The record of a key, created with its defaults when missing. Mutex() held.
    AlarmChannelSettings* RecordFor(int32_t key, int32_t deviceId, int32_t channel);
    bool Find(int32_t key, AlarmChannelSettings& out);

private:
    CAlarmSettingTable() = default;
    QMutex m_mutex;
    std::map<int32_t, AlarmChannelSettings> m_records;
};
