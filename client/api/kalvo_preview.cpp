// Exports: live preview and the services around a previewing window.
#include <cstring>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "cmonitorhandle.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "librarystate.h"

namespace {

// Runs live preview and what goes with a window: captures, manual recording, sound, colour, camera
// movement and display regions. A window is created under a number, and later calls name it by
// that number. Actions go through the monitor handle, while state queries read the window's record
// from the callback hub; the capture and record folders live in the client context. Each export
// first checks that the library is running. These two kinds are the ones CreatePlayWindow acts on;
// another value creates nothing and still returns 0.
enum WindowKind : int32_t { kLiveWindow = 0, kPlaybackWindow = 1 };

// The capture folder must fit a message's text area.
constexpr size_t kMaxCaptureFolder = size_t(ClientMessage::kTextEnd - ClientMessage::kTextOffset - 1);

CMonitorHandle* Monitor()
{
    return CMonitorHandle::GetInstance();
}

// May give null for a number without a live window; the exports below test for that before reading
// state.
PlayWndInfo* LiveWnd(int32_t window)
{
    return CCallbackCenter::GetInstance()->GetLiveWnd(window);
}

}  // namespace

KALVO_API int32_t Kalvo_Client_CreatePlayWindow(int32_t window, void* handle, int32_t kind)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    if (kind == kLiveWindow) {
        // The window is created before it is attached, since AttachWindow refers to it by its
        // number.
        hub->CreateLiveWnd(reinterpret_cast<intptr_t>(handle), window);
        // A page built again over windows that kept playing gets their pictures.
        Monitor()->AttachWindow(window);
    }
    else if (kind == kPlaybackWindow)
        hub->CreatePlaybackWnd(reinterpret_cast<intptr_t>(handle), window);
    return 0;
}

KALVO_API int32_t Kalvo_Client_StartPreview(int32_t deviceId, int32_t window, int32_t channel, int32_t stream,
                                            uint8_t keep)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The order changes here: the export takes window before channel, StartPreview takes channel
    // before window. The keep flag is also turned round, so keep 0 passes true and keep 1 passes
    // false.
    Monitor()->StartPreview(deviceId, channel, window, stream, 1, 0, keep == 0);
    // Says that the request was passed on. Whether a picture plays is asked with IsWindowPlaying.
    return 1;
}

KALVO_API int32_t Kalvo_Client_StopPreviewByWnd(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->StopPreviewByWnd(window, 0);
    return 1;
}

KALVO_API int32_t Kalvo_Client_StopPreview(int32_t deviceId, int32_t channel)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Works by device and channel, so the caller need not know which window shows the picture.
    Monitor()->StopPreviewByChannel(deviceId, channel);
    return 1;
}

KALVO_API int32_t Kalvo_Client_StartPreviewAll(int32_t stream)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->StartPreviewAll(stream);
    return 1;
}

KALVO_API uint8_t Kalvo_Client_IsWindowPlaying(int32_t window)
{
    // The answer is a yes or no in one byte, so a stopped library answers 0; an error code
    // squeezed into that byte could read as playing.
    KALVO_REFUSE_UNLESS_RUNNING(0);
    PlayWndInfo* w = LiveWnd(window);
    // Either sign is enough: a window whose state is still 0 counts as playing once its preview
    // mark is set.
    return w && (w->GetState() != 0 || w->GetPreviewMark() != 0) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetWndChannelInfo(int32_t window, int32_t* deviceId, int32_t* channel)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!deviceId || !channel)
        return -1;
    PlayWndInfo* w = LiveWnd(window);
    // With no such window both outputs keep what the caller had in them.
    if (!w)
        return -37;
    *deviceId = w->GetDeviceId();
    *channel = w->GetChannel();
    // Device and channel have been written by now even if this returns 0, so 0 means a known
    // window that is not open, and -37 an unknown one.
    return w->GetOpenFlag() != 0 ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_CaptureByWnd(int32_t window, int32_t, const char* path)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Failure is 0 here but -1 in CaptureByChannel, so callers cannot share one test for both. The
    // unnamed argument is ignored.
    return Monitor()->CaptureByWnd(window, path) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_CaptureByChannel(int32_t deviceId, int32_t channel, int32_t, const char* path)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Monitor()->CaptureByChannel(deviceId, channel, path) ? 1 : -1;
}

KALVO_API int32_t Kalvo_Client_SetCapturePath(const char* folder)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The limit already leaves a byte for the closing zero, so a folder of exactly that length is
    // accepted.
    if (!folder || std::strlen(folder) > kMaxCaptureFolder)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    context->SetCapturePath(QString::fromLocal8Bit(folder));
    context->SaveConfig();
    return 1;
}

KALVO_API int32_t Kalvo_Client_GetCapturePath(char* buffer, int32_t size)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // A negative size must stop here, before the casts to size_t below make it huge.
    if (!buffer || size < 1)
        return -1;
    const QByteArray folder = CClientContext::GetInstance()->CapturePath().toLocal8Bit();
    // A cut folder would name another folder: a buffer without room gets nothing.
    if (!fixedtext::Put(buffer, size_t(size), folder)) {
        // Clearing the full size leaves an empty string for a caller that does not look at the
        // result.
        std::memset(buffer, 0, size_t(size));
        return -1;
    }
    return 1;
}

KALVO_API int32_t Kalvo_Client_SaveCaptureInfo(intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Answered without looking at the argument, and QueryCaptureInfo below answers the same.
    return -25;
}

KALVO_API int32_t Kalvo_Client_QueryCaptureInfo(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return -25;
}

KALVO_API int32_t Kalvo_Client_StartManualRecord(int32_t window, int32_t, const char* folder)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Monitor()->StartManualRecord(window, folder);
}

KALVO_API int32_t Kalvo_Client_StartManualRecordOnDisk(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Monitor()->StartManualRecordOnDisk(window);
}

KALVO_API int32_t Kalvo_Client_StopManualRecord(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->StopManualRecord(window);
    return 1;
}

KALVO_API int32_t Kalvo_Client_isRecording(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    PlayWndInfo* w = LiveWnd(window);
    if (!w)
        return 0;
    // The window's own flag is asked first. If it is clear, the logic module is asked about the
    // device and channel, so a window also answers 1 when its channel is being recorded without
    // the flag being set.
    if (w->GetRecording())
        return 1;
    return CCallbackCenter::GetInstance()->GetLogicMdl()->IsRecording(w->GetDeviceId(), w->GetChannel()) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_RecordPath(char* buffer, int32_t set)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CClientContext* context = CClientContext::GetInstance();
    // The low byte alone chooses between set and get: 1 sets, while 0x100 has a zero low byte and
    // therefore gets.
    if ((set & 0xff) != 0) {
        // An empty folder is refused here, unlike in SetCapturePath, and the length is limited so
        // that a later get can fit it.
        if (!buffer || !*buffer || std::strlen(buffer) > size_t(CMonitorHandle::kMaxRecordFolder))
            return 0;
        context->SetRecordPath(QString::fromLocal8Bit(buffer));
        return 1;
    }
    if (!buffer)
        return 0;
    // The buffer has no size: never write more than the longest folder a set accepts.
    const QByteArray folder = context->RecordPath().toLocal8Bit();
    // The added byte is for the closing zero. The caller's buffer must hold kMaxRecordFolder + 1
    // bytes, because nothing here can check its real size.
    if (!fixedtext::Put(buffer, CMonitorHandle::kMaxRecordFolder + 1, folder)) {
        // One byte is cleared rather than the whole buffer, whose size is not known.
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

KALVO_API int32_t Kalvo_Client_StartAlarmRecord(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // No worker records on alarm: saying so is better than a request nobody serves.
    return KALVO_ERR_UNSUPPORTED;
}

KALVO_API int32_t Kalvo_Client_StopAlarmRecord(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // StartAlarmRecord starts nothing, so there is nothing to end and the stop counts as done.
    return 1;
}

KALVO_API int32_t Kalvo_Client_StopAllRecord(void)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->StopAllRecord();
    return 1;
}

KALVO_API int32_t Kalvo_Client_OpenSound(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->OpenSound(window);
    return 1;
}

KALVO_API int32_t Kalvo_Client_CloseSound(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->CloseSound(window);
    return 1;
}

KALVO_API int32_t Kalvo_Client_isSounding(int32_t window)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    PlayWndInfo* w = LiveWnd(window);
    // An unknown window and a silent one both give 0.
    return w && w->GetSound() ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetColorInfo(int32_t window, int32_t* values)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The pointer goes on unchecked and the export returns 0 regardless, so 0 does not prove that
    // values was filled.
    Monitor()->GetColorInfo(window, values);
    return 0;
}

KALVO_API int32_t Kalvo_Client_SetColorInfo(int32_t window, const int32_t* values)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->SetColorInfo(window, values);
    return 0;
}

KALVO_API int32_t Kalvo_Client_SendPTZCommand(int32_t window, int32_t command, int32_t speed, int32_t value)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    Monitor()->SendPtzCommand(window, command, speed, value);
    return 1;
}

KALVO_API int32_t Kalvo_Client_DisplayRegion(int32_t window, int32_t value1, int32_t value2, int32_t value3,
                                             int32_t value4, int32_t value5, int32_t value6, uint8_t enable)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The array lives on this call's stack, so DisplayRegion must use or copy the six values
    // before it returns and must not keep the pointer.
    const int32_t values[6] = {value1, value2, value3, value4, value5, value6};
    return Monitor()->DisplayRegion(window, values, enable);
}

KALVO_API int32_t Kalvo_Client_GetVideoSize(int32_t window, int32_t* width, int32_t* height)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Monitor()->GetVideoSize(window, width, height) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_SetPlayRenderStatus(int32_t window, int32_t value, int32_t on)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Anything but 0 turns it on, so 2 and -1 count the same as 1.
    Monitor()->SetPlayRenderStatus(window, value, on != 0);
    return 1;
}
