#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cxmlbackupchannel.h"
#include "cxmlbackupdisk.h"

// backup.xml of the account's data folder: the backup plan's main values, its disks and
// its channels. Read once per login; nothing writes the file.
class CXmlBackUpManager
{
public:
    enum Result {
        Loaded = 0,
        NoPath = -101,            // nothing changed
        NotReadable = -102,       // missing, unreadable or not well-formed: lists empty
        NoBackupManager = -201,   // lists empty
        ChannelWithoutName = -202 // the channels before it are kept
    };

    CXmlBackUpManager();
    virtual ~CXmlBackUpManager();

    CXmlBackUpManager(const CXmlBackUpManager&) = delete;
    CXmlBackUpManager& operator=(const CXmlBackUpManager&) = delete;

    // path: UTF-8 file name.
    int LoadFile(const char* path);

    const std::vector<std::unique_ptr<CXmlBackupChannel>>& Channels() const { return m_channels; }
    int32_t PacketTime() const { return m_packetTime; }
    uint8_t Cover() const { return m_cover; }
    int32_t Linkpackettime() const { return m_linkPacketTime; }
    int32_t Reservetime() const { return m_reserveTime; }
    const char* Name() const { return m_name; }
    const std::vector<std::unique_ptr<CXmlBackupDisk>>& Disks() const { return m_disks; }

private:
    std::vector<std::unique_ptr<CXmlBackupChannel>> m_channels;
    int32_t m_packetTime = 15;
    uint8_t m_cover = 0;
    int32_t m_linkPacketTime = 1;
    int32_t m_reserveTime = 5;
    char m_name[256] = {};  // UTF-8, cut at a character boundary
    std::vector<std::unique_ptr<CXmlBackupDisk>> m_disks;
};
