#pragma once

#include <cstdint>

// One time period of a backup week (backupPeriod.xml).
class CXmlBackupPeriod
{
public:
    virtual ~CXmlBackupPeriod() = default;

    int32_t Position = 0;  // 0 for the week's first period
    int32_t Status = 0;
    int32_t StartTime = 0;
    int32_t EndTime = 0;
};
