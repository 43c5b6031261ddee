#pragma once

#include <cstdint>

// A target disk of a backup plan (backup.xml).
class CXmlBackupDisk
{
public:
    virtual ~CXmlBackupDisk() = default;

    int32_t DiskId = 0;
};
