#pragma once

#include <memory>
#include <vector>

#include "cxmlbackupweek.h"

// backupPeriod.xml of the account's data folder: the weekly periods of the backup plan.
// Read once per login; nothing writes the file.
class CXmlBackupPeriodTimeManager
{
public:
    enum Result {
        Loaded = 0,
        NoPath = -101,         // nothing changed
        NotReadable = -102,    // missing, unreadable or not well-formed: no weeks
        NoBackupManager = -201 // no weeks
    };

    CXmlBackupPeriodTimeManager();
    virtual ~CXmlBackupPeriodTimeManager();

    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager&) = delete;
    CXmlBackupPeriodTimeManager& operator=(const CXmlBackupPeriodTimeManager&) = delete;

    // path: UTF-8 file name.
    int LoadFile(const char* path);

    const std::vector<std::unique_ptr<CXmlBackupWeek>>& Weeks() const { return m_weeks; }

private:
    std::vector<std::unique_ptr<CXmlBackupWeek>> m_weeks;
};
