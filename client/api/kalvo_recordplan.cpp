// Exports: the PC record settings and the window record plans.
#include <QStringList>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cinisettings.h"
#include "crecordsettingtable.h"
#include "clogicmdl.h"
#include "crecordmdl.h"
#include "cstoragemanager.h"
#include "kalvo_client.h"
#include "librarystate.h"

// Keeps the recording settings and the record plan of each window in one shared table guarded by
// its mutex, and writes changes through to lasting storage. Settings go from the caller into the
// table and then to config.ini; plans go into the table and then to the storage manager. Reads are
// answered from the table alone, under the same lock. The lock is let go before the file or the
// store is touched, so slow writes do not hold up readers. The exports for plan devices and plan
// times return 0 and keep nothing.
KALVO_API int32_t Kalvo_Client_SetRecordSettings(const RecordSettingsInfo* settings)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!settings)
        return 0;
    // The disks are built in two forms, bytes for the table and text for the ini file. Doing it
    // before the lock keeps the locked part down to plain assignments.
    QList<QByteArray> disks;
    QStringList diskTexts;
    for (const std::string& disk : settings->Disks) {
        disks.append(QByteArray::fromStdString(disk));
        diskTexts.append(QString::fromLocal8Bit(disk.c_str()));
    }
    {
        CRecordSettingTable* table = CRecordSettingTable::GetInstance();
        // The four values change under one lock, so GetRecordSettings cannot return new disks with
        // an old package time. The block ends the lock before the measuring and the file writes
        // below.
        QMutexLocker lock(&table->Mutex());
        table->isCover = settings->IsCover;
        table->disks = disks;
        table->leaveSpace = settings->LeaveSpace;
        table->packageTime = settings->PackageTime;
    }
    // A record button pressed next finds the new disks measured.
    if (CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl(); router && router->Record())
        router->Record()->MeasureSoon();
    CIniSettings ini(CClientContext::GetInstance()->DataFolderOrAppFolder() + QStringLiteral("/config.ini"));
    ini.SetValue(QStringLiteral("Record/IsCover"), settings->IsCover);
    ini.SetValue(QStringLiteral("Record/LeaveSpace"), settings->LeaveSpace);
    ini.SetValue(QStringLiteral("Record/PackageTime"), settings->PackageTime);
    ini.SetValue(QStringLiteral("Record/Disks"), diskTexts);
    // Pushes the values out before success is reported, rather than leaving them to a later write.
    ini.Sync();
    return 1;
}

KALVO_API int32_t Kalvo_Client_GetRecordSettings(RecordSettingsInfo* settings)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!settings)
        return 0;
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    // Held until the return, so the caller's copy comes from one state of the table.
    QMutexLocker lock(&table->Mutex());
    settings->IsCover = table->isCover;
    settings->LeaveSpace = table->leaveSpace;
    settings->PackageTime = table->packageTime;
    // The loop below appends. Without this, a struct used twice with two disks would end up
    // listing four.
    settings->Disks.clear();
    for (const QByteArray& disk : table->disks)
        settings->Disks.push_back(disk.toStdString());
    return 1;
}

KALVO_API int32_t Kalvo_Client_SetRecordPlan(const LocalRecordPlan* plan)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!plan)
        return 0;
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    bool created = false;
    {
        QMutexLocker lock(&table->Mutex());
        // Adds a plan only if the window has none, and inserted tells which case it was. The
        // assignment after it then stores the caller's plan in both cases.
        auto [slot, inserted] = table->plans.try_emplace(plan->window);
        slot->second = *plan;
        created = inserted;
    }
    // The store's statements need no lock of the table; the record plans see the
    // change at their next pass.
    CStorageManager* store = CStorageManager::GetInstance();
    // A window's first plan is added to the store and then updated; a later plan for the same
    // window goes straight to the update. The flag was taken under the lock because the table now
    // holds the window either way.
    if (created)
        store->AddPlan(plan);
    store->UpdatePlan(plan);
    return 1;
}

KALVO_API int32_t Kalvo_Client_GetRecordPlan(int32_t window, LocalRecordPlan* plan)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!plan)
        return 0;
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&table->Mutex());
    // Looked up with find because indexing the map would insert an empty plan for an unknown
    // window, and SetRecordPlan would then no longer see that window as new.
    const auto found = table->plans.find(window);
    if (found == table->plans.end())
        return -1;
    *plan = found->second;
    return 1;
}

KALVO_API int32_t Kalvo_Client_AddRecordPlanDevice(Kalvo_RecordPlanDevice)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_GetAllRecordPlanDevices(int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_AddRecordPlanTime(int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_GetRecordPlanTimeByIDandChannel(int32_t, int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}
