/*
 * Turns alarmlink.xml into a map of device channels, each with its linkages by kind and their
 * policies. A load replaces the whole map; lookups then go through the text that Key builds. Every
 * attribute asked for must be present: the first one missing ends the load, and what was read up
 * to there stays in the map. No lock is taken here, so a load must not overlap a lookup or the use
 * of a pointer it returned.
 */
#include "cxmlalarmlinkmanager.h"

#include <tinyxml2.h>

#include "fixedtext.h"
#include "xmlvalue.h"

using torvik::store::ReadXmlInt;

namespace {
// Reads the named attributes in order into out; false at the first one missing, the
// ones before it read.
template <std::size_t N>
bool ReadAttributes(const tinyxml2::XMLElement* element, const char* const (&names)[N], int32_t (&out)[N],
                    std::size_t& read)
{
    // The caller's read is the loop counter itself, so after a failure it holds the number of
    // values filled: 2 when the third name is missing, N when all were there.
    for (read = 0; read < N; ++read) {
        const char* value = element->Attribute(names[read]);
        if (!value)
            return false;
        out[read] = ReadXmlInt(value);
    }
    return true;
}
}  // namespace

CXmlAlarmLinkManager::CXmlAlarmLinkManager() = default;
CXmlAlarmLinkManager::~CXmlAlarmLinkManager() = default;

QString CXmlAlarmLinkManager::Key(int32_t devId, int32_t channel, int32_t channelType)
{
    // A negative device id is written unsigned, -1 as 4294967295. The colons keep the parts apart:
    // 1 and 23 give 1:23, 12 and 3 give 12:3.
    return QStringLiteral("%1:%2:%3").arg(uint32_t(devId)).arg(channel).arg(channelType);
}

const CXmlAlarmDevice* CXmlAlarmLinkManager::FindDevice(const QString& key) const
{
    const auto it = m_devices.find(key);
    // The map keeps ownership; the pointer ends when a later load clears the devices.
    return it == m_devices.end() ? nullptr : it->second.get();
}

int CXmlAlarmLinkManager::LoadFile(const char* path)
{
    if (!path)
        return NoPath;
    tinyxml2::XMLDocument doc;
    // The file is parsed before anything is cleared, so an unreadable one leaves the earlier
    // devices in place.
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS)
        return NotReadable;
    // From here on the old devices are gone, whatever the result.
    m_devices.clear();

    const tinyxml2::XMLElement* root = doc.FirstChildElement("AlarmLink");
    if (!root)
        return NoAlarmLink;

    // The order of the names fixes what each index of d, v and p means below; a change here must
    // be made there too.
    static const char* const deviceNames[] = {"DevID", "Channel", "ChannelType"};
    static const char* const linkageNames[] = {"AlarmRecord", "TimeBefore", "TimeAfter", "Emap", "Capture", "Sound"};
    static const char* const policyNames[] = {"DevID", "Channel", "window", "stayTime", "Prepoint", "Decoder",
                                              "DecoderChanner"};
    // Kinds are read in this order and not in file order, which decides the linkages already
    // present when a missing attribute stops the load.
    static const struct
    {
        const char* element;
        uint16_t kind;
    } kinds[] = {{"MotionDetecet", CXmlAlarmLinkage::MotionDetecet},
                 {"VideoLost", CXmlAlarmLinkage::VideoLost},
                 {"AlarmSensor", CXmlAlarmLinkage::AlarmSensor},
                 {"VideoShelter", CXmlAlarmLinkage::VideoShelter}};

    for (const tinyxml2::XMLElement* deviceElement = root->FirstChildElement("AlarmDevice"); deviceElement;
         deviceElement = deviceElement->NextSiblingElement("AlarmDevice")) {
        int32_t d[3] = {};
        std::size_t read = 0;
        if (!ReadAttributes(deviceElement, deviceNames, d, read))
            return MissingAttribute;
        auto owned = std::make_unique<CXmlAlarmDevice>(d[0], uint16_t(d[1]), uint16_t(d[2]));
        CXmlAlarmDevice* device = owned.get();
        // The device enters the map before its linkages are read. The plain pointer stays good
        // because only the ownership moves. A second element with the same key replaces the first.
        m_devices[Key(d[0], d[1], d[2])] = std::move(owned);

        for (const auto& k : kinds) {
            // Only the first element of a kind is read. An absent kind gets no entry, so Linkage
            // returns null for it.
            const tinyxml2::XMLElement* kindElement = deviceElement->FirstChildElement(k.element);
            if (!kindElement)
                continue;
            auto& slot = device->linkages[k.kind];
            slot = std::make_unique<CXmlAlarmLinkage>(k.kind);
            CXmlAlarmLinkage* linkage = slot.get();

            int32_t v[6] = {};
            const bool whole = ReadAttributes(kindElement, linkageNames, v, read);
            uint16_t* fields[] = {&linkage->AlarmRecord, &linkage->TimeBefore, &linkage->TimeAfter,
                                  &linkage->Emap,        &linkage->Capture,    &linkage->Sound};
            // Only the values read are assigned; the others keep the defaults of the class. With
            // TimeAfter missing, read is 2: AlarmRecord and TimeBefore are set and TimeAfter stays
            // 60.
            for (std::size_t i = 0; i < read; ++i)
                *fields[i] = uint16_t(v[i]);
            if (!whole)
                return MissingAttribute;

            for (const tinyxml2::XMLElement* policyElement = kindElement->FirstChildElement("Policy"); policyElement;
                 policyElement = policyElement->NextSiblingElement("Policy")) {
                int32_t p[7] = {};
                // An incomplete policy is not added, while those before it remain.
                if (!ReadAttributes(policyElement, policyNames, p, read))
                    return MissingAttribute;
                CXmlAlarmLinkage::Policy policy;
                policy.DevID = p[0];
                policy.Channel = uint16_t(p[1]);
                policy.window = uint16_t(p[2]);
                policy.stayTime = p[3];
                policy.Prepoint = uint16_t(p[4]);
                policy.Decoder = p[5];
                policy.DecoderChanner = uint16_t(p[6]);
                linkage->policies.push_back(policy);
            }
        }
    }
    return Loaded;
}
