#pragma once

// The client pages' flows: the shell's simulated site (a recorder and a camera,
// stored and connected, the administrator logged in), log records and page pictures.
#include <QAbstractButton>
#include <QTest>

#include "cfuncwidgetmanager.h"
#include "fancymessagebox.h"
#include "localpages.h"
#include "pagepicture.h"
#include "shellflow.h"

// The operation records of one day, added through the log store and waited for.
inline bool AddOperationRows(const QList<Kalvo_LogInfo>& records, int timeoutMs = 30000)
{
    const int before = corekit::LogRows("operateLogInfo").size();
    for (const Kalvo_LogInfo& r : records)
        if (CSqlLogManager::instance()->addLog(r) != 1)
            return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (corekit::LogRows("operateLogInfo").size() >= before + records.size())
            return true;
        QTest::qWait(20);
    }
    return false;
}

inline Kalvo_LogInfo OperationRecord(int subType, const QDate& day, int secondOfDay, int device = 0, int channel = -1,
                                     const QByteArray& info = QByteArray())
{
    Kalvo_LogInfo r{};
    r.LogType = 0;
    r.SubLogType = subType;
    r.Year = day.year();
    r.Month = day.month();
    r.Day = day.day();
    r.Hour = secondOfDay / 3600;
    r.Minute = secondOfDay / 60 % 60;
    r.Second = secondOfDay % 60;
    r.DeviceID = device;
    r.ChannelID = channel;
    r.ID = -1;
    qstrncpy(r.Info, info.constData(), sizeof r.Info);
    return r;
}
