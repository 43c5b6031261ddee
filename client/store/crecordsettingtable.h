#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>

#include <map>
#include <optional>

#include "localrecordplan.h"

// The account's PC record settings (config.ini of the data folder, group Record), the
// state the record module keeps for them and the window record plans.
class CRecordSettingTable
{
public:
    static CRecordSettingTable* GetInstance();

    // Guards every field below; taken before anything else of the recording.
    QMutex& Mutex() { return m_mutex; }

    // Seconds of one plan-recording file: PackageTime minutes, or the test's length.
    qint64 PackageSeconds() const;
    // The plan-recording folder of a record folder: its "Records" folder.
    static QByteArray PlanFolderOf(const QByteArray& disk);

    bool isCover = false;
    int leaveSpace = 5000;  // MiB left free on a record folder's disk
    int packageTime = 0;    // minutes per plan-recording file
    QList<QByteArray> disks;
    bool ready = false;        // a record folder with room was chosen
    QByteArray recordFolder;   // where plan recordings go
    // The disk watch's last choice, with the disks and reserve it was made for: a start
    // by hand takes it from here, since a disk may be slow to measure.
    struct Measure
    {
        QList<QByteArray> disks;
        int reserve = 0;
        QByteArray disk;  // the chosen one; empty when none has room
        qint64 room = 0;  // MiB beyond the reserve
    };
    std::optional<Measure> measured;
    int packageSecondsForTest = 0;  // above 0: the file length in seconds
    std::map<int32_t, LocalRecordPlan> plans;  // by window

private:
    CRecordSettingTable() = default;
    QMutex m_mutex;
};
