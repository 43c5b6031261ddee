/*
 * Carries the client's device calls to the ONVIF library and turns what comes back into the
 * client's records and callbacks. A login yields the handle that the stream, PTZ, alarm and system
 * calls need, and a stream start yields a second handle under which frames reach their receiver.
 * Frames and lost links come in through static functions that recover the object from the user
 * pointer, so it must outlive the library's callbacks. Operations not offered here answer with a
 * fixed refusal.
 */
#include "convifconnect.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "adapterhelpers.h"
#include "fixedtext.h"
#include "onvif.h"

namespace {

// The last PTZ call's result on this thread: its caller asks why right after.
thread_local int t_lastPtz = 0;


// Passed as the room available in an OnvifC_Capabilities, so that struct must be at least this
// long.
constexpr int32_t kCapabilitiesSize = 160;
// Stride of the channel list: entry n starts at n times this size in the raw bytes.
constexpr int32_t kEntrySize = sizeof(OnvifC_ChannelEntry);

}  // namespace

// The library is initialised before the callback is registered. It keeps a plain pointer to this
// object, which does not keep the object alive.
COnvifConnect::COnvifConnect()
{
    OnvifC_Init();
    OnvifC_SetDisconnectCallBack(&COnvifConnect::OnLibraryDisconnect, this);
}

// Runs the library's cleanup a second time when ShutDown was called before.
COnvifConnect::~COnvifConnect()
{
    OnvifC_Cleanup();
}

void COnvifConnect::ShutDown()
{
    // Closes every link, which wakes each call that waits for an answer.
    OnvifC_Cleanup();
}

// Returns the login handle when positive; zero or a negative value means no login. The result
// record is optional, and without it the device is not queried after the login.
int32_t COnvifConnect::ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result)
{
    OnvifC_SetConnectSettings(5000, 1);
    QByteArray address = fixedtext::Bytes(device.Address);
    // Only login types 0 and -1 have a host name resolved; other types pass the address on as it
    // stands. A name that does not resolve returns 0 with LoginResult left untouched.
    if ((device.LoginType == 0 || device.LoginType == -1) && !adapters::IsDottedIPv4(address.constData())) {
        address = adapters::ResolveIPv4(QString::fromLocal8Bit(address));
        if (address.isEmpty())
            return 0;
    }
    const QByteArray user = fixedtext::Bytes(device.UserName);
    const QByteArray password = fixedtext::Bytes(device.Password);
    int32_t error = 0;
    const int32_t handle = OnvifC_Login(address.constData(), device.Port, user.constData(), password.constData(), 0,
                                        0, nullptr, &error);
    // Capping the error at 0 keeps a positive one from looking like success: 7 is stored as 0,
    // while -3 stays -3.
    if (handle <= 0) {
        // The library's own value, unless it would read as connected.
        if (result)
            result->LoginResult = std::min(error, 0);
        return handle;
    }
    if (!result)
        return handle;

    // Zeroed beforehand because the call's return value is not checked. The queries below are
    // treated the same way, so a detail that cannot be read does not undo the login.
    OnvifC_DeviceInformation info{};
    int32_t length = 0;
    OnvifC_GetDeviceInformation(handle, 0, -1, &info, sizeof info, &length);
    fixedtext::PutCut(result->CloudID, sizeof result->CloudID, info.deviceId, 63);

    // The whole record: the alarm outputs lie beyond its first word.
    OnvifC_Capabilities caps{};
    OnvifC_GetInfo(handle, ONVIFC_INFO_CAPABILITIES, -1, &caps, kCapabilitiesSize, &length);
    result->AlarmChan = caps.alarmOutputs;

    // The record's device type tells a single camera (2) from a device with channels of
    // its own (0); left at its default, a recorder would show no channels.
    if (info.deviceKind == ONVIFC_KIND_CAMERA || info.deviceKind == ONVIFC_KIND_DOME) {
        result->AnalogChan = 1;
        result->DigitalChan = 0;
        result->DeviceType = 2;
    } else if (info.deviceKind == ONVIFC_KIND_RECORDER) {
        // The index query tells which entry of the channel list describes this device. Both
        // answers are needed before the channel counts can be set.
        result->DeviceType = 0;
        int32_t index = 0;
        OnvifC_GetInfoEx(handle, ONVIFC_INFO_CHANNEL_INDEX, -1, &index, sizeof index, &length);
        std::vector<char> entries(ONVIFC_CHANNELS_SIZE, 0);
        int32_t entriesLength = 0;
        OnvifC_GetInfo(handle, ONVIFC_INFO_CHANNELS, -1, entries.data(), ONVIFC_CHANNELS_SIZE, &entriesLength);
        // An index beyond the entries the device gave leaves the counts as they are.
        const int32_t present = std::clamp(entriesLength, 0, int32_t(ONVIFC_CHANNELS_SIZE)) / kEntrySize;
        // The division drops an incomplete last entry: a length of two and a half entries gives
        // present 2, so only indexes 0 and 1 are accepted.
        if (index >= 0 && index < present) {
            // Copied out, since the raw bytes give no promise of the alignment the struct needs.
            OnvifC_ChannelEntry entry;
            std::memcpy(&entry, entries.data() + size_t(index) * kEntrySize, sizeof entry);
            result->AnalogChan = adapters::SumChannels(entry.analog, 6);
            result->DigitalChan = adapters::SumChannels(entry.digital, 6);
        }
    }
    // Stored last, once the rest of the record is filled in.
    result->LoginResult = 1;
    return handle;
}

bool COnvifConnect::DisconnectDevice(int32_t loginHandle)
{
    return OnvifC_Logout(loginHandle) != 0;
}

// Returns a positive stream handle, or 0 for every failure, so the library's negative codes do not
// get through. The window argument is not used; frames go to the callback.
int32_t COnvifConnect::ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void*,
                                     DataCallback callback, intptr_t user)
{
    // One start at a time: the BeginStart and EndStart pair must not interleave with another
    // start's, or early frames of one could be handled in the other's window.
    QMutexLocker lock(&m_realPlayLock);
    OnvifC_StreamRequest request{};
    request.channel = channel;
    request.streamType = streamType;
    // The device streams from its answer on: what comes before the handle is registered
    // is kept for it.
    m_streamHandles.BeginStart();
    const int32_t handle = OnvifC_StartStream(loginHandle, request, &COnvifConnect::OnLibraryData, this);
    if (handle > 0)
        m_streamHandles.Register(handle, callback, user);
    // Reached on failure as well, so that each BeginStart is closed.
    m_streamHandles.EndStart();
    return handle > 0 ? handle : 0;
}

// Gives a video frame's rate times 10000, and 0 for other frames or when no duration is known. A
// clock of 90000 with 3600 ticks per frame gives 250000, which is 25 frames a second.
int32_t COnvifConnect::DataKind(const OnvifC_FrameInfo& info)
{
    if (info.kind != ONVIFC_FRAME_VIDEO || info.frameTicks == 0)
        return 0;
    // Wide: a device's values must not overflow the division.
    const int64_t kind = int64_t(info.clockRate) * 10000 / int64_t(info.frameTicks);
    // A clock of 1000000 with 1 tick gives 10000000000, which is held at INT32_MAX instead of
    // wrapping in the cast.
    return static_cast<int32_t>(std::clamp<int64_t>(kind, INT32_MIN, INT32_MAX));
}

// The library's entry point for frames of all streams; the stream handle picks the receiver in
// m_streamHandles. It takes no m_realPlayLock, so frames can arrive while ConnectChanel holds it.
int COnvifConnect::OnLibraryData(int32_t stream, const OnvifC_FrameInfo* info, const uint8_t* data, int32_t length,
                                 void* user)
{
    auto* self = static_cast<COnvifConnect*>(user);
    if (!self || !info)
        return 0;
    self->m_streamHandles.Deliver(stream, DataKind(*info), data, length);
    return 1;
}

bool COnvifConnect::DisconnectChanel(int32_t streamHandle, int32_t, int32_t)
{
    // The stop comes before the unregistering, so a frame that arrives during the stop still finds
    // its receiver. The handle is unregistered even when the library reports a failed stop.
    const bool stopped = OnvifC_StopStream(streamHandle) != 0;
    m_streamHandles.Unregister(streamHandle);
    return stopped;
}

int32_t COnvifConnect::GetDeviceConfig(int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t*, bool)
{
    // The buffer and the returned length stay unwritten, so a caller must check the result before
    // reading them.
    return kResultNotSupported;
}

int32_t COnvifConnect::SetDeviceConfig(int32_t, int32_t, int32_t, int32_t, const void*, int32_t, bool)
{
    return kResultNotSupported;
}

bool COnvifConnect::MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType)
{
    return OnvifC_KeyFrame(loginHandle, channel, streamType) != 0;
}

// Translates the client's command numbers to the library's: 8 and 9 change places, and 15 to 18
// each go down by one, so 18 is sent as 17. Other numbers pass unchanged.
int32_t COnvifConnect::PtzCommand(int32_t command)
{
    switch (command) {
    case 8: return 9;
    case 9: return 8;
    case 15: return 14;
    case 16: return 15;
    case 17: return 16;
    case 18: return 17;
    default: return command;
    }
}

bool COnvifConnect::PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params,
                               int32_t, int32_t, int32_t)
{
    if (!params)
        return false;
    const OnvifC_PtzCommand ptz{PtzCommand(command), params->Value1, params->Value2, 0, 0};
    const int result = OnvifC_PTZ(loginHandle, channel, ptz, params->Stop);
    // Kept per thread, so PtzUnanswered must be called on the same thread and before its next PTZ
    // command.
    t_lastPtz = result;
    return result > 0;
}

bool COnvifConnect::PtzUnanswered() const
{
    // The link held, no answer came: the library tells that apart from a lost link.
    return t_lastPtz == ONVIFC_ERR_TIMEOUT;
}

int32_t COnvifConnect::StartTalk(int32_t, int32_t, TalkAudioCallback, intptr_t)
{
    return kResultNotSupported;
}

bool COnvifConnect::StopTalk(int32_t, int32_t)
{
    return false;
}

bool COnvifConnect::SendTalkData(int32_t, const char*, int32_t)
{
    return false;
}

int32_t COnvifConnect::SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user)
{
    // The refusal is also given through the callback, on the caller's thread and before this
    // returns, so a caller waiting for the end of a search gets it.
    if (callback)
        callback(query.LoginHandle, nullptr, kResultNotSupported, user);
    return kResultNotSupported;
}

// The count goes in as the capacity of the device array and comes out as the number of entries
// filled. Room for 16 with 40 devices found gives 16; a negative capacity counts as 0.
bool COnvifConnect::SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t, int32_t* count, int32_t timeoutMs)
{
    if (!devices || !count)
        return false;
    const int32_t capacity = std::max(*count, 0);
    std::vector<OnvifC_SearchRecord> buffer(static_cast<size_t>(capacity));
    int32_t found = 0;
    const bool answered = OnvifC_SearchDevices(buffer.data(), capacity, &found, timeoutMs) != 0;
    // The library counts every answer; the buffer holds no more than its capacity.
    *count = answered ? std::clamp(found, 0, capacity) : 0;
    for (int32_t i = 0; i < *count; ++i) {
        const OnvifC_SearchRecord& r = buffer[size_t(i)];
        Kalvo_LanDeviceInfo& out = devices[i];
        out.Kind = kVendorOnvif;
        out.Reserved248 = r.deviceKind;
        fixedtext::PutCut(out.HostName, sizeof out.HostName, r.hostName, sizeof r.hostName);
        fixedtext::PutCut(out.IP, sizeof out.IP, r.address, sizeof r.address);
        fixedtext::PutCut(out.Mask, sizeof out.Mask, r.mask, sizeof r.mask);
        fixedtext::PutCut(out.Gateway, sizeof out.Gateway, r.gateway, sizeof r.gateway);
        fixedtext::PutCut(out.Mac, sizeof out.Mac, r.mac, sizeof r.mac);
        // The three ports travel in fields with other names: SslPort holds the HTTP port,
        // MaxConnections the RTSP port and MonitorMode the service port.
        out.SslPort = r.httpPort;
        out.MaxConnections = r.rtspPort;
        out.MonitorMode = r.servicePort;
        // Without a serial number one is derived from the MAC address, which must therefore be in
        // the output record already.
        const QByteArray serial = fixedtext::Bytes(r.serialNumber);
        fixedtext::PutCut(out.SerialNo, 32,
                          serial.isEmpty() ? adapters::DeriveSerialFromMac(fixedtext::Bytes(out.Mac)) : serial);
    }
    return answered;
}

void COnvifConnect::FillTime(const QDateTime& now, OnvifC_Time& out)
{
    out = OnvifC_Time{};
    // Date and time are both taken from the converted value, because the day can change: 00:30 on
    // 1 May at UTC+2 is sent as 22:30 on 30 April, with a difference of -120 minutes.
    const QDateTime utc = now.toUTC();
    out.year = utc.date().year();
    out.month = utc.date().month();
    out.day = utc.date().day();
    out.weekday = 0;
    out.hour = utc.time().hour();
    out.minute = utc.time().minute();
    out.second = utc.time().second();
    // From the zone's offset, not the two clocks' hours: they differ in the date too.
    out.utcMinusLocalMinutes = -now.offsetFromUtc() / 60;
}

bool COnvifConnect::SyncDeviceTime(int32_t loginHandle)
{
    OnvifC_Time time;
    FillTime(QDateTime::currentDateTime(), time);
    // System commands count 0 as success, unlike the calls here that are compared with 0 for
    // inequality.
    return OnvifC_SystemCommand(loginHandle, ONVIFC_SYSTEM_SET_TIME, &time, sizeof time) >= 0;
}

int32_t COnvifConnect::ModifyDeviceIP(void*)
{
    return 0;
}

bool COnvifConnect::SetAlarmListen(int32_t loginHandle, bool on)
{
    return (on ? OnvifC_StartAlarmListen(loginHandle) : OnvifC_StopAlarmListen(loginHandle)) != 0;
}

int32_t COnvifConnect::SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t)
{
    return kResultNotSupported;
}

bool COnvifConnect::RebootDevice(int32_t loginHandle)
{
    return OnvifC_SystemCommand(loginHandle, ONVIFC_SYSTEM_REBOOT, nullptr, 0) >= 0;
}

// Accepts only kind 1 and ignores the rest. The pointer is cast back, so it must really have been
// a DisconnectCallback.
void COnvifConnect::SetCallBack(int32_t kind, AnyCallback callback, intptr_t user)
{
    if (kind != 1)
        return;
    // Callback and user value change together, and the exclusive lock waits for a running
    // callback, so the old one is no longer in use once this returns.
    std::unique_lock lock(m_callbackLock);
    m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
    m_disconnectUser = user;
}

int COnvifConnect::OnLibraryDisconnect(int32_t loginHandle, char*, int32_t, void* user)
{
    auto* self = static_cast<COnvifConnect*>(user);
    if (!self)
        return 1;
    // Held during the call, so the callback must not call SetCallBack on this object: it would
    // wait for itself.
    std::shared_lock lock(self->m_callbackLock);
    if (self->m_disconnectCallback)
        self->m_disconnectCallback(0, loginHandle, self->m_disconnectUser);
    return 1;
}
