#pragma once

#include <QMutex>

#include <cstdint>
#include <memory>

#include "clientmessage.h"
#include "crecordmdl.h"

class CDecodeChannel;
class CMonitorProcess;

// Turns live preview requests (and the capture, recording, sound, colour, PTZ and
// display requests around a previewing window) into messages for the worker modules,
// and their answers into window record changes and callbacks.
class CMonitorHandle
{
public:
    static CMonitorHandle* GetInstance();
    static void DestroyInstance();
    static bool Exists();
    // The record module's requests, through this handle's window records.
    static CRecordMdl::Actions RecordActions();

    // Longest record folder: the worker echoes it in a 256-byte field of notification 10.
    static constexpr int kMaxRecordFolder = 255;

    // Shows a device channel in a live window; the window counts as previewing at once.
    // tourFlag 1 when the tour switches windows; stopFirst closes what it shows first.
    void StartPreview(int32_t deviceId, int32_t channel, int32_t window, int32_t stream, int32_t mark,
                      int32_t tourFlag, bool stopFirst);
    // Closes and resets a previewing window; nothing for an idle or unknown one.
    void StopPreviewByWnd(int32_t window, uint8_t flag);
    // The handle just registered for a previewing window takes over its picture.
    void AttachWindow(int32_t window);
    // Asks for the device channel to close; the answer resets the windows.
    void StopPreviewByChannel(int32_t deviceId, int32_t channel);
    void StopAllPreviews();
    // Channel 0 of each device in the live windows from the first on.
    void StartPreviewAll(int32_t stream);

    // Before a device is removed: closes its previews and asks for its logout when it
    // is logged in, and stops its talk.
    void OnDeviceRemoved(int32_t deviceId);
    // Resets every live window showing the device and closes its videos; with
    // logout set, the answer then asks the login module to log the device out.
    void CloseDevicePreviews(int32_t deviceId, bool logout);
    void LoginDevice(int32_t deviceId);

    // Snapshot of a window with open flag 1 into path, or into a time-named file of the
    // capture folder when path is null or empty. False when nothing was posted.
    bool CaptureByWnd(int32_t window, const char* path);
    // Snapshot of a device channel; false when the path does not fit the message.
    bool CaptureByChannel(int32_t deviceId, int32_t channel, const char* path);
    // 1 posted or nothing to do, -1 a window already records or the folder is too long.
    int32_t StartManualRecord(int32_t window, const char* folder);
    // Into the folder the plans record into, on the record disk the record module
    // would choose now; the Kalvo_Result of the export.
    int32_t StartManualRecordOnDisk(int32_t window);
    void StopManualRecord(int32_t window);
    // Local recording by plan of a window with open flag 1; false when nothing was posted.
    bool StartPlanRecord(int32_t window, const char* folder);
    bool StopPlanRecord(int32_t window);
    void StartAlarmRecord(int32_t deviceId, int32_t channel, int32_t alarmKind, int32_t startTime,
                          int32_t endTime);
    // Ends every local recording as its own stop would; how many it ended.
    int StopAllRecord();

    void OpenSound(int32_t window);
    void CloseSound(int32_t window);
    void GetColorInfo(int32_t window, int32_t* values);
    void SetColorInfo(int32_t window, const int32_t* values);
    void SendPtzCommand(int32_t window, int32_t command, int32_t speed, int32_t value);
    // 1 done, 0 no such window.
    int32_t DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable);
    bool GetVideoSize(int32_t window, int32_t* width, int32_t* height);
    void SetPlayRenderStatus(int32_t window, int32_t value, bool on);

    // Stops a running tour and every live preview, then tours the page of 64 windows
    // from firstWindow on. Returns when the old tour's thread has ended.
    void StartTour(int32_t firstWindow);
    // Stops the tour and every live preview, whether or not a tour ran.
    void StopTour();

    // The window's decoding channel (created on first use); null for other numbers.
    CDecodeChannel* GetDecodeChannel(int32_t window);

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);

private:
    // Notification 1: a logged-in device's connection dropped.
    void OnDeviceDisconnected(int32_t deviceId, int32_t loginHandle);
    // Notification 3: the worker's result of opening a stream.
    void OnOpenResult(const ClientMessage& m);
    // Notification 10: a local recording file was closed.
    void OnRecordFileFinished(const ClientMessage& m);
    void OnChannelClosed(const ClientMessage& request);
    void OnChannelClosedByDevice(const ClientMessage& request);

    CMonitorHandle();
    ~CMonitorHandle();

    // Created with the handle, started by StartTour, stopped before the handle goes.
    std::unique_ptr<CMonitorProcess> m_tour;
    // Start and stop of the tour from more than one caller, one at a time.
    QMutex m_tourLock;
};
