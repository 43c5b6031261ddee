#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <map>

#include "localrecordplan.h"

// The account's local record settings (per-user config.ini, group Record).
class CRecordSettingTable
{
public:
    static CRecordSettingTable* GetInstance();

    // Taken before a plan's own lock by everything that reads or writes the settings.
    QMutex& Mutex() { return m_mutex; }

    // Fields below are read and written with Mutex() held.
    bool isCover = false;
    int leaveSpace = 0;
    int packageTime = 30;  // minutes per plan-recording file
    QList<QByteArray> disks;
    std::map<int32_t, LocalRecordPlan> plans;  // by window

private:
    CRecordSettingTable() = default;
    QMutex m_mutex;
};
