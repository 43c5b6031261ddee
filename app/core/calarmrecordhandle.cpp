/*
 * Turns alarm signals into channel recordings. instance() creates the one handle and connects it
 * to the facade; an alarm then has to pass the setting and the kind filter before its channel's
 * recorder is found or made and started. The recorder ends the recording by its own timer, so
 * nothing here stops it.
 */
#include "calarmrecordhandle.h"

#include "appsettings.h"
#include "calarmrecord.h"
#include "cgloballogic.h"
#include "ctoastentry.h"

namespace {
CAlarmRecordHandle* g_instance = nullptr;
}

CAlarmRecordHandle* CAlarmRecordHandle::current()
{
    return g_instance;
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
    // The recorders are created without a parent, so the map is their only owner.
    qDeleteAll(m_recorders);
}

void CAlarmRecordHandle::onAlarmInfo(Kalvo_LogInfo record)
{
    if (!AppSettings::getAlarmRecord())
        return;
    if (record.SubLogType != 2 && record.SubLogType != 1)
        return;
    // Device 7, channel 2 gives "7:2"; the recorder keeps the kind of the alarm that created it.
    const QString key = QStringLiteral("%1:%2").arg(record.DeviceID).arg(record.ChannelID);
    CAlarmRecord* recorder = m_recorders.value(key);
    if (!recorder) {
        recorder = new CAlarmRecord(record.DeviceID, record.ChannelID, record.SubLogType, kRecordSeconds);
        m_recorders.insert(key, recorder);
    }
    const int result = recorder->start();
    // The operator asked for recordings on alarm: a refusal is told once a run, never
    // passed over as though the channel were recording.
    if (result < 0 && !m_refusalTold) {
        m_refusalTold = true;
        CToastEntry::showMessage(tr("Recording on alarm: %1").arg(CGlobalLogic::errorString(result)));
    }
}
