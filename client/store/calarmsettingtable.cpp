#include "calarmsettingtable.h"

CAlarmSettingTable* CAlarmSettingTable::GetInstance()
{
    static CAlarmSettingTable* table = new CAlarmSettingTable;
    return table;
}

AlarmChannelSettings* CAlarmSettingTable::RecordFor(int32_t key, int32_t deviceId, int32_t channel)
{
    auto [it, created] = m_records.try_emplace(key);
    if (created) {
        it->second.DevID = deviceId;
        it->second.Channel = channel;
    }
    return &it->second;
}

bool CAlarmSettingTable::Find(int32_t key, AlarmChannelSettings& out)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_records.find(key);
    if (it == m_records.end())
        return false;
    out = it->second;
    return true;
}
