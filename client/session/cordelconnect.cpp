/*
 * Adapts the Dusker_ device library to the client's common device interface: login, live streams,
 * configuration, PTZ, talk, LAN search, clock, alarms and logs. The library is set up in the
 * constructor and reports back through static functions, which receive the adapter as their user
 * pointer and pass the data on to the registered callbacks. A login yields the handle that the
 * device calls take, and a live stream yields its own handle, remembered together with its login.
 * That memory lets a stream's stop and its login's logout exclude each other. Library error codes
 * are mostly translated to the client's own before they are returned, unless the caller asks for
 * the raw one.
 */
#include "cordelconnect.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHostAddress>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapterhelpers.h"
#include "appfolder.h"
#include "deviceconfigtypes.h"
#include "dusker.h"
#include "fixedtext.h"
#include "tracelog.h"

static_assert(sizeof(Dusker_DeviceInfo) == 816, "device information record is 816 bytes");
static_assert(sizeof(Dusker_AlarmInfo) == 172, "event record is 172 bytes");

namespace {

// LoginTrace is static, so its lock stands outside the adapter and covers logins on different
// threads.
QMutex g_traceLock;

using adapters::DeriveSerialFromMac;
using adapters::IsDottedIPv4;
using adapters::ResolveIPv4;

// Reads the clock once, so the fields cannot come from two sides of a midnight or a full minute.
// The hour is local wall time in either case; withDaylight only decides whether the daylight flag
// may be set. At 14:30 in summer the hour is 14 with both values, and isDst is 1 only when the
// flag was asked for.
Dusker_Time LocalTime(bool withDaylight)
{
    const QDateTime now = QDateTime::currentDateTime();
    Dusker_Time t{};
    t.year = now.date().year();
    t.month = now.date().month();
    t.day = now.date().day();
    t.weekday = 0;
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    t.isDst = withDaylight && now.isDaylightTime() ? 1 : 0;
    return t;
}

// Sub-disconnect reports are accepted and dropped; nothing in the adapter depends on them.
void OnSubDisconnect(int32_t, int32_t, int32_t, void*) {}

// SearchDevice steps through the library's answer in units of this record size, and ModifyDeviceIP
// sends its record as raw bytes, so a changed field or packing must stop the build here.
static_assert(sizeof(Dusker_NetConfig) == 400 && sizeof(Dusker_NetModify) == 400, "LAN records are 400 bytes");
static_assert(sizeof(Kalvo_LanDeviceInfo) == 424 && sizeof(Kalvo_LanDeviceModifyInfo) == 588, "LAN answer layout");

// The two limits belong together: 200000 bytes hold exactly 500 records of 400 bytes. Change one
// and the other has to follow.
constexpr int kSearchBufferSize = 200000;
constexpr int kMaxSearchRecords = 500;

// Copies a fixed field of the network that may lack its terminator.
void CopyBounded(char* to, size_t toWidth, const char* from, size_t fromWidth)
{
    fixedtext::PutCut(to, toWidth, from, fromWidth);
}

void FormatAddress(char (&to)[16], const uint8_t (&bytes)[4])
{
    std::snprintf(to, sizeof to, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Clears the whole output first, so nothing the caller left in the slot survives. The mode 1 texts
// share Reserved256 at fixed places: model at 0 to 31, device name at 32 to 95, version at 96 to
// 159. Readers of that field must use the same offsets.
void FillLanDevice(Kalvo_LanDeviceInfo& out, const Dusker_NetConfig& in, bool withMode1Texts)
{
    out = Kalvo_LanDeviceInfo();
    CopyBounded(out.HostName, sizeof out.HostName, in.hostName, sizeof in.hostName);
    FormatAddress(out.IP, in.address);
    FormatAddress(out.Mask, in.mask);
    FormatAddress(out.Gateway, in.gateway);
    CopyBounded(out.Mac, sizeof out.Mac, in.mac, sizeof in.mac);
    // The field may be full without a terminator, hence the bounded length test. A device that
    // sends no serial gets one derived from its MAC; with neither, SerialNo keeps its cleared
    // state.
    if (strnlen(in.serialNumber, sizeof in.serialNumber) > 0) {
        CopyBounded(out.SerialNo, 32, in.serialNumber, sizeof in.serialNumber);
    } else if (out.Mac[0]) {
        // Uses the copied MAC rather than the network field, because QByteArray reads up to a
        // terminator.
        const QByteArray serial = DeriveSerialFromMac(QByteArray(out.Mac));
        CopyBounded(out.SerialNo, 32, serial.constData(), size_t(serial.size()));
    }
    out.TcpPort = in.tcpPort;
    out.UdpPort = in.udpPort;
    out.HttpPort = in.httpPort;
    out.SslPort = in.sslPort;
    out.MaxConnections = in.maxConnections;
    out.MaxBitrate = in.maxBitrate;
    out.TransferPlan = in.transferPlan;
    out.UseHsDownload = in.useHsDownload;
    out.Kind = 0;
    if (withMode1Texts) {
        CopyBounded(out.Reserved256, 32, in.model, sizeof in.model);
        CopyBounded(out.Reserved256 + 32, 64, in.deviceName, sizeof in.deviceName);
        CopyBounded(out.Reserved256 + 96, 64, in.version, sizeof in.version);
    }
}

uint32_t NetworkAddress(const char* text, size_t width)
{
    char bounded[16] = {};
    fixedtext::PutCut(bounded, sizeof bounded, text, width);
    in_addr parsed{};
    return inet_pton(AF_INET, bounded, &parsed) == 1 ? parsed.s_addr : 0;
}

}  // namespace

// The callbacks are registered before any login exists. They are static functions, and the pointer
// to this adapter is their only way back to it, so it must outlive the library's use of them.
COrdelConnect::COrdelConnect()
{
    Dusker_Init(&COrdelConnect::OnLibraryDisconnect, this);
    Dusker_SetDVRMessCallBack(&COrdelConnect::OnLibraryMessage, this);
    Dusker_SetSubDisconnectCallBack(&OnSubDisconnect, this);
}

// The search workers end before the library is cleaned up; in the other order a search could still
// be running against a closed library. After ShutDown this is a second Dusker_Cleanup.
COrdelConnect::~COrdelConnect()
{
    StopSearchWorkers();
    Dusker_Cleanup();
}

void COrdelConnect::ShutDown()
{
    // Closes every link and wakes each call that waits for an answer, logins included.
    Dusker_Cleanup();
}

// Opens and closes the file for each text, under the lock, so entries of parallel logins do not
// mix. If the file cannot be opened the text is dropped and the login goes on.
void COrdelConnect::LoginTrace(const QString& text)
{
    QMutexLocker lock(&g_traceLock);
    QFile file(torvik::InApplicationFolder(QStringLiteral("OrdelConnectDeviceLog.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text.toLocal8Bit());
}

// Takes the device by value, as the fields are terminated, resolved and overwritten here without
// touching the caller's record. Returns the positive login handle, or the translated error, which
// also goes to LoginResult. A host name that does not resolve returns 0 and leaves result as it
// was.
int32_t COrdelConnect::ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result)
{
    // The call names no login, so the values are set again ahead of each one; cloud logins get the
    // larger pair.
    if (device.LoginType == 2)
        Dusker_SetConnectTime(15000, 3);
    else
        Dusker_SetConnectTime(5000, 2);

    Dusker_DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    int32_t error = 0;
    // A reference into the local copy: login types 2 and 4 overwrite it, while the others pass on
    // what the caller put into Reserved400. The value is read again after the login to choose the
    // CloudID.
    int32_t& connectKind = device.Reserved400;
    const QString port = QString::number(device.Port);
    Dusker_Handle handle = 0;

    // The library gets these fields as C strings. A text that fills its whole field loses its last
    // character here instead of running into the next field.
    device.Address[sizeof device.Address - 1] = 0;
    device.CloudID[sizeof device.CloudID - 1] = 0;
    device.UserName[sizeof device.UserName - 1] = 0;
    device.Password[sizeof device.Password - 1] = 0;

    switch (device.LoginType) {
    // Cloud and UUID logins put the CloudID in the address argument and pass port 0; Address and
    // Port play no part in reaching the device.
    case 2:
        LoginTrace(QStringLiteral("-->login type = cloud sn \r\n"));
        connectKind = DUSKER_CONNECT_CLOUD;
        handle = Dusker_Login(device.CloudID, 0, device.UserName, device.Password, &info, &error, connectKind);
        break;
    case 4:
        connectKind = DUSKER_CONNECT_UUID;
        handle = Dusker_Login(device.CloudID, 0, device.UserName, device.Password, &info, &error, connectKind);
        break;
    // Hands the address over as given, without the dotted check and name lookup of the default
    // case.
    case 5:
        LoginTrace(QStringLiteral("before login, ip=%1,port=%2").arg(fixedtext::Local(device.Address, sizeof device.Address), port));
        handle = Dusker_Login(device.Address, device.Port, device.UserName, device.Password, &info, &error, connectKind);
        break;
    default: {
        LoginTrace(QStringLiteral("-->login type = ip login \r\n"));
        // Only a name needs the lookup. Its result replaces Address, so both the trace and the
        // login below use the numeric form.
        if (!IsDottedIPv4(device.Address)) {
            const QByteArray resolved = ResolveIPv4(fixedtext::Local(device.Address, sizeof device.Address));
            if (resolved.isEmpty())
                return 0;
            fixedtext::PutCut(device.Address, sizeof device.Address, resolved);
        }
        LoginTrace(QStringLiteral("before login, ip=%1,port=%2").arg(fixedtext::Local(device.Address, sizeof device.Address), port));
        handle = Dusker_Login(device.Address, device.Port, device.UserName, device.Password, &info, &error, connectKind);
        break;
    }
    }

    const QString address = fixedtext::Local(device.Address, sizeof device.Address);
    if (handle <= 0) {
        const QString text = QStringLiteral("ip=%1,port=%2, login failed").arg(address, port);
        LoginTrace(text);
        qCDebug(lcKalvoTrace).noquote() << "----->>>" << text;
        const int32_t translated = TranslateDeviceError(error, kVendorOwn);
        if (result)
            result->LoginResult = translated;
        return translated;
    }

    qCDebug(lcKalvoTrace) << "login id = " << handle;
    LoginTrace(QStringLiteral("ip=%1,port=%2, login succeed,device type = %3").arg(address, port).arg(info.deviceType));
    if (result) {
        result->LoginResult = 1;
        result->AnalogChan = info.analogChannels;
        result->DigitalChan = info.digitalChannels;
        result->AlarmInputChan = info.alarmInputs;
        result->AlarmChan = info.alarmOutputs;
        result->DeviceType = info.deviceType;
        // A UUID login keeps the ID it was made with. Other logins take the serial number the
        // device reported, and when it reported none the caller's CloudID stays untouched.
        if (connectKind == DUSKER_CONNECT_UUID)
            std::memcpy(result->CloudID, device.CloudID, sizeof result->CloudID);
        else if (info.serialNumber[0])
            fixedtext::PutCut(result->CloudID, sizeof result->CloudID, info.serialNumber, sizeof info.serialNumber);
    }
    // Each successful login also sets the device's clock. The outcome is not looked at, so a
    // device that refuses the time is still logged in.
    const Dusker_Time now = LocalTime(true);
    Dusker_SetSystemDateTime(handle, &now);
    return handle;
}

// Holds the gate of one login for the guard's lifetime. Say a logout of login 7 holds the gate
// with users at 1 and a stream stop arrives: users becomes 2 and the stop waits. The logout leaves
// and users drops to 1, so the gate stays; the stop leaves, users reaches 0 and the entry is
// erased. The pointer stays valid meanwhile because std::map does not move its elements.
class COrdelConnect::SessionGuard
{
public:
    SessionGuard(COrdelConnect& adapter, int32_t loginHandle) : m_adapter(adapter), m_login(loginHandle)
    {
        {
            QMutexLocker lock(&m_adapter.m_gateLock);
            m_gate = &m_adapter.m_sessionGates[m_login];
            // Counted before waiting, so the present holder cannot erase the gate under a waiter.
            // The wait itself happens outside m_gateLock, or one slow login would block the gates
            // of the others.
            ++m_gate->users;
        }
        m_gate->lock.lock();
    }
    ~SessionGuard()
    {
        // Unlocked before counting down, since erasing the entry destroys the mutex and it must
        // not be locked then. Until the count drops, this guard's own share keeps the entry alive.
        m_gate->lock.unlock();
        QMutexLocker lock(&m_adapter.m_gateLock);
        if (--m_gate->users == 0)
            m_adapter.m_sessionGates.erase(m_login);
    }
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

private:
    COrdelConnect& m_adapter;
    const int32_t m_login;
    SessionGate* m_gate = nullptr;
};

// Waits for a stream stop of the same login that is under way, and makes later ones wait until the
// logout has returned.
bool COrdelConnect::DisconnectDevice(int32_t loginHandle)
{
    SessionGuard guard(*this, loginHandle);
    return Dusker_Logout(loginHandle);
}

int32_t COrdelConnect::ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void*,
                                     DataCallback callback, intptr_t user)
{
    // The decoding channel renders, so the library gets no window.
    Dusker_ClientInfo request{};
    request.channel = channel;
    request.streamType = streamType;
    request.window = nullptr;
    const Dusker_Handle handle = Dusker_RealPlay(loginHandle, &request);
    if (handle == 0) {
        qCDebug(lcKalvoTrace, "Start RealPlay Error,loginhandle=%d, channel=%d,stream = %d, error = %d", loginHandle, channel,
               streamType, Dusker_GetLastError());
        return 0;
    }
    // The stream's receiver and its login are recorded before the data callback is set, so the
    // first frame already finds where to go.
    m_streamHandles.Register(handle, callback, user);
    {
        QMutexLocker lock(&m_gateLock);
        m_streamLogins[handle] = loginHandle;
    }
    Dusker_SetRealDataCallBack(handle, &COrdelConnect::OnLibraryData, this);
    return handle;
}

bool COrdelConnect::DisconnectChanel(int32_t streamHandle, int32_t, int32_t)
{
    // A stream the adapter did not start, or one stopped already, waits for no logout.
    int32_t loginHandle = 0;
    {
        // The lock is limited to this block because SessionGuard takes m_gateLock itself, and a
        // QMutex locked twice by one thread deadlocks.
        QMutexLocker lock(&m_gateLock);
        if (auto it = m_streamLogins.find(streamHandle); it != m_streamLogins.end()) {
            loginHandle = it->second;
            // With the entry gone, a second stop of the same stream finds no login and takes gate
            // 0, which no successful login uses, as those handles are positive.
            m_streamLogins.erase(it);
        }
    }
    SessionGuard guard(*this, loginHandle);
    // Frames are turned off first, then the stream is stopped, and only then is its receiver
    // removed.
    Dusker_SetRealDataCallBack(streamHandle, nullptr, nullptr);
    const bool stopped = Dusker_StopRealPlay(streamHandle, nullptr);
    m_streamHandles.Unregister(streamHandle);
    return stopped;
}

// The command picks the library call and how long it may wait: 15000, 10000 or, for commands not
// listed, 3000. With raw set the caller gets the library's own result, otherwise the translated
// one.
int32_t COrdelConnect::GetDeviceConfig(int32_t loginHandle, int32_t, int32_t command, int32_t channel, void* buffer,
                                       int32_t size, int32_t* returned, bool raw)
{
    int32_t result = 0;
    uint32_t returnedSize = 0;
    char* bytes = static_cast<char*>(buffer);
    switch (command) {
    case 134: case 192:
        result = Dusker_GetDevConfig(loginHandle, uint32_t(command), channel, bytes, uint32_t(size), &returnedSize, 15000);
        break;
    case 51: case 129:
        result = Dusker_GetDevConfig(loginHandle, uint32_t(command), channel, bytes, uint32_t(size), &returnedSize, 10000);
        break;
    // This command and the next two are searches rather than configuration reads. They give 1 or 0
    // and do not pass size on, so the buffer must be large enough for whatever the library writes;
    // the returned size is 0 for them.
    case 0xFFFE:
        result = Dusker_SearchDeviceEX(loginHandle, bytes, 1, 10000) ? 1 : 0;
        break;
    case 0xFFFF:
        result = Dusker_SearchDeviceEX(loginHandle, bytes, 7, 30000) ? 1 : 0;
        break;
    case 0x10000:
        result = Dusker_SearchDeviceEX(loginHandle, bytes, 2, 30000) ? 1 : 0;
        break;
    default:
        result = Dusker_GetDevConfig(loginHandle, uint32_t(command), channel, bytes, uint32_t(size), &returnedSize, 3000);
        break;
    }
    qCDebug(lcKalvoTrace) << "Get Dev Config Type = " << command << "lRet=" << result;
    if (returned)
        *returned = int32_t(returnedSize);
    return raw ? result : TranslateDeviceError(result, kVendorOwn);
}

// The wait depends on the command and comes from DeviceConfig::SaveWaitMs, so a command that needs
// longer to save is adjusted there.
int32_t COrdelConnect::SetDeviceConfig(int32_t loginHandle, int32_t, int32_t command, int32_t channel,
                                       const void* buffer, int32_t size, bool raw)
{
    const int32_t result = Dusker_SetDevConfig(loginHandle, uint32_t(command), channel, static_cast<const char*>(buffer),
                                               uint32_t(size), DeviceConfig::SaveWaitMs(uint32_t(command)));
    qCDebug(lcKalvoTrace) << "Set Dev Config Type = " << command << "lRet=" << result;
    return raw ? result : TranslateDeviceError(result, kVendorOwn);
}

bool COrdelConnect::MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType)
{
    return Dusker_MakeKeyFrame(loginHandle, channel, streamType);
}

// Three routes by command: 0 to 13 go out with a speed-like single value and the stop flag, 31 as
// a position, the rest with three values and the flag. The library wants channel before command,
// the reverse of this method's own order.
bool COrdelConnect::PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params,
                               int32_t, int32_t, int32_t)
{
    if (!params)
        return false;
    if (command >= 0 && command <= 13)
        return Dusker_PTZControl(loginHandle, channel, command, params->Stop != 0, params->Value1);
    if (command == 31) {
        // Here Stop is the fourth number of the position, not a yes or no, so it is passed on
        // unconverted.
        const Dusker_PTZPosition position{params->Value1, params->Value2, params->Value3, params->Stop};
        return Dusker_PTZPostion(loginHandle, channel, &position);
    }
    return Dusker_PTZControlEx(loginHandle, channel, command, params->Value1, params->Value2, params->Value3,
                               params->Stop != 0);
}

// Looks at the library's last error, so it tells about a PTZ call only when asked right after it,
// before another library call sets a new one.
bool COrdelConnect::PtzUnanswered() const
{
    return Dusker_GetLastError() == DUSKER_ERR_TIMEOUT;
}

// The callback goes straight to the library, so talk audio does not pass through the adapter. The
// result is the handle StopTalk and SendTalkData expect.
int32_t COrdelConnect::StartTalk(int32_t loginHandle, int32_t, TalkAudioCallback callback, intptr_t user)
{
    return Dusker_StartVoiceCom_MR(loginHandle, callback, reinterpret_cast<void*>(user));
}

bool COrdelConnect::StopTalk(int32_t talkHandle, int32_t)
{
    return Dusker_StopVoiceCom(talkHandle);
}

bool COrdelConnect::SendTalkData(int32_t talkHandle, const char* data, int32_t length)
{
    return Dusker_VoiceComSendData(talkHandle, const_cast<char*>(data), length);
}

// Collects the whole answer in one buffer and then converts it. An empty answer counts as failure,
// and on failure count is left unchanged.
bool COrdelConnect::SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs)
{
    if (!devices || !count || capacity <= 0)
        return false;
    QByteArray buffer(kSearchBufferSize, 0);
    int32_t length = 0;
    if (!Dusker_SearchDevice(buffer.data(), kSearchBufferSize, &length, timeoutMs) || length <= 0)
        return false;
    // Turns bytes into whole records: 1300 bytes give 3, and the odd 100 are ignored. The length
    // is capped by the buffer first, so a larger reported length cannot lead to reading past its
    // end.
    const int32_t found = std::min<int32_t>(std::min(length, kSearchBufferSize) / int32_t(sizeof(Dusker_NetConfig)),
                                            kMaxSearchRecords);
    const int32_t n = std::min(found, capacity);
    for (int32_t i = 0; i < n; ++i) {
        Dusker_NetConfig record;
        // Copied out instead of cast, since a byte buffer promises no alignment for the record.
        std::memcpy(&record, buffer.constData() + i * sizeof record, sizeof record);
        FillLanDevice(devices[i], record, false);
    }
    *count = n;
    return true;
}

// Devices arrive one by one through OnSearchedDevice, which writes into the caller's array by way
// of the m_search members. The lock is held for the entire search, so a second search waits for
// the first. count may be null and is written only when the library reports success.
bool COrdelConnect::SearchDeviceV2(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count,
                                   int32_t timeoutMs, int32_t mode)
{
    if (!devices || capacity <= 0)
        return false;
    QMutexLocker lock(&m_searchLock);
    m_searchResults = devices;
    m_searchCapacity = capacity;
    m_searchFound = 0;
    m_searchMode = mode;
    const bool answered = Dusker_SearchDevice_V2(&COrdelConnect::OnSearchedDevice, this, timeoutMs);
    if (answered && count)
        *count = m_searchFound;
    // The array belongs to the caller and may be gone after the return, so no pointer to it is
    // kept.
    m_searchResults = nullptr;
    m_searchCapacity = 0;
    return answered;
}

// Runs on the calling thread inside Dusker_SearchDevice_V2, under m_searchLock.
void COrdelConnect::OnSearchedDevice(const Dusker_NetConfig* device, void* user)
{
    auto* self = static_cast<COrdelConnect*>(user);
    // Devices beyond the caller's capacity are dropped, and the count stays at the capacity.
    if (!device || !self || !self->m_searchResults || self->m_searchFound >= self->m_searchCapacity)
        return;
    // Mode 1 leaves out devices without a name and adds the model, name and version texts to the
    // others.
    const bool mode1 = self->m_searchMode == 1;
    if (mode1 && strnlen(device->deviceName, sizeof device->deviceName) == 0)
        return;
    FillLanDevice(self->m_searchResults[self->m_searchFound], *device, mode1);
    ++self->m_searchFound;
}

// Repacks the client's request into the library's 400-byte record, with the address texts turned
// into binary form. An address that does not parse is sent as 0.
int32_t COrdelConnect::ModifyDeviceIP(void* request)
{
    if (!request)
        return kResultNotSupported;  // nothing to send, as from a slot not offered
    const auto& in = *static_cast<const Kalvo_LanDeviceModifyInfo*>(request);
    const Kalvo_LanDeviceInfo& d = in.Device;
    Dusker_NetModify record;
    std::memset(&record, 0, sizeof record);
    CopyBounded(record.hostName, sizeof record.hostName, d.HostName, sizeof d.HostName);
    record.address = NetworkAddress(d.IP, sizeof d.IP);
    record.mask = NetworkAddress(d.Mask, sizeof d.Mask);
    record.gateway = NetworkAddress(d.Gateway, sizeof d.Gateway);
    record.httpPort = d.HttpPort;
    record.tcpPort = d.TcpPort;
    record.sslPort = d.SslPort;
    record.udpPort = d.UdpPort;
    record.maxConnections = d.MaxConnections;
    record.monitorMode = d.MonitorMode;
    record.maxBitrate = d.MaxBitrate;
    record.useHsDownload = d.UseHsDownload;
    CopyBounded(record.mac, sizeof record.mac, d.Mac, sizeof d.Mac);
    // Copies as many bytes as the record's fields hold, so UserName and Password of the request
    // must be at least that wide.
    std::memcpy(record.userName, in.UserName, sizeof record.userName);
    std::memcpy(record.password, in.Password, sizeof record.password);
    CopyBounded(record.localMac, sizeof record.localMac, in.LocalMac, sizeof in.LocalMac);
    record.flag = in.Flag;
    int32_t code = Dusker_SetConfigOverNet(DUSKER_NETCMD_MODIFY_ADDRESS, -1, reinterpret_cast<char*>(&record),
                                           sizeof record, 7000);
    std::memset(record.password, 0, sizeof record.password);
    // Replaced before the translation, so the caller sees a rejected value reported as a password
    // mismatch.
    if (code == DUSKER_ERR_CONFIG_VALUE)
        code = DUSKER_ERR_PASSWORD_MISMATCH;
    return TranslateDeviceError(code, kVendorOwn);
}
// Returns 1 on success, -1 when a pointer is null, otherwise the translated error. The two sizes
// are ignored: condition must hold a full Dusker_LogQuery and result must have room for a full
// Dusker_LogList.
int32_t COrdelConnect::SearchDeviceLog(int32_t loginHandle, const void* condition, void* result, int32_t, int32_t)
{
    if (!condition || !result)
        return -1;
    Dusker_LogQuery query;
    std::memcpy(&query, condition, sizeof query);
    if (Dusker_FindDVRLog(loginHandle, &query, static_cast<Dusker_LogList*>(result), int32_t(sizeof(Dusker_LogList)),
                          4000))
        return 1;
    const int32_t code = Dusker_GetLastError();
    // The call has failed at this point, so a last error of 0 is exchanged for 1 before it is
    // translated.
    return TranslateDeviceError(code == 0 ? 1 : code, kVendorOwn);
}

// Sends the same local time as the login does, but with the daylight flag always 0.
bool COrdelConnect::SyncDeviceTime(int32_t loginHandle)
{
    const Dusker_Time now = LocalTime(false);
    return Dusker_SetSystemDateTime(loginHandle, &now);
}

bool COrdelConnect::SetAlarmListen(int32_t loginHandle, bool on)
{
    return on ? Dusker_SetupAlarmChan(loginHandle) : Dusker_CloseAlarmChan(loginHandle);
}

bool COrdelConnect::RebootDevice(int32_t loginHandle)
{
    return Dusker_ControlDVR(loginHandle, DUSKER_CONTROL_REBOOT, 4000);
}

// kind 0 sets the message callback and 1 the disconnect callback; other values do nothing. The
// callback must really have the type its kind stands for, as it is cast back unchecked. Do not
// call this from inside one of those callbacks: they run under the shared lock, and the exclusive
// one would wait for them forever.
void COrdelConnect::SetCallBack(int32_t kind, AnyCallback callback, intptr_t user)
{
    if (kind == 0) {
        {
            std::unique_lock lock(m_callbackLock);
            m_messageCallback = reinterpret_cast<MessageCallback>(callback);
            m_messageUser = user;
        }
        // Called after the exclusive lock is released, so the library is not entered while
        // OnLibraryMessage may be waiting for that lock.
        Dusker_SetDVRMessCallBack(&COrdelConnect::OnLibraryMessage, this);
    } else if (kind == 1) {
        std::unique_lock lock(m_callbackLock);
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
        m_disconnectUser = user;
    }
}

// Several codes fold into one kind: 1, 2 and 3 all give 1. Code 5 and unknown codes both give 0,
// so 0 alone does not identify an event.
int32_t COrdelConnect::EventKind(int32_t eventCode)
{
    switch (eventCode) {
    case 1: case 2: case 3: return 1;
    case 4: return 2;
    case 5: return 0;
    case 6: return 4;
    case 25: return 3;
    case 11: return 6;
    case 12: return 5;
    default: return 0;
    }
}

void COrdelConnect::OnLibraryDisconnect(int32_t loginHandle, char*, int32_t, void* user)
{
    auto* self = static_cast<COrdelConnect*>(user);
    if (!self)
        return;
    // Held through the callback, which lets SetCallBack wait until a running one has ended.
    std::shared_lock lock(self->m_callbackLock);
    if (self->m_disconnectCallback)
        self->m_disconnectCallback(0, loginHandle, self->m_disconnectUser);
}

bool COrdelConnect::OnLibraryMessage(int32_t loginHandle, char* buffer, int32_t length, void* user)
{
    auto* self = static_cast<COrdelConnect*>(user);
    // The event code sits at offset 4; a record too short to hold it is not an event.
    if (!self || !buffer || length < int32_t(2 * sizeof(int32_t)))
        return true;
    std::shared_lock lock(self->m_callbackLock);
    if (!self->m_messageCallback)
        return true;
    int32_t code = 0;
    // The buffer may be unaligned, so the code is copied out. A code of 25 in bytes 4 to 7 is
    // reported as kind 3, and the callback still receives the complete record.
    std::memcpy(&code, buffer + 4, sizeof code);
    self->m_messageCallback(loginHandle, EventKind(code), buffer, length, self->m_messageUser);
    return true;
}

// Finds the receiver by stream handle among those ConnectChanel registered and hands it the frame
// with its kind unchanged.
void COrdelConnect::OnLibraryData(int32_t handle, int32_t dataKind, unsigned char* data, int32_t length, void* user)
{
    if (auto* self = static_cast<COrdelConnect*>(user))
        self->m_streamHandles.Deliver(handle, dataKind, data, length);
}
