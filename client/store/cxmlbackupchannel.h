#pragma once

#include <cstdint>

// A channel that a backup plan covers (backup.xml).
class CXmlBackupChannel
{
public:
    virtual ~CXmlBackupChannel() = default;

    int32_t ChannelType = 0;
    int32_t DevID = 0;
    int32_t ChannelNo = 0;
    char Name[36] = {};  // UTF-8, cut at a character boundary
};
