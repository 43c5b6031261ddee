/*
 * Turns operations on windows into requests for the worker modules, and their answers and
 * notifications back into window state and user callbacks. A preview start or stop by window
 * changes the window's record first and posts afterwards. OnAnswer and OnNotify then compare
 * device, channel and stream handle with what the window shows by that time, because it may have
 * been reused meanwhile. Sound, region and size calls also accept playback windows, whose numbers
 * start at 256.
 */
#include "cmonitorhandle.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <optional>
#include <set>
#include <cstring>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdeviceinfomanager.h"
#include "csessionstate.h"
#include "cdecodechannel.h"
#include "clogicmdl.h"
#include "cmonitorprocess.h"
#include "cplaybackhandle.h"
#include "cplaywndtable.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "cstoragemanager.h"
#include "cwritelogthread.h"
#include "localrecordfileinfo.h"
#include "messagenames.h"
#include "postrequest.h"
#include "fixedtext.h"
#include "stampedname.h"

namespace {
QMutex g_lock;
CMonitorHandle* g_instance = nullptr;

// The border between the two window tables: 255 is looked up as a live window, 256 as a playback
// window.
constexpr int kFirstPlaybackWindow = 256;
// The start waits this long for a window record that is being created.
constexpr int kRecordLooks = 5;
constexpr unsigned long kRecordLookPauseMs = 5;
// Shorter recording files are empty starts of a recording.
constexpr qint64 kMinRecordFileSize = 2049;
}  // namespace

// Made on first use, and made anew if asked for after DestroyInstance; code that must not bring it
// back asks Exists first.
CMonitorHandle* CMonitorHandle::GetInstance()
{
    QMutexLocker lock(&g_lock);
    if (!g_instance)
        g_instance = new CMonitorHandle;
    return g_instance;
}

void CMonitorHandle::DestroyInstance()
{
    QMutexLocker lock(&g_lock);
    delete g_instance;
    g_instance = nullptr;
}

bool CMonitorHandle::Exists()
{
    QMutexLocker lock(&g_lock);
    return g_instance != nullptr;
}

// The actions look the instance up at each run instead of holding a pointer, so they never reach a
// destroyed handle. The results of the two plan actions are dropped.
CRecordMdl::Actions CMonitorHandle::RecordActions()
{
    CRecordMdl::Actions actions;
    actions.stopAllRecord = [] { return GetInstance()->StopAllRecord(); };
    actions.startPlanRecord = [](int32_t window, const QByteArray& folder) {
        GetInstance()->StartPlanRecord(window, folder.constData());
    };
    actions.stopPlanRecord = [](int32_t window) { GetInstance()->StopPlanRecord(window); };
    return actions;
}

namespace {
ClientMessage Message(int32_t code, int32_t kind, int32_t deviceId, int32_t channel = 0)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kind;
    m.w[msgword::kChannel] = channel;
    m.w[msgword::kDevice] = deviceId;
    return m;
}

// word4 lands in the channel word, which some codes use for something else, such as the logout
// flag of a close by device.
void Post(int32_t code, int32_t kind, int32_t deviceId, int32_t word4 = 0)
{
    ClientMessage m = Message(code, kind, deviceId, word4);
    PostRequest(m);
}

CCallbackCenter* Hub()
{
    return CCallbackCenter::GetInstance();
}

bool Given(const char* text)
{
    return text && *text;
}

// A snapshot's name in the capture folder when the caller gives none; empty when none is free.
QByteArray DefaultPicturePath()
{
    return torvik::NextStampedPath(CClientContext::GetInstance()->CapturePath(), QStringLiteral(".bmp")).toLocal8Bit();
}

// A file name from a worker may not lead out of its folder.
bool IsPlainFileName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains("..");
}

// Both tour controls first end the tour thread and empty every live window.
void StopTourAndPreviews(CMonitorHandle* handle, CMonitorProcess* tour)
{
    // The tour ends before the windows are emptied; a thread still touring could otherwise open a
    // preview in a window the sweep has already passed.
    tour->StopTour();
    tour->SetFirstWindow(0);
    handle->StopAllPreviews();
    Hub()->SetTouring(0);
}
}  // namespace

// The tour thread gets the handle itself: it must never need GetInstance's lock,
// which DestroyInstance holds while it waits for the thread.
CMonitorHandle::CMonitorHandle()
    : m_tour(std::make_unique<CMonitorProcess>(this))
{
}

// The tour thread works on this object, so it has to end before the members go.
CMonitorHandle::~CMonitorHandle()
{
    m_tour->StopTour();
}

// Also restarts a running tour, since the old one is ended first. The lock keeps a start and a
// stop from mixing their steps.
void CMonitorHandle::StartTour(int32_t firstWindow)
{
    QMutexLocker lock(&m_tourLock);
    StopTourAndPreviews(this, m_tour.get());
    // The helper has just set the first window to 0, so the caller's window can only be set after
    // it.
    m_tour->SetFirstWindow(firstWindow);
    m_tour->StartTour();
    Hub()->SetTouring(1);
}

// Closes every live window, including those the tour did not open.
void CMonitorHandle::StopTour()
{
    QMutexLocker lock(&m_tourLock);
    StopTourAndPreviews(this, m_tour.get());
}

// Marks the window live and posts the open request; whether the video really opened is told later
// in OnOpenResult. A window without a record ends the call silently.
void CMonitorHandle::StartPreview(int32_t deviceId, int32_t channel, int32_t window, int32_t stream, int32_t mark,
                                  int32_t tourFlag, bool stopFirst)
{
    CCallbackCenter* hub = Hub();
    PlayWndInfo* w = hub->GetLiveWnd(window);
    // One look has been made already, so at most four more follow, each after a 5 ms pause: about
    // 20 ms in all. The calling thread is blocked for that time.
    for (int look = 1; !w && look < kRecordLooks; ++look) {
        QThread::msleep(kRecordLookPauseMs);
        w = hub->GetLiveWnd(window);
    }
    if (!w)
        return;
    // The close of the old view is posted before the open of the new one, and only when the window
    // is live, so an idle window causes no close request.
    if (stopFirst && w->GetState() == PlayWndInfo::kLive)
        StopPreviewByWnd(window, 0);
    // The record is filled before the open is posted, because OnOpenResult drops a success that
    // the window no longer confirms through ConfirmLive.
    w->StartLive(deviceId, channel, stream, mark);

    ClientMessage m = Message(msgcode::kOpenVideo, kKindNotify, deviceId, channel);
    m.w[openvideo::kStream] = stream;
    m.w[openvideo::kMark] = mark;
    m.w[openvideo::kTourFlag] = tourFlag;
    m.SetPointer(openvideo::kWindowHandle, w->GetWindowHandle());
    m.w[openvideo::kWindow] = window;
    PostRequest(m);
}

// Sends the window handle again for a preview that is already running; device, channel and state
// stay as they are.
void CMonitorHandle::AttachWindow(int32_t window)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetState() != PlayWndInfo::kLive)
        return;
    ClientMessage m = Message(msgcode::kAttachWindow, kKindNotify, w->GetDeviceId(), w->GetChannel());
    m.w[attachwindow::kWindow] = window;
    m.SetPointer(attachwindow::kWindowHandle, w->GetWindowHandle());
    PostRequest(m);
}

void CMonitorHandle::StopPreviewByWnd(int32_t window, uint8_t flag)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    PlayWndInfo::LiveView view;
    // The request is built from the view TakeLive handed over, not from the window, which may
    // already show another preview. When nothing live could be taken, no close is posted.
    if (!w || !w->TakeLive(view))
        return;
    ClientMessage m = Message(msgcode::kCloseVideoByWindow, kKindRequest, view.deviceId, view.channel);
    m.w[closebywindow::kWindow] = window;
    m.w[closebywindow::kRecording] = view.recording ? 1 : 0;
    m.SetPointer(closebywindow::kWindowHandle, view.windowHandle);
    m.w[closebywindow::kStreamHandle] = view.streamHandle;
    m.w[closebywindow::kFlag] = flag;
    PostRequest(m);
}

// Posts one close for the channel, however many windows show it. The windows are not reset here:
// OnChannelClosedByDevice does that when the answer comes.
void CMonitorHandle::StopPreviewByChannel(int32_t deviceId, int32_t channel)
{
    CCallbackCenter* hub = Hub();
    bool found = false;
    int32_t streamHandle = 0;
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (w && w->GetDeviceId() == deviceId && w->GetChannel() == channel) {
            found = true;
            // The highest handle marks how far this close reaches. With windows at 12 and 15 the
            // request carries 15, and a preview opened later as 16 is left alone by the answer.
            streamHandle = std::max(streamHandle, w->GetStreamHandle());
        }
    }
    if (!found)
        return;
    ClientMessage m = Message(msgcode::kCloseVideoByChannel, kKindRequest, deviceId, channel);
    m.w[closebychannel::kStreamHandle] = streamHandle;
    PostRequest(m);
}

// Takes each live window in turn and posts a close of its own for it, so a channel shown in two
// windows gets two requests.
void CMonitorHandle::StopAllPreviews()
{
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        PlayWndInfo::LiveView view;
        if (!w || !w->TakeLive(view))
            continue;
        ClientMessage m = Message(msgcode::kCloseVideoByWindow, kKindRequest, view.deviceId, view.channel);
        m.w[closebywindow::kWindow] = n;
        m.SetPointer(closebywindow::kWindowHandle, view.windowHandle);
        m.w[closebywindow::kStreamHandle] = view.streamHandle;
        PostRequest(m);
    }
}

// Pairs the nth window with the nth device and opens channel 0 there, stopping at the end of the
// shorter list: with four windows and six devices, the first four devices are shown.
void CMonitorHandle::StartPreviewAll(int32_t stream)
{
    CCallbackCenter* hub = Hub();
    // Copies of both lists: the shared cursors belong to the exports.
    const std::vector<int32_t> devices = CDeviceInfoManager::GetInstance()->DeviceIds();
    const std::vector<PlayWndInfo*> windows = hub->LiveWnds();
    for (std::size_t n = 0; n < windows.size() && n < devices.size(); ++n)
        StartPreview(devices[n], 0, windows[n]->GetWindowNumber(), stream, 1, 0, true);
}

// Has to run while the device is still in the store, since the stored login handle decides whether
// there is something to close and log out. The stop of talk is posted in either case.
void CMonitorHandle::OnDeviceRemoved(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    if (CClientContext::GetInstance()->CopyDevice(deviceId, device) && device.LoginHandle > 0)
        CloseDevicePreviews(deviceId, true);
    Post(msgcode::kStopTalk, kKindRequest, deviceId);
}

// Resets the device's windows at once and posts a single close for the whole device. The logout
// flag travels with the request and comes back in OnAnswer, which posts the logout after the close
// has succeeded.
void CMonitorHandle::CloseDevicePreviews(int32_t deviceId, bool logout)
{
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        // A window whose preview mark is 0 keeps its record, even when it names this device.
        if (w && w->GetDeviceId() == deviceId && w->GetPreviewMark() != 0)
            w->Reset();
    }
    Post(msgcode::kCloseVideoByDevice, kKindRequest, deviceId, logout ? 1 : 0);
}

// The result arrives through OnAnswer as the kLoginResult callback.
void CMonitorHandle::LoginDevice(int32_t deviceId)
{
    Post(msgcode::kLoginDevice, kKindRequest, deviceId);
}

// True means only that the request was posted; OnAnswer reports the capture with kCaptureDone.
// False means the window is not open, no free name was found or the path does not fit the message.
bool CMonitorHandle::CaptureByWnd(int32_t window, const char* path)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1)
        return false;
    ClientMessage m = Message(msgcode::kCapture, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[capture::kWindow] = window;
    m.w[capture::kPreviewMark] = w->GetPreviewMark();
    m.w[capture::kPathGiven] = Given(path) ? 1 : 0;
    QByteArray picture;
    if (Given(path)) {
        picture = path;
    } else {
        picture = DefaultPicturePath();
        if (picture.isEmpty())
            return false;  // every name near now taken: none over an earlier picture
    }
    // A path that does not fit is refused rather than shortened, because a shortened one would
    // name another file.
    if (!m.SetText(ClientMessage::kTextOffset, picture.constData()))
        return false;
    PostRequest(m);
    return true;
}

// Needs no window: the window word is -1, and the same -1 is handed to the kCaptureDone callback.
bool CMonitorHandle::CaptureByChannel(int32_t deviceId, int32_t channel, const char* path)
{
    ClientMessage m = Message(msgcode::kCapture, kKindRequest, deviceId, channel);
    m.w[capture::kWindow] = -1;
    QByteArray picture;
    if (Given(path)) {
        picture = path;
    } else {
        picture = DefaultPicturePath();
        if (picture.isEmpty())
            return false;  // every name near now taken: none over an earlier picture
    }
    if (!m.SetText(ClientMessage::kTextOffset, picture.constData()))
        return false;
    PostRequest(m);
    return true;
}

// Records one window, or every open one when the number is negative. -1 means the folder is too
// long or a window already records; 1 is also the answer for a window without a record. Whether a
// recording began is told by kRecordingStarted, once per posted request.
int32_t CMonitorHandle::StartManualRecord(int32_t window, const char* folder)
{
    const QByteArray target =
        Given(folder) ? QByteArray(folder) : CClientContext::GetInstance()->RecordPath().toLocal8Bit();
    // The length is checked once, before anything is posted, so the SetText below need not be
    // checked. A folder of exactly kMaxRecordFolder bytes still passes.
    if (target.size() > kMaxRecordFolder)
        return -1;
    auto post = [&target](PlayWndInfo* w) {
        ClientMessage m = Message(msgcode::kStartManualRecord, kKindRequest, w->GetDeviceId(), w->GetChannel());
        m.w[manualrecord::kWindow] = w->GetWindowNumber();
        m.SetText(manualrecord::kFolder, target.constData());
        PostRequest(m);
    };
    CCallbackCenter* hub = Hub();
    if (window >= 0) {
        PlayWndInfo* w = hub->GetLiveWnd(window);
        if (!w)
            return 1;
        if (w->GetRecording())
            return -1;
        post(w);
        return 1;
    }
    for (PlayWndInfo* w : hub->LiveWnds()) {
        if (w->GetOpenFlag() != 1)
            continue;
        // Windows before this one stay started.
        if (w->GetRecording())
            return -1;
        post(w);
    }
    return 1;
}

namespace {
// Only asks for the stop; the window's recording flag stays set until the answer or the finished
// file reaches SetRecordingFlag.
void PostManualStop(PlayWndInfo* w)
{
    ClientMessage m = Message(msgcode::kStopManualRecord, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[manualrecord::kWindow] = w->GetWindowNumber();
    PostRequest(m);
}

// The window's recording flag (event thread). The end of a recording the window began
// by hand is told as its session tells a plan recording's, with value 5 set.
void SetRecordingFlag(PlayWndInfo* w, bool recording)
{
    w->SetRecording(recording);
    if (recording || !w->GetByHand())
        return;
    // Cleared before the callback, so the end is told once although both the stop's answer and the
    // finished file can lead here.
    w->SetByHand(false);
    Hub()->FireCallback(cb::kRecordingStopped, w->GetDeviceId(), w->GetChannel(), w->GetWindowNumber(), 1, 1);
}
}  // namespace

// Checks in order that the window is open, that a record disk is chosen, that a measurement fits
// the settings and that there is room. After that it is an ordinary manual start, so -1 from
// StartManualRecord can come back too.
int32_t CMonitorHandle::StartManualRecordOnDisk(int32_t window)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1)
        return KALVO_ERR_NOT_PLAYING;
    // The folder the plans record into, by the disk watch's own choice: the caller is
    // the window program, which must not wait for a disk to be measured.
    std::optional<CRecordSettingTable::Measure> measured;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        if (settings->disks.isEmpty())
            return KALVO_ERR_NO_RECORD_DISK;
        // A measurement counts only for the disks and the reserve it was taken with. If the user
        // has changed the reserve since, it is passed over and the disk is treated as unmeasured.
        if (settings->measured && settings->measured->disks == settings->disks
            && settings->measured->reserve == settings->leaveSpace)
            measured = settings->measured;
    }
    if (!measured) {
        // This call still fails, but it asks for a measurement, so a later try can find one.
        if (CLogicMdl* router = Hub()->GetLogicMdl(); router && router->Record())
            router->Record()->MeasureSoon();
        return KALVO_ERR_DISK_UNMEASURED;
    }
    if (measured->room <= 0)
        return KALVO_ERR_DISK_FULL;
    // The folder is a temporary that lives until this statement ends, which is enough because
    // StartManualRecord takes its own copy first.
    return StartManualRecord(window, CRecordSettingTable::PlanFolderOf(measured->disk).constData());
}

// A negative number stops every live window that records; a window that is not recording gets no
// request.
void CMonitorHandle::StopManualRecord(int32_t window)
{
    CCallbackCenter* hub = Hub();
    if (window >= 0) {
        PlayWndInfo* w = hub->GetLiveWnd(window);
        if (w && w->GetRecording())
            PostManualStop(w);
        return;
    }
    for (PlayWndInfo* w : hub->LiveWnds()) {
        if (w->GetRecording())
            PostManualStop(w);
    }
}

// True means the request was posted, not that recording began. Given comes before strlen, which
// must not see a null folder, and the length check makes sure the folder fits the message.
bool CMonitorHandle::StartPlanRecord(int32_t window, const char* folder)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1 || !Given(folder) || std::strlen(folder) > size_t(kMaxRecordFolder))
        return false;
    ClientMessage m = Message(msgcode::kStartPlanRecord, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[planrecord::kWindow] = window;
    m.SetText(planrecord::kFolder, folder);
    PostRequest(m);
    return true;
}

bool CMonitorHandle::StopPlanRecord(int32_t window)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1)
        return false;
    // The request names the device and channel but no window, which is why StopAllRecord sends it
    // only once per channel.
    ClientMessage m = Message(msgcode::kStopPlanRecord, kKindRequest, w->GetDeviceId(), w->GetChannel());
    PostRequest(m);
    return true;
}

// Needs no window, so an alarm can record a channel that is not shown; the kind and times are
// passed on as given.
void CMonitorHandle::StartAlarmRecord(int32_t deviceId, int32_t channel, int32_t alarmKind, int32_t startTime,
                                      int32_t endTime)
{
    ClientMessage m = Message(msgcode::kStartAlarmRecord, kKindRequest, deviceId, channel);
    m.w[alarmrecord::kAlarmKind] = alarmKind;
    m.w[alarmrecord::kStartTime] = startTime;
    m.w[alarmrecord::kEndTime] = endTime;
    PostRequest(m);
}

// Returns the number of stops posted, not of recordings that have ended. A window with its
// recording flag set on a channel the logic module reports as recording gets both stops and counts
// twice.
int CMonitorHandle::StopAllRecord()
{
    // Each recording ends as its own stop ends it: the plan recording's end, the
    // window's mark, the file's entry.
    CCallbackCenter* hub = Hub();
    CLogicMdl* logic = hub->GetLogicMdl();
    std::set<QByteArray> planned;
    int ended = 0;
    for (PlayWndInfo* w : hub->LiveWnds()) {
        if (w->GetRecording()) {
            PostManualStop(w);
            ++ended;
        }
        const int32_t deviceId = w->GetDeviceId();
        const int32_t channel = w->GetChannel();
        // A channel shown twice records once.
        if (w->GetOpenFlag() == 1 && logic && logic->IsRecording(deviceId, channel) &&
            planned.insert(CSessionState::ChannelKey(deviceId, channel)).second && StopPlanRecord(w->GetWindowNumber()))
            ++ended;
    }
    // And whatever records with no window left to tell.
    Post(msgcode::kStopAllRecord, kKindRequest, 0);
    return ended;
}

namespace {
// Despite its name the code decides the direction: OpenSound passes 169 and CloseSound 170. True
// means the request was posted; a window that is not open gets none.
bool OpenLiveSound(PlayWndInfo* w, int32_t code)
{
    if (w->GetOpenFlag() != 1)
        return false;
    Post(code, kKindNotify, w->GetDeviceId(), w->GetChannel());
    return true;
}
}  // namespace

// A negative number means every live window, and those with sound already on are skipped. For a
// single window the flag takes the outcome, so a window that is not open ends with its sound flag
// off.
void CMonitorHandle::OpenSound(int32_t window)
{
    CCallbackCenter* hub = Hub();
    if (window < 0) {
        for (PlayWndInfo* w : hub->LiveWnds()) {
            if (!w->GetSound())
                w->SetSound(OpenLiveSound(w, 169));
        }
    } else if (window >= kFirstPlaybackWindow) {
        if (PlayWndInfo* w = hub->FindPlaybackWnd(window))
            w->SetSound(CPlaybackHandle::GetInstance()->OpenSound(*w));
    } else if (PlayWndInfo* w = hub->GetLiveWnd(window)) {
        w->SetSound(OpenLiveSound(w, 169));
    }
}

// A negative number closes only windows whose sound flag is on; a single live window gets its
// close request whatever the flag says, as long as it is open.
void CMonitorHandle::CloseSound(int32_t window)
{
    CCallbackCenter* hub = Hub();
    // A close that was not done leaves the flag as it was.
    if (window < 0) {
        for (PlayWndInfo* w : hub->LiveWnds()) {
            if (w->GetSound() && OpenLiveSound(w, 170))
                w->SetSound(false);
        }
    } else if (window >= kFirstPlaybackWindow) {
        if (PlayWndInfo* w = hub->FindPlaybackWnd(window); w && CPlaybackHandle::GetInstance()->CloseSound(*w))
            w->SetSound(false);
    } else if (PlayWndInfo* w = hub->GetLiveWnd(window); w && OpenLiveSound(w, 170)) {
        w->SetSound(false);
    }
}

// Reads the decode channel directly on the caller's thread, without a message. On any early return
// the caller's four values stay untouched.
void CMonitorHandle::GetColorInfo(int32_t window, int32_t* values)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!values || !w || w->GetOpenFlag() == 0)
        return;
    CDecodeChannel* channel = GetDecodeChannel(window);
    if (!channel)
        return;
    // The value 64 is what the caller gets wherever GetColor writes nothing. The order matches
    // SetColorInfo, so values read here can be passed back unchanged.
    int brightness = 64, contrast = 64, saturation = 64, hue = 64;
    channel->GetColor(0, &brightness, &contrast, &saturation, &hue);
    values[0] = brightness;
    values[1] = contrast;
    values[2] = saturation;
    values[3] = hue;
}

// Unlike the read, the change goes through a request, with the four values passed on unchecked.
void CMonitorHandle::SetColorInfo(int32_t window, const int32_t* values)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!values || !w || w->GetOpenFlag() == 0)
        return;
    ClientMessage m = Message(msgcode::kSetColor, kKindNotify, w->GetDeviceId(), w->GetChannel());
    m.w[setcolor::kBrightness] = values[0];
    m.w[setcolor::kContrast] = values[1];
    m.w[setcolor::kSaturation] = values[2];
    m.w[setcolor::kHue] = values[3];
    PostRequest(m);
}

// The command picks the message code and the words its values go into: 0 to 7 move, 8 to 13 drive
// the lens, 17 to 19 handle presets, 26 to 30 tours. Any other number, such as 14 or 25, posts
// nothing, and so does a window that is not live.
void CMonitorHandle::SendPtzCommand(int32_t window, int32_t command, int32_t speed, int32_t value)
{
    if (window < 0)
        return;
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetState() != PlayWndInfo::kLive)
        return;
    // The code starts as 0 and is filled in by the matching branch below, so a new branch has to
    // set it as well.
    ClientMessage m = Message(0, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[ptz::kCommand] = command;
    if (command >= 0 && command <= 13) {
        m.w[msgword::kCode] = command <= 7 ? msgcode::kPtzMove : msgcode::kPtzLens;
        m.w[ptz::kSpeed] = speed;
        m.w[ptz::kValue12] = value;
    } else if (command >= 17 && command <= 19) {
        // Works only while the three preset codes follow one another: command 17 gives
        // kPtzSetPreset itself and 19 gives the code two above it.
        m.w[msgword::kCode] = msgcode::kPtzSetPreset + (command - 17);
        m.w[ptz::kValue11] = value;
    } else if (command == 26 || command == 27) {
        m.w[msgword::kCode] = command == 26 ? msgcode::kPtzAddTourPreset : msgcode::kPtzRemoveTourPreset;
        // Three numbers are packed in one value: the low byte, the next byte and the upper 16
        // bits. A value of 0x00050302 gives 2, 3 and 5.
        m.w[ptz::kValue6] = value & 0xff;
        m.w[ptz::kValue7] = (value >> 8) & 0xff;
        m.w[ptz::kValue11] = value >> 16;
    } else if (command == 28 || command == 29) {
        // Both commands share this code; the command word set above tells them apart.
        m.w[msgword::kCode] = msgcode::kPtzTour;
        m.w[ptz::kValue6] = value;
    } else if (command == 30) {
        m.w[msgword::kCode] = msgcode::kPtzClearTour;
        m.w[ptz::kValue6] = value & 0xff;
    } else {
        return;
    }
    PostRequest(m);
}

// values holds left, top, right and bottom, followed by two more numbers that go in words of their
// own. Returns 0 when the live window has no record and 1 once the request is posted.
int32_t CMonitorHandle::DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable)
{
    if (window >= kFirstPlaybackWindow)
        return CPlaybackHandle::GetInstance()->DisplayRegion(window, values, enable);
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w)
        return 0;
    ClientMessage m = Message(msgcode::kDisplayRegion, kKindNotify, w->GetDeviceId(), w->GetChannel());
    m.w[displayregion::kValue5] = values[4];
    m.w[displayregion::kValue6] = values[5];
    m.w[displayregion::kEnable] = enable;
    m.SetPointer(displayregion::kWindowHandle, w->GetWindowHandle());
    m.w[displayregion::kLeft] = values[0];
    m.w[displayregion::kTop] = values[1];
    m.w[displayregion::kRight] = values[2];
    m.w[displayregion::kBottom] = values[3];
    PostRequest(m);
    return 1;
}

// False leaves width and height as they were, since the size is read into locals first. An open
// flag of 0 or 3 counts as having no picture to measure.
bool CMonitorHandle::GetVideoSize(int32_t window, int32_t* width, int32_t* height)
{
    if (!width || !height)
        return false;
    CCallbackCenter* hub = Hub();
    PlayWndInfo* w = window >= kFirstPlaybackWindow ? hub->FindPlaybackWnd(window) : hub->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() == 0 || w->GetOpenFlag() == 3)
        return false;
    CDecodeChannel* channel = GetDecodeChannel(window);
    if (!channel)
        return false;
    int pictureWidth = 0, pictureHeight = 0;
    // A channel that knows no size yet writes nothing.
    if (!channel->GetPictureSize(0, &pictureWidth, &pictureHeight))
        return false;
    *width = pictureWidth;
    *height = pictureHeight;
    return true;
}

// Belongs to no device, so the device word is 0 and the channel word carries the window number.
void CMonitorHandle::SetPlayRenderStatus(int32_t window, int32_t value, bool on)
{
    ClientMessage m = Message(msgcode::kRenderStatus, kKindNotify, 0, window);
    m.w[renderstatus::kEndWindow] = value;
    m.w[renderstatus::kFlag] = on ? 1 : 0;
    PostRequest(m);
}

CDecodeChannel* CMonitorHandle::GetDecodeChannel(int32_t window)
{
    return CPlayWndTable::GetChannel(window);
}

// The answer supplies the code and the result; device, channel and window are read from the
// request it belongs to.
void CMonitorHandle::OnAnswer(const ClientMessage& request, const ClientMessage& answer)
{
    switch (answer.Code()) {
    case msgcode::kCloseVideoByWindow:
        OnChannelClosed(request);
        break;
    case msgcode::kCloseVideoByChannel:
        OnChannelClosedByDevice(request);
        break;
    case msgcode::kCloseVideoByDevice:
        // The logout waits for a successful close, so it cannot overtake the closing of the
        // device's video. Only the low byte of the flag word counts.
        if (answer.Result() == 0 && (request.w[closebydevice::kLogout] & 0xff) != 0)
            Post(msgcode::kLogoutDevice, kKindNotify, request.w[msgword::kDevice]);
        break;
    case msgcode::kStartManualRecord:
    case msgcode::kStopManualRecord: {
        const int32_t deviceId = request.w[msgword::kDevice];
        const int32_t channel = request.w[msgword::kChannel];
        const int32_t window = request.w[manualrecord::kWindow];
        // The channel's shared flag, not the answer, says whether it records now. A start
        // therefore counts only with result 0 and this flag set, and after a stop the window takes
        // whatever the flag says.
        const bool recording =
            CSessionState::GetInstance()->GetChannelFlag(CSessionState::ChannelKey(deviceId, channel)) != 0;
        const bool start = answer.Code() == msgcode::kStartManualRecord;
        const bool started = start && answer.Result() == 0 && recording;
        // A refused start leaves the window as it was: the channel may record for
        // another window showing it.
        PlayWndInfo* w = Hub()->GetLiveWnd(window);
        if (w && (started || !start)) {
            // Remembered so that the end of this recording, however it comes, is told by
            // SetRecordingFlag.
            if (started)
                w->SetByHand(true);
            SetRecordingFlag(w, recording);
        }
        // Every start is answered, refused or not: the caller's mark waits for it.
        if (start)
            Hub()->FireCallback(cb::kRecordingStarted, deviceId, channel, window, started ? 1 : 0, 1);
        break;
    }
    case msgcode::kCapture:
        // The path lives in the stored request, which outlives the callback.
        Hub()->FireCallback(cb::kCaptureDone, request.w[msgword::kDevice], request.w[msgword::kChannel],
                            request.w[capture::kWindow], reinterpret_cast<intptr_t>(request.Text(capture::kPath)));
        break;
    case msgcode::kLoginDevice:
        Hub()->FireCallback(cb::kLoginResult, request.w[msgword::kDevice], 0, answer.Result());
        break;
    default:
        break;
    }
}

namespace {
// An entry alone is not enough: its first value must also be nonzero.
bool ChannelStillOpen(int32_t deviceId, int32_t channel)
{
    int32_t values[2] = {0, 0};
    return CSessionState::GetInstance()->FindOpenChannel(CSessionState::ChannelKey(deviceId, channel), values) &&
           values[0] != 0;
}
}  // namespace

// Says nothing while the channel is still open, for example in another window. Otherwise both
// close callbacks are fired, even when the window's record is gone.
void CMonitorHandle::OnChannelClosed(const ClientMessage& request)
{
    const int32_t deviceId = request.w[msgword::kDevice];
    const int32_t channel = request.w[msgword::kChannel];
    const int32_t window = request.w[closebywindow::kWindow];
    if (ChannelStillOpen(deviceId, channel))
        return;
    CCallbackCenter* hub = Hub();
    if (PlayWndInfo* w = hub->GetLiveWnd(window)) {
        // A stream switch opens the same channel in the window again before this answer
        // comes: that channel did not close. A preview of another channel opened since
        // stays as it is, but this channel's close is still reported.
        if (!w->ResetIfShowing(deviceId, channel, request.w[closebywindow::kStreamHandle]) &&
            w->GetState() == PlayWndInfo::kLive && w->GetDeviceId() == deviceId && w->GetChannel() == channel)
            return;
    }
    hub->FireCallback(cb::kChannelClosed, deviceId, channel, window);
    hub->FireCallback(cb::kWindowClosed, deviceId, channel, window);
}

// Handles the answer to StopPreviewByChannel: each window that still shows the channel from before
// the request is reset and gets its own pair of callbacks. A device no longer in the store gets
// none.
void CMonitorHandle::OnChannelClosedByDevice(const ClientMessage& request)
{
    const int32_t deviceId = request.w[msgword::kDevice];
    const int32_t channel = request.w[msgword::kChannel];
    Kalvo_DeviceInfo device;
    if (!CClientContext::GetInstance()->CopyDevice(deviceId, device))
        return;
    // Preview numbers only grow: one above the newest the request saw was opened since
    // (a stream switch reopens the channel in the same window before this answer comes).
    // The channel may be open again by then, in another window: the old window is still
    // closed and said so.
    const int32_t newestClosed = request.w[closebychannel::kStreamHandle];
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w || !w->ResetIfOpenedBefore(deviceId, channel, newestClosed))
            continue;
        hub->FireCallback(cb::kWindowClosed, deviceId, channel, n);
        hub->FireCallback(cb::kChannelClosed, deviceId, channel, n);
    }
}

void CMonitorHandle::OnNotify(const ClientMessage& m)
{
    switch (m.Code()) {
    case msgcode::kDeviceLink:
        OnDeviceDisconnected(m.w[msgword::kDevice], m.w[devicelink::kLoginHandle]);
        break;
    case msgcode::kVideoOpened:
        OnOpenResult(m);
        break;
    case msgcode::kRecordFileDone:
        OnRecordFileFinished(m);
        break;
    default:
        break;
    }
}

// Result 0 is a success and has to be confirmed by the window, which may have been stopped or
// given to another channel while the open was on its way. The play status is told first, then the
// window callback.
void CMonitorHandle::OnOpenResult(const ClientMessage& m)
{
    const int32_t result = m.w[videoopened::kResult];
    const int32_t stream = m.w[videoopened::kStream];
    const int32_t window = m.w[videoopened::kWindow];
    const int32_t channel = m.w[videoopened::kChannel];
    const int32_t deviceId = m.w[videoopened::kDevice];
    CCallbackCenter* hub = Hub();
    PlayWndInfo* w = hub->GetLiveWnd(window);
    if (!w)
        return;
    // A window stopped while its open was on the way stays stopped: its close follows.
    if (result == 0 && !w->ConfirmLive(deviceId, channel))
        return;
    // Resets the window only if it still shows this channel, so a preview of another channel
    // opened since survives a late failure.
    if (result != 0)
        w->ResetIfShowing(deviceId, channel);
    hub->FireCallback(cb::kPlayStatus, deviceId, channel, stream, 0, 0, result);
    if (result >= 0)
        hub->FireCallback(cb::kWindowOpened, w->GetDeviceId(), w->GetChannel(), w->GetWindowNumber(), 0, 0, result);
    else
        hub->FireCallback(cb::kWindowClosed, deviceId, channel, window, 0, 0, result);
}

// First brings the recording state up to date, then lists the finished file in the local storage.
// The state is therefore right even when the file is refused, missing or too short to be listed.
void CMonitorHandle::OnRecordFileFinished(const ClientMessage& m)
{
    const int32_t channel = m.w[msgword::kChannel];
    const int32_t window = m.w[recordfile::kWindow];
    const int32_t deviceId = m.w[msgword::kDevice];
    CClientContext* context = CClientContext::GetInstance();
    const QByteArray key = CSessionState::ChannelKey(deviceId, channel);
    PlayWndInfo* w = Hub()->FindLiveWndByChannel(deviceId, channel);
    Kalvo_DeviceInfo device;
    if (!context->CopyDevice(deviceId, device))
        return;
    // The values 0 and 2 mean the recording is over. With another value, such as 1, only this file
    // has ended and the channel goes on recording.
    const bool recording = m.w[recordfile::kCut] != 0 && m.w[recordfile::kCut] != 2;
    CSessionState::GetInstance()->SetChannelFlag(key, recording ? 1 : 0);
    if (w)
        SetRecordingFlag(w, recording);

    // Name and folder lie in fixed areas of the message, so the read is limited to the distance to
    // the next area and a full one cannot run into its neighbour.
    const QByteArray name =
        fixedtext::Bytes(m.Text(recordfile::kFileName), size_t(recordfile::kFolder - recordfile::kFileName));
    const QByteArray folder =
        fixedtext::Bytes(m.Text(recordfile::kFolder), size_t(ClientMessage::kTextEnd - recordfile::kFolder));
    // Checked before the path is built, because a short file at that path is deleted further down.
    if (!IsPlainFileName(name)) {
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("record file name refused, it leads out of its folder: %1").arg(QString::fromLocal8Bit(name)));
        return;
    }
    // Each window has its own subfolder, counted from 1: window 0 with folder "rec" and name
    // "a.dat" gives "rec/1/a.dat".
    const QString path = QStringLiteral("%1/%2/%3").arg(QString::fromLocal8Bit(folder)).arg(window + 1).arg(
        QString::fromLocal8Bit(name));
    const QFileInfo file(path);
    if (!file.isFile())
        return;
    // A file of 2048 bytes is deleted, one of 2049 is listed.
    if (file.size() < kMinRecordFileSize) {
        QFile::remove(path);
        return;
    }
    LocalRecordFileInfo entry{};
    entry.DevID = deviceId;
    entry.Type = uint8_t(m.w[recordfile::kType]);
    entry.Channel = uint8_t(channel);
    entry.Wnd = window & 0xff;
    entry.StartTime = m.w[recordfile::kStartTime];
    entry.EndTime = m.w[recordfile::kEndTime];
    // A cut path would name another file: such a file is not listed.
    if (!fixedtext::Put(entry.FilePath, sizeof entry.FilePath, path.toLocal8Bit().constData())) {
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("record file not listed, its path is longer than %1 bytes: %2")
                .arg(sizeof entry.FilePath - 1)
                .arg(path));
        return;
    }
    entry.FileSize = RecordKilobytes(file.size());
    // The address may be shortened to fit, unlike the path, since it does not decide which file
    // the entry opens.
    fixedtext::PutCut(entry.Address, sizeof entry.Address, device.Address, sizeof device.Address);
    entry.Provider = device.Vendor;
    CStorageManager::GetInstance()->AddRecordFile(&entry);
}

// Acts only on the loss of the login the device holds now: with login handle 8 stored, a report
// for 7 does nothing. It then tells the affected windows, reports the device as dropped, and posts
// the logout before the notice that the device is gone.
void CMonitorHandle::OnDeviceDisconnected(int32_t deviceId, int32_t loginHandle)
{
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo device;
    // Nothing is done without a login handle, when the link is already online again, or when the
    // device has left the store.
    if (loginHandle == 0 || CSessionState::GetInstance()->GetDeviceLinkState(deviceId) == CSessionState::kLinkOnline || !context->CopyDevice(deviceId, device))
        return;
    // A report of a link that is over (the same loss reported twice, a late report of
    // the login before) closes nothing and logs nothing out.
    if (device.LoginHandle != loginHandle)
        return;
    CCallbackCenter* hub = Hub();
    // The windows keep what they showed, so the program can open them again when the device is back.
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w || w->GetPreviewMark() != 1 || w->GetDeviceId() != deviceId)
            continue;
        // Set before the callbacks, so a program that looks at the window from inside one already
        // finds the mark.
        w->SetClosedByDisconnect(true);
        hub->FireCallback(cb::kClosedByDisconnect, deviceId, w->GetChannel(), w->GetWindowNumber(), 0, 0, w->GetStream());
        hub->FireCallback(cb::kWindowClosed, deviceId, w->GetChannel(), w->GetWindowNumber());
    }
    hub->FireCallback(cb::kDeviceDropped, deviceId);
    ClientMessage logout;
    logout.w[msgword::kCode] = msgcode::kLogoutDevice;
    logout.w[msgword::kKind] = kKindNotify;
    logout.w[msgword::kDevice] = deviceId;
    // Names the lost login, so the logout request states which session it is meant for.
    logout.w[devicelink::kLoginHandle] = loginHandle;
    PostRequest(logout);
    Post(msgcode::kDeviceGone, kKindNotify, deviceId);
}
