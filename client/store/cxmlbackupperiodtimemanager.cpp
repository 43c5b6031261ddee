#include "cxmlbackupperiodtimemanager.h"

#include <tinyxml2.h>

#include "fixedtext.h"
#include "xmlvalue.h"

using torvik::store::ReadXmlInt;

CXmlBackupPeriodTimeManager::CXmlBackupPeriodTimeManager() = default;
CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager() = default;

int CXmlBackupPeriodTimeManager::LoadFile(const char* path)
{
    if (!path)
        return NoPath;
    m_weeks.clear();

    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS)
        return NotReadable;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("BackupManager");
    if (!root)
        return NoBackupManager;
    const tinyxml2::XMLElement* weeks = root->FirstChildElement("Weeks");
    if (!weeks)
        return Loaded;
    for (const tinyxml2::XMLElement* week = weeks->FirstChildElement("Week"); week;
         week = week->NextSiblingElement("Week")) {
        auto record = std::make_unique<CXmlBackupWeek>();
        record->WeekNo = ReadXmlInt(week->Attribute("WeekNo"));
        int32_t position = 0;
        for (const tinyxml2::XMLElement* period = week->FirstChildElement("Period"); period;
             period = period->NextSiblingElement("Period")) {
            auto p = std::make_unique<CXmlBackupPeriod>();
            p->Position = position++;
            p->Status = ReadXmlInt(period->Attribute("Status"));
            p->StartTime = ReadXmlInt(period->Attribute("StartTime"));
            p->EndTime = ReadXmlInt(period->Attribute("EndTime"));
            record->Periods.push_back(std::move(p));
        }
        m_weeks.push_back(std::move(record));
    }
    return Loaded;
}
