/*
 * Carries logins and live streams between the client's session layer and the NET_DVR library,
 * turning library numbers into handles on the way out and back again on the way in. A login handle
 * from ConnectDevice is needed to open a stream, ask for a key frame or reboot. Stream data
 * returns through a static callback into m_streamHandles, and a lost link through another into the
 * registered disconnect callback. Operations with no library call behind them answer
 * kResultNotSupported or false.
 */
#include "chkconnect.h"

#include <algorithm>

#include "adapterhelpers.h"
#include "fixedtext.h"
#include "hknet.h"

CHKConnect::CHKConnect()
{
    NET_DVR_Init();
    // Without it a camera whose link went down would read as connected for good.
    NET_DVR_SetDisconnectCallBack(&CHKConnect::OnLibraryDisconnect, this);
}

CHKConnect::~CHKConnect()
{
    NET_DVR_Cleanup();
}

void CHKConnect::ShutDown()
{
    // Closes every link, which wakes each call that waits for an answer.
    NET_DVR_Cleanup();
}

// The device comes in by value, so a caller may pass the same record as result, as DoLogin does.
// Returns 0 on failure.
int32_t CHKConnect::ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result)
{
    // Always by name: a dotted address resolves to itself.
    const QByteArray address = adapters::ResolveIPv4(fixedtext::Local(device.Address, sizeof device.Address));
    // Leaves result untouched, so it still holds the caller's old LoginResult; DoLogin turns a
    // leftover positive one into 0.
    if (address.isEmpty())
        return 0;
    HkNet_DeviceInfo info{};
    const QByteArray user = fixedtext::Bytes(device.UserName);
    const QByteArray password = fixedtext::Bytes(device.Password);
    // The clamp keeps an out-of-range port from wrapping in the 16-bit cast: 70000 becomes 65535,
    // not 4464.
    const int32_t number = NET_DVR_Login_V30(address.constData(),
                                             static_cast<uint16_t>(std::clamp(device.Port, 0, 65535)),
                                             user.constData(), password.constData(), &info);
    // Number 0 is a valid login and goes out as handle 1, so only negative numbers are failures.
    if (number < 0) {
        if (result)
            result->LoginResult = TranslateDeviceError(static_cast<int32_t>(NET_DVR_GetLastError()), kVendorHik);
        return 0;
    }
    if (result) {
        result->LoginResult = 1;
        result->DeviceType = info.channels == 1 ? 2 : 0;
        result->AnalogChan = info.channels;
        result->DigitalChan = 0;
        result->AlarmChan = info.alarmOutputs;
    }
    return number + 1;
}

bool CHKConnect::DisconnectDevice(int32_t loginHandle)
{
    return NET_DVR_Logout(loginHandle - 1) != 0;
}

int32_t CHKConnect::ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void*,
                                  DataCallback callback, intptr_t user)
{
    // One start at a time, so the BeginStart and EndStart of two opens never interleave.
    QMutexLocker lock(&m_realPlayLock);
    const HkNet_ClientInfo client{channel + 1, streamType, 0, 0, 0};
    // Data that comes before the handle is registered is kept for it.
    m_streamHandles.BeginStart();
    const int32_t number = NET_DVR_RealPlay_V30(loginHandle - 1, &client, &CHKConnect::OnLibraryData, this, 0);
    if (number >= 0)
        m_streamHandles.Register(number + 1, callback, user);
    // Runs after a failed start too, so that each BeginStart is matched.
    m_streamHandles.EndStart();
    if (number < 0) {
        NET_DVR_GetLastError();
        return 0;
    }
    return number + 1;
}

// Adding 1 gives the key that ConnectChanel registered: data of library stream 4 goes to handle 5.
void CHKConnect::OnLibraryData(int32_t stream, uint32_t dataKind, uint8_t* data, uint32_t length, void* user)
{
    // The library begins every stream with its header.
    if (auto* self = static_cast<CHKConnect*>(user))
        self->m_streamHandles.Deliver(stream + 1, static_cast<int32_t>(dataKind), data, static_cast<int32_t>(length),
                                      dataKind == HKNET_DATA_HEADER);
}

bool CHKConnect::DisconnectChanel(int32_t streamHandle, int32_t, int32_t)
{
    const bool stopped = NET_DVR_StopRealPlay(streamHandle - 1) != 0;
    // Unregistered only after the stop call has returned, and even when it failed; the caller
    // learns of the failure from the return value alone.
    m_streamHandles.Unregister(streamHandle);
    return stopped;
}

int32_t CHKConnect::GetDeviceConfig(int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t*, bool)
{
    return kResultNotSupported;
}

int32_t CHKConnect::SetDeviceConfig(int32_t, int32_t, int32_t, int32_t, const void*, int32_t, bool)
{
    return kResultNotSupported;
}

// Stream type 1 asks for the sub stream's key frame, any other value for the main stream's.
bool CHKConnect::MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType)
{
    // Channels as the library numbers them, from 1 like its streams.
    return (streamType == 1 ? NET_DVR_MakeKeyFrameSub(loginHandle - 1, channel + 1)
                            : NET_DVR_MakeKeyFrame(loginHandle - 1, channel + 1))
        != 0;
}

bool CHKConnect::PTZControl(int32_t, int32_t, int32_t, const PTZParams*, int32_t, int32_t, int32_t)
{
    return false;
}

// No PTZ call of the library is bound.
bool CHKConnect::OffersPtzCommand(int32_t) const
{
    return false;
}

int32_t CHKConnect::StartTalk(int32_t, int32_t, TalkAudioCallback, intptr_t)
{
    return kResultNotSupported;
}

bool CHKConnect::StopTalk(int32_t, int32_t)
{
    return false;
}

bool CHKConnect::SendTalkData(int32_t, const char*, int32_t)
{
    return false;
}

int32_t CHKConnect::SearchRecordFile(RecordQuery, RecordSearchCallback, intptr_t)
{
    return kResultNotSupported;
}

bool CHKConnect::SearchDevice(Kalvo_LanDeviceInfo*, int32_t, int32_t*, int32_t)
{
    return false;
}

bool CHKConnect::SyncDeviceTime(int32_t)
{
    return false;
}

int32_t CHKConnect::ModifyDeviceIP(void*)
{
    return kResultNotSupported;
}

// DoLogin calls this after a successful login and ignores the answer, so false does not fail the
// login.
bool CHKConnect::SetAlarmListen(int32_t, bool)
{
    return false;
}

int32_t CHKConnect::SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t)
{
    return kResultNotSupported;
}

bool CHKConnect::RebootDevice(int32_t loginHandle)
{
    return NET_DVR_RebootDVR(loginHandle - 1) != 0;
}

// Kinds other than 0 and 1 are ignored. Must not be called from inside the disconnect callback:
// that thread already holds the lock shared and would wait for itself.
void CHKConnect::SetCallBack(int32_t kind, AnyCallback callback, intptr_t user)
{
    std::unique_lock lock(m_callbackLock);
    if (kind == 0) {
        m_messageCallback = reinterpret_cast<MessageCallback>(callback);
        m_messageUser = user;
    } else if (kind == 1) {
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
        m_disconnectUser = user;
    }
}

void CHKConnect::OnLibraryDisconnect(int32_t login, char*, int32_t, void* user)
{
    auto* self = static_cast<CHKConnect*>(user);
    if (!self)
        return;
    // Shared, so reports of several lost links can run side by side.
    std::shared_lock lock(self->m_callbackLock);
    if (self->m_disconnectCallback)
        self->m_disconnectCallback(0, login + 1, self->m_disconnectUser);
}
