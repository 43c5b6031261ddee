#include "calarmrecordhandle.h"

#include "appsettings.h"
#include "calarmrecord.h"
#include "cgloballogic.h"

namespace {
CAlarmRecordHandle* g_instance = nullptr;
}

CAlarmRecordHandle* CAlarmRecordHandle::instance()
{
    if (!g_instance) {
        g_instance = new CAlarmRecordHandle;
        QObject::connect(CGlobalLogic::instance(), &CGlobalLogic::alarmInfo, g_instance,
                         &CAlarmRecordHandle::onAlarmInfo);
    }
    return g_instance;
}

void CAlarmRecordHandle::destroy()
{
    delete g_instance;
    g_instance = nullptr;
}

CAlarmRecordHandle::CAlarmRecordHandle(QObject* parent)
    : QObject(parent)
{
}

CAlarmRecordHandle::~CAlarmRecordHandle()
{
    qDeleteAll(m_recorders);
}

void CAlarmRecordHandle::onAlarmInfo(Kalvo_LogInfo record)
{
    if (!AppSettings::getAlarmRecord())
        return;
    if (record.SubLogType != 2 && record.SubLogType != 1)
        return;
    const QString key = QStringLiteral("%1:%2").arg(record.DeviceID).arg(record.ChannelID);
    CAlarmRecord* recorder = m_recorders.value(key);
    if (!recorder) {
        recorder = new CAlarmRecord(record.DeviceID, record.ChannelID, record.SubLogType, kRecordSeconds);
        m_recorders.insert(key, recorder);
    }
    recorder->start();
}
