/*
 * Derives the recording file length and plan folder from the shared settings.
 */
#include "crecordsettingtable.h"

CRecordSettingTable* CRecordSettingTable::GetInstance()
{
    static CRecordSettingTable* table = new CRecordSettingTable;
    return table;
}

qint64 CRecordSettingTable::PackageSeconds() const
{
    // Widened before multiplying, so large minute counts cannot overflow an int; 10 minutes give
    // 600.
    return packageSecondsForTest > 0 ? packageSecondsForTest : qint64(packageTime) * 60;
}

QByteArray CRecordSettingTable::PlanFolderOf(const QByteArray& disk)
{
    // Record folders are given with or without their final separator.
    if (disk.isEmpty() || disk.endsWith('/') || disk.endsWith('\\'))
        return disk + "Records";
    return disk + "/Records";
}
