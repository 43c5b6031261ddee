#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "kalvologinfo.h"

class CAlarmRecord;

// Recording on alarm: a motion or alarm-input alarm of a device channel records that
// channel on the PC for a short time, when the operator has switched it on. One
// recorder per channel, kept until the handle goes. GUI thread.
class CAlarmRecordHandle : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRecordSeconds = 15;

    // Created on the first call and connected to the facade's alarms.
    static CAlarmRecordHandle* instance();
    // The handle if program start has made it, else null.
    static CAlarmRecordHandle* current();
    static void destroy();

    explicit CAlarmRecordHandle(QObject* parent = nullptr);
    ~CAlarmRecordHandle() override;

    // The recorder of "<device>:<channel>", or null.
    CAlarmRecord* recorder(const QString& key) const { return m_recorders.value(key); }
    int recorderCount() const { return int(m_recorders.size()); }

public slots:
    void onAlarmInfo(Kalvo_LogInfo record);

private:
    QMap<QString, CAlarmRecord*> m_recorders;
    bool m_refusalTold = false;
};
