/*
 * Creates the one settings table on first use.
 */
#include "crecordsettingtable.h"

CRecordSettingTable* CRecordSettingTable::GetInstance()
{
    // Concurrent first calls still build one; program exit doesn't destroy it.
    static CRecordSettingTable* table = new CRecordSettingTable;
    return table;
}
