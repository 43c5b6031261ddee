// Exports: record search, playback windows and downloads.
#include <cstddef>
#include <cstring>

#include "cclientcontext.h"
#include "cnetmanager.h"
#include "cplaybackhandle.h"
#include "ccallbackcenter.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "playwndinfo.h"

// Searches device records, drives playback windows and starts or stops downloads. Playback and
// download calls go to the playback handle, record searches to the network manager, and status
// queries read the window's record from the callback hub. A download is packed into a task
// together with the folder kept in the client context, which the path exports set and read. Each
// export first checks that the library is running.
static_assert(offsetof(DownloadByTimeRequest, StartTime) == 16 &&
                  offsetof(DownloadByTimeRequest, FileName) == 32,
              "DownloadByTimeRequest layout");

namespace {

// The download folder travels in a 170-byte field: a longer one is refused, not cut.
constexpr int kMaxDownloadFolder = 169;

// Fills out even when it returns false, so callers must test the result before using the folder.
// The size is taken after conversion to the local encoding, because the limit counts bytes: 169
// bytes pass and leave one of the 170 for the closing zero.
bool DownloadFolder(QByteArray& out)
{
    out = CClientContext::GetInstance()->DownloadPath().toLocal8Bit();
    return out.size() <= kMaxDownloadFolder;
}

// The result can be null when the hub has no record for the window, so callers test it before
// reading anything from it.
PlayWndInfo* Record(int32_t window)
{
    return CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
}

}  // namespace

KALVO_API int32_t Kalvo_Client_QueryDeviceRecord(int32_t deviceId, int32_t channel, int64_t start, int64_t end,
                                                 int32_t type, int32_t queryNumber)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The 0 returned below says that the search was handed over, not that it found anything.
    CNetManager::GetInstance()->QueryDeviceRecord(deviceId, channel, start, end, type, queryNumber);
    return 0;
}

KALVO_API int32_t Kalvo_Client_PlaybackByFile(int32_t window, const Kalvo_RecordInfo* records, int32_t count,
                                              int64_t seekTime, Kalvo_PlaybackPosCallback callback, void* user)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The records, count and callback go on unchecked, and the result of PlayByFile is the
    // caller's result.
    return CPlaybackHandle::GetInstance()->PlayByFile(window, records, count, seekTime, callback, user);
}

KALVO_API int32_t Kalvo_Client_StopPlayback(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CPlaybackHandle::GetInstance()->StopPlayback(window);
    // Returned for whatever window number was given, so it does not tell whether a playback was
    // running there.
    return 1;
}

KALVO_API int32_t Kalvo_Client_PasuePlayback(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->Pause(window);
}

KALVO_API int32_t Kalvo_Client_FastPlayback(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->Fast(window);
}

KALVO_API int32_t Kalvo_Client_SlowPlayback(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->Slow(window);
}

KALVO_API int32_t Kalvo_Client_SeekPlayback(int32_t window, int32_t position)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->Seek(window, position);
}

KALVO_API int32_t Kalvo_Client_PlaybackNextFrame(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->NextFrame(window);
}

KALVO_API int32_t Kalvo_Client_PlaybackPreFrame(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CPlaybackHandle::GetInstance()->PrevFrame(window);
}

KALVO_API int32_t Kalvo_Client_GetPlayStatus(int32_t window, int32_t* state)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!state)
        return -1;
    PlayWndInfo* record = Record(window);
    // A window without a record and an idle one answer alike, and in both cases state is not
    // written.
    if (!record || record->GetState() == PlayWndInfo::kIdle)
        return -23;
    *state = record->GetState();
    // The return value is the window's open flag, while the play state travels through the
    // pointer. A caller that treats the return as plain success mixes up the two.
    return record->GetOpenFlag();
}

KALVO_API int32_t Kalvo_Client_GetPlaySpeed(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    PlayWndInfo* record = Record(window);
    // The condition is evaluated as a whole before the choice, so GetSpeed is not called on a null
    // record. A window in another state than local playback gives -23 as well.
    return record && record->GetState() == PlayWndInfo::kLocalPlayback ? record->GetSpeed() : -23;
}

KALVO_API int32_t Kalvo_Client_GetPlaybackStatus(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    PlayWndInfo* record = Record(window);
    // An unknown window gives 0 here, not the -23 of the two queries above, so it looks the same
    // as a known window whose open flag is 0.
    return record ? record->GetOpenFlag() : 0;
}

KALVO_API int32_t Kalvo_Client_StartDownloadRecordFile(const Kalvo_RecordInfo* record,
                                                       Kalvo_PlaybackPosCallback callback, void* user)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!record)
        return 1;
    PlaybackFileTask task;
    task.deviceId = record->DeviceID;
    task.channel = record->Channel;
    // This export takes no window number, so the task carries -1, as the download by time does.
    task.window = -1;
    task.callback = callback;
    task.user = user;
    LocalRecordFileInfo f;
    QByteArray folder;
    // The record is turned into a file entry first, and the folder is looked up if that worked.
    // Either failure ends the call before a download is started.
    if (!CPlaybackHandle::FileEntry(*record, f) || !DownloadFolder(folder))
        return -1;
    task.files.push_back(f);
    // A result above zero becomes 1 and anything else -1, so the number itself does not reach the
    // caller.
    return CPlaybackHandle::GetInstance()->StartDownloadFile(task, folder) > 0 ? 1 : -1;
}

KALVO_API int32_t Kalvo_Client_StopDownloadRecordFile(int32_t downloadId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CPlaybackHandle::GetInstance()->StopDownloadFile(downloadId);
    return 1;
}

KALVO_API int32_t Kalvo_Client_DownloadByTime(const DownloadByTimeRequest* request,
                                              Kalvo_PlaybackPosCallback callback, void* user)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!request)
        return -1;
    QByteArray name, folder;
    // Name and folder are both settled before the task is filled, so a failure here leaves nothing
    // to undo.
    if (!fixedtext::Read(request->FileName, sizeof request->FileName, name) || !DownloadFolder(folder))
        return -1;
    DownloadByTimeTask task;
    task.startTime = int32_t(request->StartTime);
    task.endTime = int32_t(request->EndTime);
    task.deviceId = request->DeviceID;
    task.channel = request->Channel;
    task.window = -1;
    task.callback = callback;
    task.user = user;
    return CPlaybackHandle::GetInstance()->StartDownloadByTime(task, folder, name) > 0 ? 1 : -1;
}

KALVO_API int32_t Kalvo_Client_SetDownloadPath(const char* folder)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The same limit as in DownloadFolder, applied before the folder is stored: 169 bytes are
    // accepted, 170 refused. An empty string passes.
    if (!folder || std::strlen(folder) > size_t(kMaxDownloadFolder))
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    context->SetDownloadPath(QString::fromLocal8Bit(folder));
    // Saved after the new folder is set, so that the written configuration carries it.
    context->SaveConfig();
    return 1;
}

KALVO_API int32_t Kalvo_Client_GetDownloadPath(char* buffer, int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Must come before the casts to size_t below, where a negative size would turn into a huge
    // one.
    if (!buffer || size < 1)
        return -1;
    const QByteArray folder = CClientContext::GetInstance()->DownloadPath().toLocal8Bit();
    // A cut folder would name another folder: a buffer without room gets nothing.
    if (!fixedtext::Put(buffer, size_t(size), folder)) {
        // The whole buffer is cleared, so a caller that overlooks the -1 reads an empty string and
        // not part of a path.
        std::memset(buffer, 0, size_t(size));
        return -1;
    }
    return 1;
}
