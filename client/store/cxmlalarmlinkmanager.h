#pragma once

#include <QString>

#include <map>
#include <memory>

#include "cxmlalarmdevice.h"

// alarmlink.xml of the account's data folder, read once per login. Nothing writes the
// file; the entries are kept for whoever wants them.
class CXmlAlarmLinkManager
{
public:
    enum Result {
        Loaded = 0,
        NoPath = -101,
        NotReadable = -102,     // missing, unreadable or not well-formed: the entries are kept
        NoAlarmLink = -201,
        MissingAttribute = -401 // what was read before it stays
    };

    CXmlAlarmLinkManager();
    virtual ~CXmlAlarmLinkManager();

    CXmlAlarmLinkManager(const CXmlAlarmLinkManager&) = delete;
    CXmlAlarmLinkManager& operator=(const CXmlAlarmLinkManager&) = delete;

    // path: UTF-8 file name.
    int LoadFile(const char* path);

    // "devid:channel:channeltype", the device id unsigned, channel and type signed.
    static QString Key(int32_t devId, int32_t channel, int32_t channelType);

    const std::map<QString, std::unique_ptr<CXmlAlarmDevice>>& Devices() const { return m_devices; }
    const CXmlAlarmDevice* FindDevice(const QString& key) const;

private:
    std::map<QString, std::unique_ptr<CXmlAlarmDevice>> m_devices;
};
