#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>

#include "csqlitestore.h"
#include "localrecordfileinfo.h"
#include "localrecordplan.h"

// storage.db of the account's data folder: one row per closed recording file
// (ManualRecord) and one per window record plan (Plan). File rows live only in the
// database; the plans live in the record-settings table, which this store fills.
class CStorageManager : public QObject
{
public:
    static CStorageManager* GetInstance();

    // Opens storage.db in the current data folder (the application folder while it is
    // empty); the account changed. A file that cannot be opened is kept as it is and
    // reported through the user callback (7, 0).
    bool Reopen(const QString& folder);

    // Inserts the row of a closed recording file. Refuses a null entry and a path that
    // is not UTF-8 (it could not be found again).
    bool AddRecordFile(const LocalRecordFileInfo* entry);

    // Replaces out with the files of the device channel that overlap [start, end] (ends
    // included), of one type or, for type 0, of every type; a file missing on disk is
    // listed only when its type is 2. Returns the number of entries.
    int QueryRecordFiles(int32_t devId, int32_t channel, int64_t start, int64_t end, QList<LocalRecordFileInfo>& out,
                         int32_t type);

    // Start and end of the recording of the channel that starts at start.
    bool GetManualRecordTimes(int32_t devId, int32_t channel, int64_t start, int64_t* outStart, int64_t* outEnd);

    // Replaces out with the ten oldest file rows on the record drives (all drives when
    // none is given): a row is on a drive when its FileDriver is the drive's first
    // letter or, for a drive that is a folder, when its path lies inside that folder.
    bool ListOldestRecordFiles(QList<LocalRecordFileInfo>& out, const QList<QByteArray>& drives);

    // Frees space: deletes the ten oldest files of the drives and their rows. A file is
    // deleted only when it lies inside one of the drive folders; a missing file only
    // loses its row; a file that is kept keeps its row. Returns the rows removed.
    int DeleteOldestRecordFiles(const QList<QByteArray>& drives);
    bool DeleteRecordFileRow(const QString& path);

    bool AddPlan(const LocalRecordPlan* plan);
    // Writes the plan's values into the row of its window (a window without a row stays without).
    bool UpdatePlan(const LocalRecordPlan* plan);

    // Gives the record-settings table's plan of a window, creating it with its defaults;
    // null skips the row.
    using PlanFor = std::function<LocalRecordPlan*(int32_t window)>;
    // Reads every Plan row; when the select ran, holds tableLock (when given) while it
    // sets each window's plan from its row.
    bool LoadAllPlans(QMutex* tableLock, const PlanFor& planFor);

private:
    CStorageManager();

    QMutex m_fileLock;  // the file table's statements
    CSqliteStore m_db;
};
