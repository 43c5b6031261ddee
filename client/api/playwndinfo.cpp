/*
 * Moves a window's record between idle and live preview, changing several fields at a time under
 * the record's lock. StartLive numbers the preview, ConfirmLive accepts the device's answer only
 * while device and channel still match, and TakeLive or a matching reset makes the record idle
 * again.
 */
#include "playwndinfo.h"

PlayWndInfo::PlayWndInfo(int32_t number)
{
    m_WindowNumber = number;
}

void PlayWndInfo::Reset()
{
    QMutexLocker lock(&m_lock);
    ResetFields();
}

// The caller must already hold m_lock, which is not recursive: locking here would deadlock. The
// window's handle and number and m_Stream keep their values.
void PlayWndInfo::ResetFields()
{
    m_OpenFlag = 0;
    m_State = kIdle;
    m_PreviewMark = 0;
    m_ClosedByDisconnect = false;
    m_DeviceId = 0;
    m_Channel = 0;
    m_Speed = kNormalSpeed;
    m_StreamHandle = 0;
    m_PlaybackTaskId = 0;
    m_ByTime = false;
    m_Recording = false;
    m_ByHand = false;
    m_Sound = false;
}

namespace {
// Each live preview gets a number of its own, so that the late answer to the close of
// an earlier preview in the same window cannot be taken for the close of this one.
std::atomic<int32_t> g_previewSerial{0};
}  // namespace

void PlayWndInfo::StartLive(int32_t deviceId, int32_t channel, int32_t stream, int32_t mark)
{
    QMutexLocker lock(&m_lock);
    int32_t serial = g_previewSerial.fetch_add(1) + 1;
    if (serial <= 0) {  // wrapped: 0 is the idle record's
        g_previewSerial.store(1);
        serial = 1;
    }
    m_StreamHandle = serial;
    m_DeviceId = deviceId;
    m_Channel = channel;
    m_Stream = stream;
    m_OpenFlag = 1;
    m_State = kLive;
    m_PreviewMark = mark;
}

bool PlayWndInfo::ConfirmLive(int32_t deviceId, int32_t channel)
{
    QMutexLocker lock(&m_lock);
    if (m_DeviceId.load() != deviceId || m_Channel.load() != channel)
        return false;
    m_ClosedByDisconnect = false;
    m_OpenFlag = 1;
    m_State = kLive;
    return true;
}

bool PlayWndInfo::TakeLive(LiveView& out)
{
    QMutexLocker lock(&m_lock);
    if (m_State.load() != kLive)
        return false;
    out.deviceId = m_DeviceId;
    out.channel = m_Channel;
    out.stream = m_Stream;
    out.streamHandle = m_StreamHandle;
    out.windowHandle = m_WindowHandle;
    out.recording = m_Recording;
    // Reset only after the copy, since it clears most of the fields copied. A second closer then
    // finds kIdle and gets false.
    ResetFields();
    return true;
}

bool PlayWndInfo::ResetIfShowing(int32_t deviceId, int32_t channel)
{
    QMutexLocker lock(&m_lock);
    if (m_DeviceId.load() != deviceId || m_Channel.load() != channel)
        return false;
    ResetFields();
    return true;
}

bool PlayWndInfo::ResetIfShowing(int32_t deviceId, int32_t channel, int32_t streamHandle)
{
    QMutexLocker lock(&m_lock);
    if (m_DeviceId.load() != deviceId || m_Channel.load() != channel || m_StreamHandle.load() != streamHandle)
        return false;
    ResetFields();
    return true;
}

bool PlayWndInfo::ResetIfOpenedBefore(int32_t deviceId, int32_t channel, int32_t newestStreamHandle)
{
    QMutexLocker lock(&m_lock);
    // Numbers grow with each preview, so a newer one survives: with newest 7, a window holding 8
    // is left alone and one holding 5 is reset.
    if (m_DeviceId.load() != deviceId || m_Channel.load() != channel || m_StreamHandle.load() > newestStreamHandle)
        return false;
    ResetFields();
    return true;
}
