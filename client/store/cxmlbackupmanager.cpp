#include "cxmlbackupmanager.h"

#include <QByteArray>

#include <tinyxml2.h>

#include "fixedtext.h"
#include "xmlvalue.h"

using torvik::store::ReadXmlInt;

CXmlBackUpManager::CXmlBackUpManager() = default;
CXmlBackUpManager::~CXmlBackUpManager() = default;

int CXmlBackUpManager::LoadFile(const char* path)
{
    if (!path)
        return NoPath;
    m_channels.clear();
    m_disks.clear();

    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS)
        return NotReadable;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("BackupManager");
    if (!root)
        return NoBackupManager;

    if (const tinyxml2::XMLElement* main = root->FirstChildElement("Maininfo")) {
        m_packetTime = ReadXmlInt(main->Attribute("PacketTime"));
        m_reserveTime = ReadXmlInt(main->Attribute("Reservetime"));
        m_linkPacketTime = ReadXmlInt(main->Attribute("Linkpackettime"));
        m_cover = ReadXmlInt(main->Attribute("Cover")) != 0 ? 1 : 0;
        if (const char* name = main->Attribute("Name"))
            fixedtext::PutCut(m_name, sizeof m_name, QByteArray(name));
        for (const tinyxml2::XMLElement* disk = main->FirstChildElement("Disk"); disk;
             disk = disk->NextSiblingElement("Disk")) {
            auto record = std::make_unique<CXmlBackupDisk>();
            record->DiskId = ReadXmlInt(disk->Attribute("Diskid"));
            m_disks.push_back(std::move(record));
        }
    }

    const tinyxml2::XMLElement* channels = root->FirstChildElement("ChannelS");
    if (!channels)
        return Loaded;
    for (const tinyxml2::XMLElement* channel = channels->FirstChildElement("Channel"); channel;
         channel = channel->NextSiblingElement("Channel")) {
        auto record = std::make_unique<CXmlBackupChannel>();
        record->DevID = ReadXmlInt(channel->Attribute("DevID"));
        record->ChannelNo = ReadXmlInt(channel->Attribute("ChannelNo"));
        record->ChannelType = ReadXmlInt(channel->Attribute("channeltype"));
        const char* name = channel->Attribute("Name");
        if (!name)
            return ChannelWithoutName;
        fixedtext::PutCut(record->Name, sizeof record->Name, QByteArray(name));
        m_channels.push_back(std::move(record));
    }
    return Loaded;
}
