/*
 * Holds one alarm settings record per device channel in an ordered map and creates a record on
 * first request.
 */
#include "calarmsettingtable.h"

CAlarmSettingTable* CAlarmSettingTable::GetInstance()
{
    static CAlarmSettingTable* table = new CAlarmSettingTable;
    return table;
}

AlarmChannelSettings* CAlarmSettingTable::RecordFor(int32_t deviceId, int32_t channel, bool* created)
{
    // An existing record is left unchanged; pointers handed out earlier stay valid after an
    // insert.
    auto [it, added] = m_records.try_emplace({deviceId, channel});
    if (added) {
        it->second.DevID = deviceId;
        it->second.Channel = channel;
    }
    if (created)
        *created = added;
    return &it->second;
}

const AlarmChannelSettings* CAlarmSettingTable::Find(int32_t deviceId, int32_t channel) const
{
    auto it = m_records.find({deviceId, channel});
    return it == m_records.end() ? nullptr : &it->second;
}
