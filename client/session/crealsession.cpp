/*
 * Plays one live stream: it starts a window's decoding channel, has the device's adapter send the
 * stream and feeds the arriving blocks into the channel, which also writes the recordings.
 * m_decodeWindow joins the two halves: local operations find their channel through it, and setting
 * it to -1 cuts the data path. m_streamLock guards the stream's handle, adapter, login and type
 * and is not held during a device call; m_dataGate covers the hand-over of a block. Opening starts
 * the decoder before the stream, and closing stops the stream before the decoder.
 */
#include "crealsession.h"

#include <QDebug>
#include <QFileInfo>

#include <utility>

#include "cdecodechannel.h"
#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "cplaywndtable.h"
#include "isocketinterface.h"
#include "pathhelpers.h"
#include "tracelog.h"

namespace {
std::atomic<CRealSession::ChannelSource> g_channelSource{nullptr};
std::atomic<CRealSession::Clock> g_clock{nullptr};

}  // namespace

CRealSession::CRealSession(int32_t deviceId, int32_t channel, int32_t window)
    : m_deviceId(deviceId)
    , m_channel(channel)
    , m_window(window)
{
}

CRealSession::~CRealSession()
{
    // The stream is stopped through the adapter that opened it, so no data callback can
    // reach the freed session.
    bool open = false;
    {
        std::lock_guard lock(m_streamLock);
        // After StopStreamBeforeEnd the handle is already 0, and m_closeOnEnd alone tells that the
        // decoding channel still has to be closed. The lock ends with this block because
        // CloseVideo takes it again and std::mutex is not recursive.
        open = m_streamHandle != 0 || m_closeOnEnd;
    }
    if (open)
        CloseVideo();
}

void CRealSession::StopStreamBeforeEnd()
{
    {
        std::lock_guard lock(m_streamLock);
        if (m_streamHandle == 0)
            return;
        m_closeOnEnd = true;
    }
    StopStream();
}

void CRealSession::SetChannelSourceForTest(ChannelSource source) { g_channelSource.store(source); }
void CRealSession::SetClockForTest(Clock clock) { g_clock.store(clock); }

QDateTime CRealSession::Now()
{
    const Clock clock = g_clock.load();
    return clock ? clock() : QDateTime::currentDateTime();
}

CDecodeChannel* CRealSession::DecodeChannel() const
{
    const int window = m_decodeWindow.load();
    const ChannelSource source = g_channelSource.load();
    return source ? source(window) : CPlayWndTable::GetChannel(window);
}

int32_t CRealSession::StreamHandle() const
{
    std::lock_guard lock(m_streamLock);
    return m_streamHandle;
}

int32_t CRealSession::StreamType() const
{
    std::lock_guard lock(m_streamLock);
    return m_streamType;
}

void CRealSession::SetStreamType(int32_t type)
{
    std::lock_guard lock(m_streamLock);
    m_streamType = type;
}

CRealSession::StreamSource CRealSession::Source() const
{
    // Read under one lock, so adapter, login and type belong together even while another thread
    // reconnects.
    std::lock_guard lock(m_streamLock);
    return {m_streamSocket, m_streamLogin, m_channel, m_streamType};
}

bool CRealSession::StopStream()
{
    int32_t handle = 0;
    ISocketInterFace* socket = nullptr;
    int32_t login = 0;
    {
        // Taken in one step: of two stops at once (a close's and the end's) one calls the device.
        std::lock_guard lock(m_streamLock);
        // Swapping with zeros takes the stream out of the session, so a second caller finds handle
        // 0 and returns false. The device call below then runs without the lock, and
        // StreamHandle() or Source() need not wait for a slow device.
        std::swap(handle, m_streamHandle);
        std::swap(socket, m_streamSocket);
        std::swap(login, m_streamLogin);
    }
    if (handle == 0 || !socket)
        return false;
    // After the stop call returns no data of the stream arrives any more, whether the
    // device acknowledged it or not; the handle is not ours to reuse.
    return socket->DisconnectChanel(handle, login, m_channel);
}

bool CRealSession::OpenVideo(void* windowHandle, int32_t window)
{
    if (!StartDecode(windowHandle, window))
        return false;
    if (ConnectStream(windowHandle))
        return true;
    StopDecode();
    return false;
}

bool CRealSession::StartDecode(void* windowHandle, int32_t window)
{
    // Stored first because DecodeChannel() below looks the channel up by it. It stays set
    // afterwards, since StopDecode finds the channel the same way.
    m_decodeWindow.store(window);
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(m_deviceId, &device))
        return false;
    ISocketInterFace* socket = GetSocketInterFace(device.DeviceType, device.Vendor);
    CDecodeChannel* channel = DecodeChannel();
    if (!socket || !channel)
        return false;

    channel->SetWnd(windowHandle);
    channel->SetTimerType(m_timerFlag ? 1 : 0);
    const bool opened = channel->open(0, device.Vendor, 1);
    qCDebug(lcKalvoTrace) << "pChannel->open() result = " << opened;
    if (!opened)
        return false;
    const bool started = channel->StartPreview(0);
    qCDebug(lcKalvoTrace) << "pChannel->StartPreview() result = " << started;
    return started;
}

void CRealSession::StopDecode()
{
    if (CDecodeChannel* channel = DecodeChannel()) {
        channel->SetDisplayRegion(0, 0, 0, 0, 0, 0, 0, 0);
        channel->StopPreview(0, 0);
        channel->close(0);
    }
}

bool CRealSession::ConnectStream(void* windowHandle)
{
    // The old stream goes first: storing the new handle over it would leave nothing to stop it
    // with.
    StopStream();
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(m_deviceId, &device))
        return false;
    ISocketInterFace* socket = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!socket)
        return false;
    // The adapter gets the session as a raw pointer, so the stream must be stopped before the
    // session is freed. m_streamLock must not be held here, as StreamType() takes it. Blocks may
    // arrive before the handle is stored below; OnStreamData ignores the handle and plays them.
    const int32_t handle = socket->ConnectChanel(device.LoginHandle, m_channel, StreamType(), windowHandle,
                                                 &CRealSession::StreamDataCallback, reinterpret_cast<intptr_t>(this));
    qCDebug(lcKalvoTrace) << "pSocket->ConnectChanel() result = " << handle;
    // Adapters answer a positive handle; anything else is an error code.
    if (handle <= 0)
        return false;
    std::lock_guard lock(m_streamLock);
    m_streamHandle = handle;
    m_streamSocket = socket;
    m_streamLogin = device.LoginHandle;
    return true;
}

int CRealSession::CloseVideo()
{
    int result = 0;
    // Having no stream is not a failure: after an earlier StopStream the result stays 0. The
    // decoder is closed whether or not the adapter could stop the stream.
    if (StreamHandle() != 0 && !StopStream())
        result = -100;
    CloseDecode();
    return result;
}

void CRealSession::CloseDecode()
{
    if (CDecodeChannel* channel = DecodeChannel()) {
        {
            // The channel was fetched above because the window is about to be forgotten. Taking
            // the gate waits for a block being handed over; a later block looks up window -1,
            // which must find no channel, and is dropped. Only then is the channel stopped.
            std::lock_guard gate(m_dataGate);
            m_decodeWindow.store(-1);
        }
        channel->SetDisplayRegion(0, 0, 0, 0, 0, 0, 0, 0);
        channel->StopPreview(0, 0);
        channel->close(0);
        SetStreamType(0);
        m_manualRecording = false;
        m_timerFlag = false;
    }
}

void CRealSession::AttachWindow(void* windowHandle)
{
    CDecodeChannel* channel = DecodeChannel();
    if (!channel || !channel->IsOpened() || !windowHandle || channel->GetWnd() == windowHandle)
        return;
    channel->SetWnd(windowHandle);
    // Playing again into the new window moves the pictures there; the old one is cleared.
    channel->StartPreview(0);
}

bool CRealSession::Capture(const char* path)
{
    if (!path)
        return false;
    const QByteArray file(path);
    // The later of the two separators ends the folder: in D:\a/b.bmp it is at index 4, so D:\a is
    // created. A bare file name gives -1 and creates nothing.
    const qsizetype cut = std::max(file.lastIndexOf('\\'), file.lastIndexOf('/'));
    if (cut > 0)
        MakePath(file.left(cut).constData());
    CDecodeChannel* channel = DecodeChannel();
    return channel && channel->CatchPic(0, path);
}

void CRealSession::OpenSound()
{
    if (CDecodeChannel* channel = DecodeChannel())
        m_soundOn = channel->OpenSound(0);
}

void CRealSession::CloseSound()
{
    if (CDecodeChannel* channel = DecodeChannel())
        m_soundOn = !channel->CloseSound(0);
}

void CRealSession::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CDecodeChannel* channel = DecodeChannel();
    if (channel && channel->IsOpened())
        channel->SetColor(0, brightness, contrast, saturation, hue);
}

void CRealSession::SetVolume(int volume)
{
    // Scales 0..10 to the player's 16 bits: 3 gives 196605 / 10 = 19660. A volume above 10 would
    // wrap in the cast, so callers must keep to the range.
    if (CDecodeChannel* channel = DecodeChannel())
        channel->SetVolume(0, uint16_t(volume * 65535 / 10));
}

bool CRealSession::GetVolume(int* volume)
{
    CDecodeChannel* channel = DecodeChannel();
    if (!channel || !volume)
        return false;
    // Reverses SetVolume: 19660 gives 196600 / 65535 = 2, and the 1 added below restores 3. Full
    // volume, 65535, gives exactly 10 and is kept.
    const int v = int(channel->GetVolume(0)) * 10 / 65535;
    // The player rounds down: a set volume k reads back as k (0 as 1).
    *volume = v < 10 ? v + 1 : 10;
    return true;
}

void CRealSession::SetDisplayRegion(void*, int left, int top, int right, int bottom, int value1, int value2,
                                    bool enable)
{
    CDecodeChannel* channel = DecodeChannel();
    if (channel && channel->IsOpened())
        channel->SetDisplayRegion(0, left, top, right, bottom, value1, value2, enable ? 1 : 0);
}

bool CRealSession::SetRenderStatus(uint8_t flag)
{
    CDecodeChannel* channel = DecodeChannel();
    return channel && channel->SetRenderStatus(flag);
}

QByteArray CRealSession::RecordFolder(const QByteArray& root, bool collapseSlashes) const
{
    // The folder number is the window plus one: window 0 under D:/rec/ gives D:/rec//1/, or
    // D:/rec/1/ with collapseSlashes.
    QByteArray folder = root + '/' + QByteArray::number(m_window.load() + 1) + '/';
    if (collapseSlashes)
        folder.replace("//", "/");
    return folder;
}

bool CRealSession::MakeRecordPath(const QByteArray& root, bool collapseSlashes, QDateTime& start,
                                  const char* extension, const QByteArray& taken, QByteArray& path,
                                  QByteArray& file) const
{
    const QByteArray folder = RecordFolder(root, collapseSlashes);
    // The window's recording by plan and the one by hand share its folder and may begin
    // in one millisecond (both cut in one pass): the channel appends to a file that
    // exists, so each takes a name of its own, in the pattern the record search reads.
    // A name moved from .999 is in the next second, which a seek into the file by hand
    // looks its record up by: the start moves with the name.
    constexpr int kNameTries = 1000;
    // If the file for 10:20:30.999 exists, start becomes 10:20:31.000 and the name ends in
    // 102031000. `taken` is refused without a look at the disk. The thousandth name is accepted
    // untested, which bounds the loop.
    for (int i = 1;; ++i, start = start.addMSecs(1)) {
        file = start.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1() + '.' + extension;
        path = folder + file;
        if (i == kNameTries || (path != taken && !QFileInfo::exists(QString::fromLocal8Bit(path))))
            break;
    }
    return MakePath(folder.constData());
}

bool CRealSession::StartManualRecord(const QByteArray& root)
{
    QDateTime now = Now();
    m_manualRoot = root;
    QByteArray path;
    QByteArray file;
    // `now` goes in by reference and may come back later than the clock said, so m_manualStart
    // must be taken from it after this call to match the file's name.
    MakeRecordPath(root, false, now, "avi", m_planRecording ? RecordFolder(m_planRoot, true) + m_planFile : QByteArray(),
                   path, file);
    Kalvo_DeviceInfo device;
    CDecodeChannel* channel = DecodeChannel();
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(m_deviceId, &device) || !channel)
        return false;
    m_manualRecording = channel->StartDataRecord(0, path.constData(), 0);
    if (m_manualRecording) {
        m_manualFile = file;
        m_manualStart = int32_t(now.toSecsSinceEpoch());
    }
    return m_manualRecording;
}

void CRealSession::StopManualRecord()
{
    if (CDecodeChannel* channel = DecodeChannel()) {
        m_manualRecording = false;
        m_manualEnd = int32_t(Now().toSecsSinceEpoch());
        channel->StopDataRecord(0);
    }
}

bool CRealSession::StartPlanRecord(const QByteArray& root)
{
    QDateTime now = Now();
    m_planRoot = root;
    Kalvo_DeviceInfo device;
    const bool known = CDeviceInfoManager::GetInstance()->CopyDevice(m_deviceId, &device);
    QByteArray path;
    QByteArray file;
    MakeRecordPath(root, true, now, known && device.Vendor == kVendorOwn ? "avi" : "h264",
                   m_manualRecording ? RecordFolder(m_manualRoot, false) + m_manualFile : QByteArray(), path, file);
    CDecodeChannel* channel = DecodeChannel();
    if (!known || !channel)
        return false;

    bool result = true;
    // A recording still running keeps its file.
    if (!channel->IsRecording()) {
        result = channel->StartRecord(0, path.constData());
        if (result) {
            m_planFile = file;
            m_planStart = int32_t(now.toSecsSinceEpoch());
        }
    }
    // Compared with the flag before it is updated, so the event reports a change: a repeated start
    // of a running recording is silent, while a failed start reports 0 if the flag was still set.
    if (result != m_planRecording)
        CEventSink::Fire(cb::kRecordingStarted, m_deviceId, m_channel, m_window.load(), result ? 1 : 0);
    m_planRecording = result;
    return result;
}

bool CRealSession::StopPlanRecord()
{
    CDecodeChannel* channel = DecodeChannel();
    if (!channel)
        return false;
    m_planRecording = false;
    m_planEnd = int32_t(Now().toSecsSinceEpoch());
    int isH265 = 0;
    const bool stopped = channel->StopRecord(0, &isH265);
    // The channel moved an H.265 stream into a file of that extension.
    if (isH265 && stopped && !m_planFile.isEmpty())
        m_planFile = m_planFile.left(m_planFile.size() - 3) + "h265";
    if (stopped)
        CEventSink::Fire(cb::kRecordingStopped, m_deviceId, m_channel, m_window.load(), 1);
    return stopped;
}

bool CRealSession::IsRecording()
{
    CDecodeChannel* channel = DecodeChannel();
    if (!channel)
        return false;
    // The channel's state replaces the flag, so after a recording ended by itself the next
    // successful StartPlanRecord sees a change and fires its event.
    m_planRecording = channel->IsRecording();
    return m_planRecording;
}

void CRealSession::StreamDataCallback(int32_t streamHandle, int32_t dataType, const uint8_t* data, int32_t length,
                                      intptr_t user)
{
    if (auto* session = reinterpret_cast<CRealSession*>(user))
        session->OnStreamData(streamHandle, dataType, data, length);
}

void CRealSession::OnStreamData(int32_t, int32_t dataType, const uint8_t* data, int32_t length)
{
    int width = 0;
    int height = 0;
    {
        // The channel is looked up inside the gate: looked up before it, a channel could be closed
        // and given to another session before the block goes in.
        std::lock_guard gate(m_dataGate);
        CDecodeChannel* channel = DecodeChannel();
        if (!channel)
            return;
        channel->InputData(0, data, length, dataType, 0, 0, 0);
        // Asked after the block is fed, as that block may bring a new size. A 1920x1080 stream is
        // reported once, then again when it turns 1280x720.
        if (!channel->GetPictureSize(0, &width, &height) || (width == m_pictureWidth && height == m_pictureHeight))
            return;
        m_pictureWidth = width;
        m_pictureHeight = height;
    }
    // Fired with the gate released: a listener that closed the session on this thread would
    // otherwise lock m_dataGate twice, which std::mutex does not allow.
    CEventSink::Fire(cb::kPictureSize, m_window.load(), width, height);
}
