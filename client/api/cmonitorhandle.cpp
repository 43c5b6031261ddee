#include "cmonitorhandle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <cstring>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdecodechannel.h"
#include "clogicmdl.h"
#include "cmonitorprocess.h"
#include "cplaybackhandle.h"
#include "cplaywndtable.h"
#include "cstoragemanager.h"
#include "cwritelogthread.h"
#include "localrecordfileinfo.h"
#include "postrequest.h"
#include "textfields.h"

namespace {
QMutex g_lock;
CMonitorHandle* g_instance = nullptr;

constexpr int kFirstPlaybackWindow = 256;
// The start waits this long for a window record that is being created.
constexpr int kRecordLooks = 5;
constexpr unsigned long kRecordLookPauseMs = 5;
// Notification 10: file name text at byte 56, folder text at byte 312.
constexpr int kFileNameOffset = ClientMessage::kTextOffset;
constexpr int kFolderOffset = 312;
// Shorter recording files are empty starts of a recording.
constexpr qint64 kMinRecordFileSize = 2049;
}  // namespace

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

namespace {
ClientMessage Message(int32_t code, int32_t kind, int32_t deviceId, int32_t channel = 0)
{
    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[4] = channel;
    m.w[10] = deviceId;
    return m;
}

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

// The text of a fixed area of a message, never read past its width.
QByteArray FieldText(const ClientMessage& m, int offset, size_t width)
{
    const char* p = m.Text(offset);
    return QByteArray(p, qsizetype(strnlen(p, width)));
}

// A file name from a worker may not lead out of its folder.
bool IsPlainFileName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains("..");
}

// Both tour controls first end the tour thread and empty every live window.
void StopTourAndPreviews(CMonitorHandle* handle, CMonitorProcess* tour)
{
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

CMonitorHandle::~CMonitorHandle()
{
    m_tour->StopTour();
}

void CMonitorHandle::StartTour(int32_t firstWindow)
{
    QMutexLocker lock(&m_tourLock);
    StopTourAndPreviews(this, m_tour.get());
    m_tour->SetFirstWindow(firstWindow);
    m_tour->StartTour();
    Hub()->SetTouring(1);
}

void CMonitorHandle::StopTour()
{
    QMutexLocker lock(&m_tourLock);
    StopTourAndPreviews(this, m_tour.get());
}

void CMonitorHandle::StartPreview(int32_t deviceId, int32_t channel, int32_t window, int32_t stream, int32_t mark,
                                  int32_t tourFlag, bool stopFirst)
{
    CCallbackCenter* hub = Hub();
    PlayWndInfo* w = hub->GetLiveWnd(window);
    for (int look = 1; !w && look < kRecordLooks; ++look) {
        QThread::msleep(kRecordLookPauseMs);
        w = hub->GetLiveWnd(window);
    }
    if (!w)
        return;
    if (stopFirst && w->GetState() == PlayWndInfo::kLive)
        StopPreviewByWnd(window, 0);
    w->StartLive(deviceId, channel, stream, mark);

    ClientMessage m = Message(166, kKindNotify, deviceId, channel);
    m.w[5] = stream;
    m.w[6] = mark;
    m.w[7] = tourFlag;
    m.SetPointer(8, w->GetWindowHandle());
    m.w[12] = window;
    PostRequest(m);
}

void CMonitorHandle::StopPreviewByWnd(int32_t window, uint8_t flag)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    PlayWndInfo::LiveView view;
    if (!w || !w->TakeLive(view))
        return;
    ClientMessage m = Message(152, kKindRequest, view.deviceId, view.channel);
    m.w[5] = window;
    m.w[6] = view.recording ? 1 : 0;
    m.SetPointer(8, view.windowHandle);
    m.w[12] = view.streamHandle;
    m.w[13] = flag;
    PostRequest(m);
}

void CMonitorHandle::StopPreviewByChannel(int32_t deviceId, int32_t channel)
{
    CCallbackCenter* hub = Hub();
    bool found = false;
    int32_t streamHandle = 0;
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (w && w->GetDeviceId() == deviceId && w->GetChannel() == channel) {
            found = true;
            streamHandle = w->GetStreamHandle();
        }
    }
    if (!found)
        return;
    ClientMessage m = Message(153, kKindRequest, deviceId, channel);
    m.w[12] = streamHandle;
    PostRequest(m);
}

void CMonitorHandle::StopAllPreviews()
{
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        PlayWndInfo::LiveView view;
        if (!w || !w->TakeLive(view))
            continue;
        ClientMessage m = Message(152, kKindRequest, view.deviceId, view.channel);
        m.w[5] = n;
        m.SetPointer(8, view.windowHandle);
        m.w[12] = view.streamHandle;
        PostRequest(m);
    }
}

void CMonitorHandle::StartPreviewAll(int32_t stream)
{
    CCallbackCenter* hub = Hub();
    CClientContext* context = CClientContext::GetInstance();
    PlayWndInfo* w = hub->FirstLiveWnd();
    Kalvo_DeviceInfo* d = context->GetFirstDevice();
    for (; w && d; w = hub->NextLiveWnd(), d = context->GetNextDevice())
        StartPreview(d->ID, 0, w->GetWindowNumber(), stream, 1, 0, true);
}

void CMonitorHandle::OnDeviceRemoved(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    if (CClientContext::GetInstance()->CopyDevice(deviceId, device) && device.LoginHandle > 0)
        CloseDevicePreviews(deviceId, true);
    Post(353, kKindRequest, deviceId);
}

void CMonitorHandle::CloseDevicePreviews(int32_t deviceId, bool logout)
{
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (w && w->GetDeviceId() == deviceId && w->GetPreviewMark() != 0)
            w->Reset();
    }
    Post(154, kKindRequest, deviceId, logout ? 1 : 0);
}

void CMonitorHandle::LoginDevice(int32_t deviceId)
{
    Post(202, kKindRequest, deviceId);
}

bool CMonitorHandle::CaptureByWnd(int32_t window, const char* path)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1)
        return false;
    ClientMessage m = Message(168, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[5] = window;
    m.w[6] = w->GetPreviewMark();
    m.w[7] = Given(path) ? 1 : 0;
    QByteArray picture;
    if (Given(path)) {
        picture = path;
    } else {
        const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        picture = QStringLiteral("%1/%2.bmp").arg(CClientContext::GetInstance()->CapturePath(), name).toLocal8Bit();
    }
    if (!m.SetText(ClientMessage::kTextOffset, picture.constData()))
        return false;
    PostRequest(m);
    return true;
}

bool CMonitorHandle::CaptureByChannel(int32_t deviceId, int32_t channel, const char* path)
{
    ClientMessage m = Message(168, kKindRequest, deviceId, channel);
    m.w[5] = -1;
    QByteArray picture;
    if (Given(path)) {
        picture = path;
    } else {
        const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        picture = QStringLiteral("%1/%2.bmp").arg(CClientContext::GetInstance()->CapturePath(), name).toLocal8Bit();
    }
    if (!m.SetText(ClientMessage::kTextOffset, picture.constData()))
        return false;
    PostRequest(m);
    return true;
}

int32_t CMonitorHandle::StartManualRecord(int32_t window, const char* folder)
{
    const QByteArray target =
        Given(folder) ? QByteArray(folder) : CClientContext::GetInstance()->RecordPath().toLocal8Bit();
    if (target.size() > kMaxRecordFolder)
        return -1;
    auto post = [&target](PlayWndInfo* w) {
        ClientMessage m = Message(157, kKindRequest, w->GetDeviceId(), w->GetChannel());
        m.w[142] = w->GetWindowNumber();
        m.SetText(ClientMessage::kTextOffset, target.constData());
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
    for (PlayWndInfo* w = hub->FirstLiveWnd(); w; w = hub->NextLiveWnd()) {
        if (w->GetOpenFlag() != 1)
            continue;
        // Windows before this one stay started.
        if (w->GetRecording())
            return -1;
        post(w);
    }
    return 1;
}

void CMonitorHandle::StopManualRecord(int32_t window)
{
    auto post = [](PlayWndInfo* w) {
        ClientMessage m = Message(158, kKindRequest, w->GetDeviceId(), w->GetChannel());
        m.w[142] = w->GetWindowNumber();
        PostRequest(m);
    };
    CCallbackCenter* hub = Hub();
    if (window >= 0) {
        PlayWndInfo* w = hub->GetLiveWnd(window);
        if (w && w->GetRecording())
            post(w);
        return;
    }
    for (PlayWndInfo* w = hub->FirstLiveWnd(); w; w = hub->NextLiveWnd()) {
        if (w->GetRecording())
            post(w);
    }
}

bool CMonitorHandle::StartPlanRecord(int32_t window, const char* folder)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1 || !Given(folder) || std::strlen(folder) > size_t(kMaxRecordFolder))
        return false;
    ClientMessage m = Message(159, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[5] = window;
    m.SetText(ClientMessage::kTextOffset, folder);
    PostRequest(m);
    return true;
}

bool CMonitorHandle::StopPlanRecord(int32_t window)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetOpenFlag() != 1)
        return false;
    ClientMessage m = Message(160, kKindRequest, w->GetDeviceId(), w->GetChannel());
    PostRequest(m);
    return true;
}

void CMonitorHandle::StartAlarmRecord(int32_t deviceId, int32_t channel, int32_t alarmKind, int32_t startTime,
                                      int32_t endTime)
{
    ClientMessage m = Message(162, kKindRequest, deviceId, channel);
    m.w[5] = alarmKind;
    m.w[11] = startTime;
    m.w[12] = endTime;
    PostRequest(m);
}

void CMonitorHandle::StopAllRecord()
{
    Post(161, kKindRequest, 0);
}

namespace {
bool OpenLiveSound(PlayWndInfo* w, int32_t code)
{
    if (w->GetOpenFlag() != 1)
        return false;
    Post(code, kKindNotify, w->GetDeviceId(), w->GetChannel());
    return true;
}
}  // namespace

void CMonitorHandle::OpenSound(int32_t window)
{
    CCallbackCenter* hub = Hub();
    if (window < 0) {
        for (PlayWndInfo* w = hub->FirstLiveWnd(); w; w = hub->NextLiveWnd()) {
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

void CMonitorHandle::CloseSound(int32_t window)
{
    CCallbackCenter* hub = Hub();
    // A close that was not done leaves the flag as it was.
    if (window < 0) {
        for (PlayWndInfo* w = hub->FirstLiveWnd(); w; w = hub->NextLiveWnd()) {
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

void CMonitorHandle::GetColorInfo(int32_t window, int32_t* values)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!values || !w || w->GetOpenFlag() == 0)
        return;
    CDecodeChannel* channel = GetDecodeChannel(window);
    if (!channel)
        return;
    int brightness = 64, contrast = 64, saturation = 64, hue = 64;
    channel->GetColor(0, &brightness, &contrast, &saturation, &hue);
    values[0] = brightness;
    values[1] = contrast;
    values[2] = saturation;
    values[3] = hue;
}

void CMonitorHandle::SetColorInfo(int32_t window, const int32_t* values)
{
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!values || !w || w->GetOpenFlag() == 0)
        return;
    ClientMessage m = Message(171, kKindNotify, w->GetDeviceId(), w->GetChannel());
    m.w[5] = values[0];
    m.w[6] = values[1];
    m.w[142] = values[2];
    m.w[2] = values[3];
    PostRequest(m);
}

void CMonitorHandle::SendPtzCommand(int32_t window, int32_t command, int32_t speed, int32_t value)
{
    if (window < 0)
        return;
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w || w->GetState() != PlayWndInfo::kLive)
        return;
    ClientMessage m = Message(0, kKindRequest, w->GetDeviceId(), w->GetChannel());
    m.w[5] = command;
    if (command >= 0 && command <= 13) {
        m.w[0] = command <= 7 ? 260 : 261;
        m.w[6] = speed;
        m.w[12] = value;
    } else if (command >= 17 && command <= 19) {
        m.w[0] = 253 + (command - 17);
        m.w[11] = value;
    } else if (command == 26 || command == 27) {
        m.w[0] = command == 26 ? 257 : 258;
        m.w[6] = value & 0xff;
        m.w[7] = (value >> 8) & 0xff;
        m.w[11] = value >> 16;
    } else if (command == 28 || command == 29) {
        m.w[0] = 262;
        m.w[6] = value;
    } else if (command == 30) {
        m.w[0] = 259;
        m.w[6] = value & 0xff;
    } else {
        return;
    }
    PostRequest(m);
}

int32_t CMonitorHandle::DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable)
{
    if (window >= kFirstPlaybackWindow)
        return CPlaybackHandle::GetInstance()->DisplayRegion(window, values, enable);
    PlayWndInfo* w = Hub()->GetLiveWnd(window);
    if (!w)
        return 0;
    ClientMessage m = Message(175, kKindNotify, w->GetDeviceId(), w->GetChannel());
    m.w[5] = values[4];
    m.w[6] = values[5];
    m.w[7] = enable;
    m.SetPointer(8, w->GetWindowHandle());
    m.w[14] = values[0];
    m.w[15] = values[1];
    m.w[78] = values[2];
    m.w[79] = values[3];
    PostRequest(m);
    return 1;
}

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

void CMonitorHandle::SetPlayRenderStatus(int32_t window, int32_t value, bool on)
{
    ClientMessage m = Message(176, kKindNotify, 0, window);
    m.w[5] = value;
    m.w[6] = on ? 1 : 0;
    PostRequest(m);
}

CDecodeChannel* CMonitorHandle::GetDecodeChannel(int32_t window)
{
    return CPlayWndTable::GetChannel(window);
}

void CMonitorHandle::OnAnswer(const ClientMessage& request, const ClientMessage& answer)
{
    switch (answer.Code()) {
    case 152:
        OnChannelClosed(request);
        break;
    case 153:
        OnChannelClosedByDevice(request);
        break;
    case 154:
        if (answer.Result() == 0 && (request.w[4] & 0xff) != 0)
            Post(204, kKindNotify, request.w[10]);
        break;
    case 157:
    case 158: {
        const QByteArray key = CClientContext::ChannelKey(request.w[10], request.w[4]);
        if (PlayWndInfo* w = Hub()->GetLiveWnd(request.w[142]))
            w->SetRecording(CClientContext::GetInstance()->GetChannelFlag(key) != 0);
        break;
    }
    case 168:
        // The path lives in the stored request, which outlives the callback.
        Hub()->FireCallback(3, 2, request.w[10], request.w[4], request.w[5],
                            reinterpret_cast<intptr_t>(request.Text(ClientMessage::kTextOffset)), 0, 0);
        break;
    case 202:
        Hub()->FireCallback(1, 3, request.w[10], 0, answer.Result(), 0, 0, 0);
        break;
    default:
        break;
    }
}

namespace {
bool ChannelStillOpen(int32_t deviceId, int32_t channel)
{
    int32_t values[2] = {0, 0};
    return CClientContext::GetInstance()->FindOpenChannel(CClientContext::ChannelKey(deviceId, channel), values) &&
           values[0] != 0;
}
}  // namespace

void CMonitorHandle::OnChannelClosed(const ClientMessage& request)
{
    const int32_t deviceId = request.w[10];
    const int32_t channel = request.w[4];
    const int32_t window = request.w[5];
    if (ChannelStillOpen(deviceId, channel))
        return;
    CCallbackCenter* hub = Hub();
    if (PlayWndInfo* w = hub->GetLiveWnd(window))
        w->ResetIfShowing(deviceId, channel, request.w[12]);
    hub->FireCallback(2, 1, deviceId, channel, window, 0, 0, 0);
    hub->FireCallback(3, 1, deviceId, channel, window, 0, 0, 0);
}

void CMonitorHandle::OnChannelClosedByDevice(const ClientMessage& request)
{
    const int32_t deviceId = request.w[10];
    const int32_t channel = request.w[4];
    Kalvo_DeviceInfo device;
    if (!CClientContext::GetInstance()->CopyDevice(deviceId, device) || ChannelStillOpen(deviceId, channel))
        return;
    CCallbackCenter* hub = Hub();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w || w->GetDeviceId() != deviceId || w->GetChannel() != channel)
            continue;
        hub->FireCallback(3, 1, deviceId, channel, n, 0, 0, 0);
        hub->FireCallback(2, 1, deviceId, channel, n, 0, 0, 0);
        w->ResetIfShowing(deviceId, channel);
    }
}

void CMonitorHandle::OnNotify(const ClientMessage& m)
{
    switch (m.Code()) {
    case 1:
        OnDeviceDisconnected(m.w[10], m.w[11]);
        break;
    case 3:
        OnOpenResult(m);
        break;
    case 10:
        OnRecordFileFinished(m);
        break;
    default:
        break;
    }
}

void CMonitorHandle::OnOpenResult(const ClientMessage& m)
{
    const int32_t result = m.w[4];
    const int32_t stream = m.w[5];
    const int32_t window = m.w[6];
    const int32_t channel = m.w[7];
    const int32_t deviceId = m.w[13];
    CCallbackCenter* hub = Hub();
    PlayWndInfo* w = hub->GetLiveWnd(window);
    if (!w)
        return;
    if (result == 0)
        w->ConfirmLive(deviceId, channel);
    else
        w->ResetIfShowing(deviceId, channel);
    hub->FireCallback(2, 0, deviceId, channel, stream, 0, 0, result);
    if (result >= 0)
        hub->FireCallback(3, 0, w->GetDeviceId(), w->GetChannel(), w->GetWindowNumber(), 0, 0, result);
    else
        hub->FireCallback(3, 1, deviceId, channel, window, 0, 0, result);
}

void CMonitorHandle::OnRecordFileFinished(const ClientMessage& m)
{
    const int32_t channel = m.w[4];
    const int32_t window = m.w[6];
    const int32_t deviceId = m.w[10];
    CClientContext* context = CClientContext::GetInstance();
    const QByteArray key = CClientContext::ChannelKey(deviceId, channel);
    PlayWndInfo* w = Hub()->FindLiveWndByChannel(deviceId, channel);
    Kalvo_DeviceInfo device;
    if (!context->CopyDevice(deviceId, device))
        return;
    const bool recording = m.w[5] != 0 && m.w[5] != 2;
    context->SetChannelFlag(key, recording ? 1 : 0);
    if (w)
        w->SetRecording(recording);

    const QByteArray name = FieldText(m, kFileNameOffset, size_t(kFolderOffset - kFileNameOffset));
    const QByteArray folder = FieldText(m, kFolderOffset, size_t(ClientMessage::kTextEnd - kFolderOffset));
    if (!IsPlainFileName(name)) {
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("record file name refused, it leads out of its folder: %1").arg(QString::fromLocal8Bit(name)));
        return;
    }
    const QString path = QStringLiteral("%1/%2/%3").arg(QString::fromLocal8Bit(folder)).arg(window + 1).arg(
        QString::fromLocal8Bit(name));
    const QFileInfo file(path);
    if (!file.isFile())
        return;
    if (file.size() < kMinRecordFileSize) {
        QFile::remove(path);
        return;
    }
    LocalRecordFileInfo entry{};
    entry.DevID = deviceId;
    entry.Type = uint8_t(m.w[7]);
    entry.Channel = uint8_t(channel);
    entry.Wnd = window & 0xff;
    entry.StartTime = m.w[11];
    entry.EndTime = m.w[12];
    // A cut path would name another file: such a file is not listed.
    if (!CopyTextField(entry.FilePath, sizeof entry.FilePath, path.toLocal8Bit().constData())) {
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("record file not listed, its path is longer than %1 bytes: %2")
                .arg(sizeof entry.FilePath - 1)
                .arg(path));
        return;
    }
    entry.FileSize = int32_t(file.size() / 1024);
    std::memcpy(entry.Address, device.Address, sizeof device.Address);
    entry.Address[sizeof device.Address - 1] = 0;
    entry.Provider = device.Vendor;
    CStorageManager::GetInstance()->AddRecordFile(&entry);
}

void CMonitorHandle::OnDeviceDisconnected(int32_t deviceId, int32_t loginHandle)
{
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo device;
    if (loginHandle == 0 || context->GetDeviceLinkState(deviceId) == 2 || !context->CopyDevice(deviceId, device))
        return;
    CCallbackCenter* hub = Hub();
    // The windows keep what they showed, so the program can open them again when the device is back.
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w || w->GetPreviewMark() != 1 || w->GetDeviceId() != deviceId)
            continue;
        w->SetClosedByDisconnect(true);
        hub->FireCallback(2, 3, deviceId, w->GetChannel(), w->GetWindowNumber(), 0, 0, w->GetStream());
        hub->FireCallback(3, 1, deviceId, w->GetChannel(), w->GetWindowNumber(), 0, 0, 0);
    }
    hub->FireCallback(1, 4, deviceId, 0, 0, 0, 0, 0);
    ClientMessage logout;
    logout.w[0] = 204;
    logout.w[1] = kKindNotify;
    logout.w[10] = deviceId;
    logout.w[11] = loginHandle;
    PostRequest(logout);
    Post(101, kKindNotify, deviceId);
}
