// Exports: the recordings this computer made, and their conversion to AVI.
#include <cstddef>
#include <cstring>

#include <QList>

#include "cplaybackhandle.h"
#include "cstoragemanager.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "playerutils.h"

// Looks up recordings kept on this computer and converts a recording to AVI. A by-channel query
// takes its matches from the storage manager, and FillRecord copies as many as fit into the
// caller's array. The count is the array's capacity on the way in and the number of entries
// written on the way out. The by-window and device queries do no lookup and answer with fixed
// results. The asserts pin the entry's layout, so a changed struct stops the build instead of
// shifting fields under callers.
static_assert(sizeof(Kalvo_RecordInfo) == 160, "record entry is 160 bytes");
// EndTime starts at 152 and the entry is 160 bytes, so those last eight bytes close the record and
// no field can follow it.
static_assert(offsetof(Kalvo_RecordInfo, Provider) == 28 && offsetof(Kalvo_RecordInfo, FileName) == 32 &&
                  offsetof(Kalvo_RecordInfo, StartTime) == 144 && offsetof(Kalvo_RecordInfo, EndTime) == 152,
              "record entry layout");
static_assert(sizeof(LocalRecordFileInfo::FilePath) <= sizeof(Kalvo_RecordInfo::FileName),
              "a stored path always fits the record's file name");

namespace {

// Extra is left alone: the caller's array keeps what it held there.
void FillRecord(const LocalRecordFileInfo& e, Kalvo_RecordInfo& r)
{
    r.DeviceID = e.DevID;
    r.Channel = e.Channel;
    r.Window = e.Wnd;
    r.Source = 0;
    r.Type = e.Type;
    r.FileSize = e.FileSize;
    r.Provider = e.Provider;
    // PutCut could shorten a path, but the assert on the two widths means a stored path has room
    // here.
    fixedtext::PutCut(r.FileName, sizeof r.FileName, e.FilePath, sizeof e.FilePath);
    r.StartTime = int64_t(e.StartTime);
    r.EndTime = int64_t(e.EndTime);
}

}  // namespace

KALVO_API int32_t Kalvo_Client_QureyLocalRecordByChannel(int32_t deviceId, int32_t channel, int64_t start,
                                                         int64_t end, int32_t type, Kalvo_RecordInfo* records,
                                                         int32_t* count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!records || !count)
        return -1;
    QList<LocalRecordFileInfo> found;
    const int total = CStorageManager::GetInstance()->QueryRecordFiles(deviceId, channel, start, end, found, type);
    // Nothing found and a negative result both answer 0, and count keeps the caller's capacity, so
    // the return value must be checked before count is read.
    if (total <= 0)
        return 0;
    // Read before count is overwritten. With room for 4 and ten entries found, four are filled and
    // count becomes 4, while the return is still the storage manager's total. A capacity of zero
    // or less fills nothing and sets count to 0.
    const int capacity = *count;
    int written = 0;
    for (const LocalRecordFileInfo& e : found) {
        if (written >= capacity)
            break;
        FillRecord(e, records[written++]);
    }
    *count = written;
    return total;
}

KALVO_API int32_t Kalvo_Client_ChangedRecordFormatFromH264ToAVI(const char* source, const char* target)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // A null name becomes an empty byte array, so ConvertToAvi gets two valid objects and its
    // result goes back unchanged.
    return CPlaybackHandle::ConvertToAvi(source ? QByteArray(source) : QByteArray(),
                                         target ? QByteArray(target) : QByteArray());
}

KALVO_API int32_t Kalvo_Client_QureyLocalRecordByWnd(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                     intptr_t, intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_QureyDeviceRecordByWnd(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                      intptr_t, intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_QureyDeviceRecordByChannel(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                          intptr_t, intptr_t records, intptr_t count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The last two arguments are compared with zero and not written through, so a 0 here leaves
    // the caller's count as it was.
    return records == 0 || count == 0 ? -1 : 0;
}
