// Hikvision's network library over the simulator's wire format: logins and live
// streams, numbered from 0.
#include "hknet.h"

#include "cmakerlogin.h"
#include "cmakerwire.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

// Carries out the NET_DVR calls by sending requests over a login's wire link and turning each
// answer into a return value and a last error. One library object, reached through Lib(), holds
// the tables of logins and streams and the counters that number them. A login connects, asks the
// device, gets its number and is then stored; a stream adds a route to its login's link, and the
// route hands incoming frames to the caller's callback. NET_DVR_Init must come before the calls
// that use logins or streams, which otherwise fail with HKNET_ERR_NOT_INIT.
static_assert(sizeof(HkNet_DeviceInfo) == 80 && offsetof(HkNet_DeviceInfo, alarmOutputs) == 48
              && offsetof(HkNet_DeviceInfo, channels) == 52);
// Callers pass these structures by pointer, so a changed size or offset would make the two sides
// disagree about the bytes; the build stops instead.
static_assert(sizeof(HkNet_ClientInfo) == 20);

using namespace makerwire;

namespace {

constexpr int kConnectWaitMs = 3000;
constexpr int kAnswerWaitMs = 3000;

// One per thread, so a caller must ask for the error on the thread whose call failed.
thread_local uint32_t t_lastError = HKNET_NOERROR;

// Returns 0, the failure value of the yes-or-no calls. Where 0 is a valid number, callers write
// Fail(code) - 1 to return -1.
int Fail(uint32_t code)
{
    t_lastError = code;
    return 0;
}

// Results not listed, Ok included, become HKNET_ERR_OFFLINE, so Ask tests for Ok before coming
// here.
uint32_t ErrorOf(CWireLink::Result r)
{
    switch (r) {
    case CWireLink::Result::NoDevice: return HKNET_ERR_CONNECT;
    case CWireLink::Result::Timeout: return HKNET_ERR_TIMEOUT;
    case CWireLink::Result::Protocol: return HKNET_ERR_PROTOCOL;
    case CWireLink::Result::Param: return HKNET_ERR_PARAM;
    case CWireLink::Result::Closed: return HKNET_ERR_BAD_HANDLE;
    default: return HKNET_ERR_OFFLINE;
    }
}

using SLogin = CMakerLogin;

struct SStream {
    int32_t number = 0;
    uint32_t id = 0;  // the device's name of the stream
    // Weak, so an open stream does not keep its login alive; whoever locks it must expect null.
    std::weak_ptr<SLogin> login;
    HkNet_RealDataCallBack onData = nullptr;
    void* user = nullptr;
};

struct SLibrary : CMakerLibrary<HkNet_DisconnectCallBack> {
    SLibrary() : CMakerLibrary(kConnectWaitMs) {}
    CHandleTable<SStream> streams;
    // The library's numbers start at 0.
    CHandleCounter loginNumbers{0};
    CHandleCounter streamNumbers{0};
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

std::shared_ptr<SLogin> LoginOf(int32_t login)
{
    if (!Initialised()) {
        Fail(HKNET_ERR_NOT_INIT);
        return nullptr;
    }
    std::shared_ptr<SLogin> l = Lib().logins.Get(login);
    if (!l)
        Fail(HKNET_ERR_BAD_HANDLE);
    return l;
}

// The device's status (0 done), or the library's error with the last error set.
uint32_t Ask(SLogin& login, Op op, const WireFields& fields, QByteArray* answer = nullptr)
{
    int32_t status = 0;
    const CWireLink::Result r =
        login.wire.Link().Request(Type(kHik, op), CWireMessage::EncodeFields(fields), kAnswerWaitMs, &status, answer);
    // The device's status counts only when the request itself went through.
    const uint32_t code = r != CWireLink::Result::Ok ? ErrorOf(r) : static_cast<uint32_t>(status);
    // Set on success too, which wipes out an earlier error.
    t_lastError = code;
    return code;
}

int AskDone(int32_t login, Op op, const WireFields& fields)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    return l && Ask(*l, op, fields) == HKNET_NOERROR ? 1 : 0;
}

// Type 0 comes from NET_DVR_MakeKeyFrame, type 1 from NET_DVR_MakeKeyFrameSub.
int AskKeyFrame(int32_t login, int32_t channel, int type)
{
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("type", QByteArray::number(type));
    return AskDone(login, makerwire::KeyFrame, f);
}

}  // namespace

extern "C" {

int NET_DVR_Init(void)
{
    Lib().Start();
    t_lastError = HKNET_NOERROR;
    return 1;
}

int NET_DVR_SetDisconnectCallBack(HkNet_DisconnectCallBack onDisconnect, void* user)
{
    if (!Lib().Initialised())
        return Fail(HKNET_ERR_NOT_INIT);
    Lib().SetDisconnect(onDisconnect, user);
    return 1;
}

int NET_DVR_Cleanup(void)
{
    if (!Lib().Initialised())
        return Fail(HKNET_ERR_NOT_INIT);
    Lib().streams.TakeAll();
    Lib().Stop();
    return 1;
}

uint32_t NET_DVR_GetLastError(void)
{
    return t_lastError;
}

int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* userName, const char* password,
                          HkNet_DeviceInfo* info)
{
    if (!Initialised())
        return Fail(HKNET_ERR_NOT_INIT) - 1;
    if (info == nullptr || !CMakerLogin::Usable(address, port, userName, password))
        return Fail(HKNET_ERR_PARAM) - 1;
    CWireLink::Result connected = CWireLink::Result::Ok;
    std::shared_ptr<SLogin> login = Lib().Connect(address, port, kConnectWaitMs, 1, &connected);
    if (!login)
        return Fail(connected == CWireLink::Result::Closed ? uint32_t(HKNET_ERR_NOT_INIT) : ErrorOf(connected)) - 1;
    WireFields request;
    request.insert("user", userName);
    request.insert("password", password);
    QByteArray answer;
    if (Ask(*login, Login, request, &answer) != HKNET_NOERROR)
        return login->CutShort() ? Fail(HKNET_ERR_NOT_INIT) - 1 : -1;
    // Numbered before the link counts as logged in: a loss reports the number.
    const int32_t number = Lib().loginNumbers.Next();
    login->handle = number;
    if (!login->wire.Link().MarkLoggedIn())
        return Fail(login->CutShort() ? HKNET_ERR_NOT_INIT : HKNET_ERR_OFFLINE) - 1;
    // AddLogin can still fail after this, so a caller must go by the returned number, not by a
    // filled info.
    FromBytes(answer, 0, *info);
    if (!Lib().AddLogin(login))
        return Fail(HKNET_ERR_NOT_INIT) - 1;
    t_lastError = HKNET_NOERROR;
    return number;
}

int NET_DVR_Logout(int32_t login)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return 0;
    // Out of the table first: other calls with this number now fail with HKNET_ERR_BAD_HANDLE,
    // while l keeps the login alive for the request below.
    Lib().TakeLogin(login);
    // Also sweeps out streams whose login is already gone.
    Lib().streams.TakeIf([&](SStream& s) {
        std::shared_ptr<SLogin> owner = s.login.lock();
        return !owner || owner == l;
    });
    // The link is closed whatever the device answers, so a return of 0 from here on still leaves
    // the login ended.
    const bool done = Ask(*l, Logout, WireFields()) == HKNET_NOERROR;
    // Joins the reader: no data of the login arrives after this.
    l->wire.Link().Close();
    return done ? 1 : 0;
}

int32_t NET_DVR_RealPlay_V30(int32_t login, const HkNet_ClientInfo* client, HkNet_RealDataCallBack onData,
                             void* user, int)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return -1;
    if (client == nullptr || client->channel < 1 || client->linkMode < 0)
        return Fail(HKNET_ERR_PARAM) - 1;
    auto stream = std::make_shared<SStream>();
    stream->number = Lib().streamNumbers.Next();
    // One above the number: stream 0 has id 1 on the wire.
    stream->id = static_cast<uint32_t>(stream->number) + 1;
    stream->login = l;
    stream->onData = onData;
    stream->user = user;
    std::weak_ptr<SStream> weak = stream;
    // Added before the request, since frames may arrive as soon as the device starts the stream.
    // The weak pointer lets a frame that comes after the stream is gone be dropped.
    l->wire.AddRoute(stream->id, [weak](const CWireMessage& message) {
        std::shared_ptr<SStream> s = weak.lock();
        if (!s || s->onData == nullptr || OpOf(message.type) != Frame || message.payload.size() <= 8)
            return;
        // The callback may keep the pointer only while it runs; the message outlives that.
        auto* data = reinterpret_cast<uint8_t*>(const_cast<char*>(message.payload.constData())) + 8;
        // The data starts after 8 bytes, and the four at offset 4 become the second argument. A
        // payload of 108 bytes hands over 100; one of 8 or fewer never gets here.
        s->onData(s->number, GetLe32(message.payload, 4), data, static_cast<uint32_t>(message.payload.size() - 8),
                  s->user);
    });
    Lib().streams.Add(stream->number, stream);
    WireFields f;
    f.insert("id", QByteArray::number(stream->id));
    f.insert("channel", QByteArray::number(client->channel));
    f.insert("type", QByteArray::number(client->linkMode));
    if (Ask(*l, RealPlay, f) != HKNET_NOERROR) {
        // Kept across the clean-up, so the caller learns why the request failed.
        const uint32_t error = t_lastError;
        Lib().streams.Take(stream->number);
        l->wire.RemoveRoute(stream->id);
        t_lastError = error;
        return -1;
    }
    return stream->number;
}

int NET_DVR_StopRealPlay(int32_t stream)
{
    if (!Initialised())
        return Fail(HKNET_ERR_NOT_INIT);
    // Taken at once, so a second stop of the same number gets HKNET_ERR_BAD_HANDLE.
    std::shared_ptr<SStream> s = Lib().streams.Take(stream);
    if (!s)
        return Fail(HKNET_ERR_BAD_HANDLE);
    std::shared_ptr<SLogin> l = s->login.lock();
    if (!l)
        return Fail(HKNET_ERR_BAD_HANDLE);
    WireFields f;
    f.insert("id", QByteArray::number(s->id));
    const bool done = Ask(*l, StopPlay, f) == HKNET_NOERROR;
    // Removed even if the device refused. Until here s keeps the stream alive, so frames can still
    // reach the callback during the request.
    l->wire.RemoveRoute(s->id);
    return done ? 1 : 0;
}

int NET_DVR_MakeKeyFrame(int32_t login, int32_t channel)
{
    return AskKeyFrame(login, channel, 0);
}

int NET_DVR_MakeKeyFrameSub(int32_t login, int32_t channel)
{
    return AskKeyFrame(login, channel, 1);
}

// The login stays in the table, so the caller still has to log out.
int NET_DVR_RebootDVR(int32_t login)
{
    return AskDone(login, Reboot, WireFields());
}

}  // extern "C"
