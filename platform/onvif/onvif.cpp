// The ONVIF client library over the simulator's wire format: logins, device
// information, live streams, PTZ, system commands and the LAN search.
#include "onvif.h"

#include "cmakerlogin.h"
#include "cmakerwire.h"
#include "cwireprobe.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

// Turns each OnvifC call into a request of named text fields on the login's link and derives the
// call's answer from the device's status. One library object for the whole process holds the login
// and stream tables and hands out the handles for both. After OnvifC_Init, a login connects, sends
// its credentials and enters the table; later calls look it up and hold a shared pointer while
// they work. Frames take another path: a route keyed by the stream handle passes them to the
// user's function. The LAN search needs no login.
static_assert(sizeof(OnvifC_DeviceInformation) == 456 && offsetof(OnvifC_DeviceInformation, deviceKind) == 260);
static_assert(sizeof(OnvifC_Capabilities) == 160 && offsetof(OnvifC_Capabilities, alarmOutputs) == 28);
// The offsets follow from the packed fields: id takes 4 bytes, digital 6 x 4 = 24 and name 128, so
// analog starts at 4 + 24 + 128 = 156.
static_assert(sizeof(OnvifC_ChannelEntry) == 304 && offsetof(OnvifC_ChannelEntry, digital) == 4
              && offsetof(OnvifC_ChannelEntry, analog) == 156);
static_assert(sizeof(OnvifC_StreamRequest) == 136);
static_assert(sizeof(OnvifC_FrameInfo) == 64 && offsetof(OnvifC_FrameInfo, clockRate) == 48
              && offsetof(OnvifC_FrameInfo, frameTicks) == 52);
static_assert(sizeof(OnvifC_PtzCommand) == 20);
static_assert(sizeof(OnvifC_SearchRecord) == 720 && offsetof(OnvifC_SearchRecord, deviceKind) == 128
              && offsetof(OnvifC_SearchRecord, hostName) == 196 && offsetof(OnvifC_SearchRecord, address) == 324
              && offsetof(OnvifC_SearchRecord, mask) == 356 && offsetof(OnvifC_SearchRecord, gateway) == 388
              && offsetof(OnvifC_SearchRecord, mac) == 420 && offsetof(OnvifC_SearchRecord, httpPort) == 580
              && offsetof(OnvifC_SearchRecord, servicePort) == 588);
static_assert(sizeof(OnvifC_Time) == 60 && offsetof(OnvifC_Time, utcMinusLocalMinutes) == 28);

using namespace makerwire;

namespace {

// Upper bound in bytes both for a record copied out to a caller and for one sent with a system
// command.
constexpr int kMaxRecord = 64 * 1024;

using SLogin = CMakerLogin;

// The stream table owns these. The link to the login is weak, so an open stream does not keep a
// login alive.
struct SStream {
    int32_t handle = 0;
    std::weak_ptr<SLogin> login;
    OnvifC_DataCallBack onData = nullptr;
    void* user = nullptr;
};

struct SLibrary : CMakerLibrary<OnvifC_DisconnectCallBack> {
    SLibrary() : CMakerLibrary(5000) {}
    CHandleTable<SStream> streams;

    // The connect time is also the wait for each answer.
    int Wait() const { return ConnectTime().first; }
};

SLibrary& Lib()
{
    // Never destroyed: readers of logins left open at exit must still find it.
    static SLibrary* library = new SLibrary;
    return *library;
}

bool Initialised()
{
    return Lib().Initialised();
}

// Callers must test for Ok first: it has no case here and would come out as ONVIFC_ERR_OFFLINE.
int32_t ErrorOf(CWireLink::Result r)
{
    switch (r) {
    case CWireLink::Result::NoDevice: return ONVIFC_ERR_CONNECT;
    case CWireLink::Result::Timeout: return ONVIFC_ERR_TIMEOUT;
    case CWireLink::Result::Protocol: return ONVIFC_ERR_PROTOCOL;
    case CWireLink::Result::Param: return ONVIFC_ERR_PARAM;
    case CWireLink::Result::Closed: return ONVIFC_ERR_BAD_HANDLE;
    default: return ONVIFC_ERR_OFFLINE;
    }
}

// Null with *error set when the login is unknown.
std::shared_ptr<SLogin> LoginOf(int32_t login, int32_t* error)
{
    if (!Initialised()) {
        *error = ONVIFC_ERR_NOT_INIT;
        return nullptr;
    }
    // The shared pointer keeps the login usable for this call even if another thread logs it out
    // meanwhile.
    std::shared_ptr<SLogin> l = Lib().logins.Get(login);
    *error = l ? ONVIFC_OK : ONVIFC_ERR_BAD_HANDLE;
    return l;
}

// The device's status (0 done, or its own value), or a library error.
int32_t Ask(SLogin& login, Op op, const WireFields& fields, QByteArray* answer = nullptr)
{
    int32_t status = 0;
    const CWireLink::Result r =
        login.wire.Link().Request(Type(kOnvif, op), CWireMessage::EncodeFields(fields), Lib().Wait(), &status, answer);
    // Both kinds of failure share one value: a time-out gives -102, a device status of 7 comes
    // through as 7. The answer is meant for use only when this is 0.
    return r != CWireLink::Result::Ok ? ErrorOf(r) : status;
}

int32_t AskLogin(int32_t login, Op op, const WireFields& fields, QByteArray* answer = nullptr)
{
    int32_t error = 0;
    std::shared_ptr<SLogin> l = LoginOf(login, &error);
    return l ? Ask(*l, op, fields, answer) : error;
}

// Kind -1 asks for the device information, and form selects which of two services answers. On
// failure it returns 0 and leaves buffer and *length untouched.
int AskInfo(int32_t login, int32_t kind, int32_t form, int32_t channel, void* buffer, int32_t size, int32_t* length)
{
    if (buffer == nullptr || size < 0 || length == nullptr)
        return 0;
    WireFields f;
    f.insert("kind", QByteArray::number(kind));
    f.insert("form", QByteArray::number(form));
    f.insert("channel", QByteArray::number(channel));
    QByteArray answer;
    if (AskLogin(login, makerwire::Info, f, &answer) != ONVIFC_OK)
        return 0;
    // As much of the device's record as the buffer holds.
    const auto n = static_cast<int32_t>(std::min<qsizetype>({answer.size(), size, kMaxRecord}));
    // A 456-byte answer fills 100 bytes of a 100-byte buffer, but only 456 of a 600-byte one.
    // Callers must go by *length, as the rest of the buffer is not cleared.
    std::memcpy(buffer, answer.constData(), static_cast<size_t>(n));
    *length = n;
    return 1;
}

}  // namespace

extern "C" {

int OnvifC_Init(void)
{
    Lib().Start();
    return 1;
}

void OnvifC_SetDisconnectCallBack(OnvifC_DisconnectCallBack onDisconnect, void* user)
{
    Lib().SetDisconnect(onDisconnect, user);
}

void OnvifC_Cleanup(void)
{
    // Dropping the streams first lets the routes' weak pointers expire, so frames that arrive
    // while the logins are being ended find no stream.
    Lib().streams.TakeAll();
    Lib().Stop();
}

void OnvifC_SetConnectSettings(int32_t waitMs, int32_t tries)
{
    // Also affects logins already open, because each request reads the wait time anew.
    Lib().SetConnectTime(waitMs, tries);
}

int32_t OnvifC_Login(const char* address, int32_t port, const char* userName, const char* password, int32_t,
                     int32_t, void*, int32_t* error)
{
    int32_t ignored = 0;
    // Callers may pass a null error pointer; the reasons then go into a local value.
    int32_t& why = error != nullptr ? *error : ignored;
    if (!Initialised()) {
        why = ONVIFC_ERR_NOT_INIT;
        return 0;
    }
    if (!CMakerLogin::Usable(address, port, userName, password)) {
        why = ONVIFC_ERR_PARAM;
        return 0;
    }
    const auto [waitMs, tries] = Lib().ConnectTime();
    CWireLink::Result connected = CWireLink::Result::Ok;
    std::shared_ptr<SLogin> login = Lib().Connect(address, port, waitMs, tries, &connected);
    if (!login) {
        // Closed here means that a cleanup ended the attempt. ErrorOf would report it as a bad
        // handle, so it is handled first.
        why = connected == CWireLink::Result::Closed ? ONVIFC_ERR_NOT_INIT : ErrorOf(connected);
        return 0;
    }
    WireFields request;
    request.insert("user", userName);
    request.insert("password", password);
    const int32_t status = Ask(*login, Login, request);
    if (status != ONVIFC_OK) {
        // A cleanup during the request makes it fail like a broken link, so CutShort() is asked
        // before the status is passed on. Otherwise the caller gets the device's own value or a
        // library error.
        why = login->CutShort() ? ONVIFC_ERR_NOT_INIT : status;
        return 0;
    }
    // Assigned before the login enters the table, which other threads can read.
    login->handle = Lib().handles.Next();
    // The link may have gone down since the device accepted the login.
    if (!login->wire.Link().MarkLoggedIn()) {
        why = login->CutShort() ? ONVIFC_ERR_NOT_INIT : ONVIFC_ERR_OFFLINE;
        return 0;
    }
    // Fails when the library was stopped in the meantime; the login is then not handed out.
    if (!Lib().AddLogin(login)) {
        why = ONVIFC_ERR_NOT_INIT;
        return 0;
    }
    why = ONVIFC_OK;
    return login->handle;
}

int OnvifC_Logout(int32_t login)
{
    int32_t error = 0;
    std::shared_ptr<SLogin> l = LoginOf(login, &error);
    if (!l)
        return 0;
    // Out of the table first, so that later calls with this handle fail, while the local pointer
    // keeps the link for the last request.
    Lib().TakeLogin(login);
    // Removes the login's own streams and also those whose login no longer exists.
    Lib().streams.TakeIf([&](SStream& s) {
        std::shared_ptr<SLogin> owner = s.login.lock();
        return !owner || owner == l;
    });
    const int32_t status = Ask(*l, Logout, WireFields());
    // Joins the reader: no data of the login arrives after this.
    l->wire.Link().Close();
    return status == ONVIFC_OK ? 1 : 0;
}

int OnvifC_GetDeviceInformation(int32_t login, int32_t, int32_t channel, void* buffer, int32_t size, int32_t* length)
{
    return AskInfo(login, -1, 1, channel, buffer, size, length);
}

int OnvifC_GetInfo(int32_t login, int32_t kind, int32_t channel, void* buffer, int32_t size, int32_t* length)
{
    // Negative kinds are refused because -1 is the internal code for the device information.
    return kind < 0 ? 0 : AskInfo(login, kind, 1, channel, buffer, size, length);
}

int OnvifC_GetInfoEx(int32_t login, int32_t kind, int32_t channel, void* buffer, int32_t size, int32_t* length)
{
    return kind < 0 ? 0 : AskInfo(login, kind, 2, channel, buffer, size, length);
}

// Answers the stream handle, or a negative error where the other calls would answer 0.
int32_t OnvifC_StartStream(int32_t login, OnvifC_StreamRequest request, OnvifC_DataCallBack onData, void* user)
{
    int32_t error = 0;
    std::shared_ptr<SLogin> l = LoginOf(login, &error);
    if (!l)
        return error;
    if (request.channel < 0 || request.streamType < 0)
        return ONVIFC_ERR_PARAM;
    auto stream = std::make_shared<SStream>();
    stream->handle = Lib().handles.Next();
    stream->login = l;
    stream->onData = onData;
    stream->user = user;
    std::weak_ptr<SStream> weak = stream;
    // Added before the request, since frames may follow the device's answer at once on the reader
    // thread. The weak pointer keeps the route from holding a stopped stream alive.
    l->wire.AddRoute(static_cast<uint32_t>(stream->handle), [weak](const CWireMessage& message) {
        std::shared_ptr<SStream> s = weak.lock();
        // The frame information sits behind 8 leading bytes, so the data starts at 8 + 64 = 72. A
        // payload of 72 bytes or less carries no data and is dropped; one of 1072 delivers 1000
        // bytes.
        constexpr qsizetype kHead = 8 + static_cast<qsizetype>(sizeof(OnvifC_FrameInfo));
        if (!s || s->onData == nullptr || OpOf(message.type) != Frame || message.payload.size() <= kHead)
            return;
        OnvifC_FrameInfo info;
        FromBytes(message.payload, 8, info);
        s->onData(s->handle, &info, reinterpret_cast<const uint8_t*>(message.payload.constData()) + kHead,
                  static_cast<int32_t>(message.payload.size() - kHead), s->user);
    });
    // The table's reference keeps the stream alive after this function returns.
    Lib().streams.Add(stream->handle, stream);
    WireFields f;
    f.insert("id", QByteArray::number(stream->handle));
    f.insert("channel", QByteArray::number(request.channel));
    f.insert("type", QByteArray::number(request.streamType));
    const int32_t status = Ask(*l, RealPlay, f);
    if (status != ONVIFC_OK) {
        // The device refused or the link failed, so both the table entry and the route are undone.
        Lib().streams.Take(stream->handle);
        l->wire.RemoveRoute(static_cast<uint32_t>(stream->handle));
        // A positive device status would look like a stream handle to the caller, so it becomes a
        // protocol error; negative values pass unchanged.
        return status > 0 ? ONVIFC_ERR_PROTOCOL : status;
    }
    return stream->handle;
}

int OnvifC_StopStream(int32_t stream)
{
    if (!Initialised())
        return 0;
    // Taking the entry out means that of two threads stopping the same stream, one goes on and the
    // other answers 0.
    std::shared_ptr<SStream> s = Lib().streams.Take(stream);
    std::shared_ptr<SLogin> l = s ? s->login.lock() : nullptr;
    if (!l)
        return 0;
    WireFields f;
    f.insert("id", QByteArray::number(stream));
    const int32_t status = Ask(*l, StopPlay, f);
    // Removed whatever the device answered, so a failed stop request still ends delivery.
    l->wire.RemoveRoute(static_cast<uint32_t>(stream));
    return status == ONVIFC_OK ? 1 : 0;
}

int OnvifC_KeyFrame(int32_t login, int32_t channel, int32_t streamType)
{
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("type", QByteArray::number(streamType));
    return AskLogin(login, KeyFrame, f) == ONVIFC_OK ? 1 : 0;
}

int OnvifC_PTZ(int32_t login, int32_t channel, OnvifC_PtzCommand command, int32_t stop)
{
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("command", QByteArray::number(command.command));
    f.insert("value1", QByteArray::number(command.value1));
    f.insert("value2", QByteArray::number(command.value2));
    f.insert("stop", stop ? "1" : "0");
    const int32_t status = AskLogin(login, Ptz, f);
    // Above 0 means done, so a positive device status must not get through: 5 becomes 0, while -3
    // stays -3.
    return status == ONVIFC_OK ? 1 : std::min(status, 0);
}

int32_t OnvifC_SystemCommand(int32_t login, int32_t command, const void* record, int32_t size)
{
    // A null record is allowed with size 0, as a reboot sends none.
    if (size < 0 || size > kMaxRecord || (size > 0 && record == nullptr))
        return ONVIFC_ERR_PARAM;
    WireFields f;
    f.insert("command", QByteArray::number(command));
    // Field values are text, so the bytes go as hex: a 60-byte time record becomes 120 characters.
    if (size > 0)
        f.insert("record", QByteArray(static_cast<const char*>(record), size).toHex());
    const int32_t status = AskLogin(login, System, f);
    // Callers read 0 and above as done, so a positive device status of 5 is turned into -5.
    return status > 0 ? -status : status;
}

int OnvifC_StartAlarmListen(int32_t login)
{
    WireFields f;
    // Starting and stopping share one operation and differ only in this field.
    f.insert("on", "1");
    return AskLogin(login, Listen, f) == ONVIFC_OK ? 1 : 0;
}

int OnvifC_StopAlarmListen(int32_t login)
{
    WireFields f;
    f.insert("on", "0");
    return AskLogin(login, Listen, f) == ONVIFC_OK ? 1 : 0;
}

int OnvifC_SearchDevices(OnvifC_SearchRecord* buffer, int32_t capacity, int32_t* found, int32_t waitMs)
{
    if (!Initialised() || buffer == nullptr || found == nullptr || capacity < 0)
        return 0;
    int32_t count = 0;
    const bool ran = CWireProbe::Probe(CWireProbe::ConfiguredTargets("Onvif"), Type(kOnvif, Search), QByteArray(),
                                       waitMs, [&](const CWireMessage& answer) {
                                           // Answers beyond the capacity are counted but not
                                           // stored: with room for 4 and 6 answers, 4 records are
                                           // written and *found is 6. Callers must not read past
                                           // their capacity.
                                           if (count < capacity)
                                               FromBytes(answer.payload, 0, buffer[count]);
                                           // Stops at the largest value instead of overflowing.
                                           if (count < INT32_MAX)
                                               ++count;
                                       });
    if (!ran)
        return 0;
    *found = count;
    return 1;
}

}  // extern "C"
