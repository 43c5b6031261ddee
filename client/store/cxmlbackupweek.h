#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cxmlbackupperiod.h"

// One week of a backup plan with its periods in file order (backupPeriod.xml).
class CXmlBackupWeek
{
public:
    virtual ~CXmlBackupWeek() = default;

    int32_t WeekNo = 0;
    std::vector<std::unique_ptr<CXmlBackupPeriod>> Periods;
};
