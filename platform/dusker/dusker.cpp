// The library's exported calls: argument checks, last error, and the hand-over to the
// session or LAN search that does the work.
#include "dusker.h"

#include "cduskerupgrades.h"

#include "clansearch.h"
#include "duskercall.h"

#include <cstddef>
#include <cstring>

// These records cross the library boundary as raw bytes, so a moved field would make callers read
// wrong values without any compile error. The sums follow from the packed fields: three texts of
// 64 bytes and a 32-byte time put serialNumber at 3 * 64 + 32 = 224, and its own 64 bytes put
// analogChannels at 288.
static_assert(sizeof(Dusker_Time) == 32);
static_assert(sizeof(Dusker_DeviceInfo) == 816);
static_assert(offsetof(Dusker_DeviceInfo, serialNumber) == 224);
static_assert(offsetof(Dusker_DeviceInfo, analogChannels) == 288);
static_assert(offsetof(Dusker_DeviceInfo, alarmInputs) == 296);
static_assert(offsetof(Dusker_DeviceInfo, alarmOutputs) == 300);
static_assert(offsetof(Dusker_DeviceInfo, digitalChannels) == 324);
static_assert(offsetof(Dusker_DeviceInfo, deviceType) == 332);
static_assert(sizeof(Dusker_AlarmInfo) == 172 && offsetof(Dusker_AlarmInfo, event) == 4);
static_assert(sizeof(Dusker_FileData) == 188 && offsetof(Dusker_FileData, hint) == 180);
static_assert(sizeof(Dusker_FindInfo) == 96 && offsetof(Dusker_FindInfo, fileName) == 56);
static_assert(sizeof(Dusker_NetConfig) == 400);
static_assert(offsetof(Dusker_NetConfig, tcpPort) == 240 && offsetof(Dusker_NetConfig, useHsDownload) == 268);
static_assert(offsetof(Dusker_NetConfig, mac) == 269 && offsetof(Dusker_NetConfig, serialNumber) == 301);
// In this record the one-byte useHsDownload at 108 and the 4 reserved bytes after it put mac at
// 113, an odd offset. Further on, localMac ends at 269 + 32 = 301 and 3 reserved bytes bring flag
// to 304. Resizing any field shifts all that follow.
static_assert(sizeof(Dusker_NetModify) == 400);
static_assert(offsetof(Dusker_NetModify, tcpPort) == 80 && offsetof(Dusker_NetModify, useHsDownload) == 108);
static_assert(offsetof(Dusker_NetModify, mac) == 113 && offsetof(Dusker_NetModify, userName) == 141);
static_assert(offsetof(Dusker_NetModify, password) == 205 && offsetof(Dusker_NetModify, localMac) == 269);
static_assert(offsetof(Dusker_NetModify, flag) == 304);
// The log list is a 4-byte count and 128 items of 160 bytes: 4 + 20480 = 20484.
static_assert(sizeof(Dusker_LogQuery) == 72 && sizeof(Dusker_LogItem) == 160 && sizeof(Dusker_LogList) == 20484);

using namespace duskercall;

namespace {

constexpr int kTextMax = 63;  // user name and password fields of the devices
constexpr int kAnswerWaitMs = 5000;
constexpr int32_t kPtzPosition = 31;  // the PTZ command of an absolute position
// One talk packet at most: an 8-byte header and a payload of 16-bit length.
constexpr int32_t kMaxTalkData = 8 + 0xFFFF;

// Reads at most 64 bytes, so a text without a terminator is not followed further. A text of 63
// characters passes; one of 64 or more gives 64 and is refused, as is null. An empty text passes.
bool TextFits(const char* text)
{
    return text != nullptr && strnlen(text, kTextMax + 1) <= static_cast<size_t>(kTextMax);
}

// Cuts the text to leave room for the terminator: 70 bytes into a field of 64 become 63 bytes and
// a zero. The size must be at least 1, or size - 1 would wrap round to a huge count.
void CopyText(char* field, size_t size, const QByteArray& text)
{
    const size_t n = std::min(size - 1, static_cast<size_t>(text.size()));
    memcpy(field, text.constData(), n);
    field[n] = '\0';
}

// One request on a login: true when the device answered with success.
bool Ask(Dusker_Handle login, uint16_t type, const WireFields& fields, int waitMs = kAnswerWaitMs)
{
    // The shared pointer keeps the session object alive for the whole request, even if another
    // thread logs out meanwhile.
    std::shared_ptr<CDuskerSession> session = OnlineSession(login);
    // No Fail here, unlike below: the last error for a missing or offline login is left to
    // OnlineSession.
    if (!session)
        return false;
    // A negative status is an error code and goes unchanged into the last error; zero and above
    // count as success.
    const int32_t status = session->Request(type, fields, nullptr, waitMs);
    if (status < 0)
        return Fail(status, false);
    return Succeed();
}

// The device's part of a stop; locally the handle has already gone, whatever it answers.
void TellStop(CDuskerSession& session, uint16_t type, const char* key, Dusker_Handle handle)
{
    // With the link down there is nobody to tell, so the stop does not spend up to five seconds
    // waiting for an answer.
    if (!session.Online())
        return;
    WireFields fields;
    fields.insert(key, QByteArray::number(handle));
    // The status is dropped on purpose: the callers have already removed the handle and report
    // success either way.
    session.Request(type, fields, nullptr, kAnswerWaitMs);
}

// Shared end of the three PTZ calls. Only negative numbers are refused here; whether the channel
// exists or the command is known is decided by the device, whose refusal comes back through Ask.
// What value1 to value3 mean depends on the command, and all three are sent even when they are
// zero.
bool AskPtz(Dusker_Handle login, int32_t channel, int32_t command, int32_t value1, int32_t value2, int32_t value3,
            bool stop)
{
    if (channel < 0 || command < 0)
        return Fail(DUSKER_ERR_PARAM, false);
    WireFields fields;
    fields.insert("channel", QByteArray::number(channel));
    fields.insert("command", QByteArray::number(command));
    fields.insert("value1", QByteArray::number(value1));
    fields.insert("value2", QByteArray::number(value2));
    fields.insert("value3", QByteArray::number(value3));
    fields.insert("stop", stop ? "1" : "0");
    return Ask(login, CWireMessage::Ptz, fields);
}

// Works in a fixed order: check the arguments, connect, start the reader, send the credentials,
// fill the info record, mark the session logged in and register it. The handle is returned only
// after all of these succeed. Until the device has accepted the credentials, the caller's info
// record is left untouched.
Dusker_Handle DoLogin(const char* address, int32_t port, const char* userName, const char* password,
                      Dusker_DeviceInfo* info, int32_t* error, int32_t connectKind)
{
    int32_t code = DUSKER_NOERROR;
    // Every refusal leaves through here, so that *error, when given, and the thread's last error
    // hold the same code. The returned 0 is never a valid handle.
    auto fail = [&](int32_t c) {
        code = c;
        if (error != nullptr)
            *error = c;
        CDuskerLibrary::SetLastError(c);
        return Dusker_Handle(0);
    };
    if (!Lib().Initialised())
        return fail(DUSKER_ERR_NOT_INIT);
    // The null test of address must stay ahead of its strnlen, which runs last. An address may
    // have up to 63 characters. Port 0 is refused, as is 65536.
    if (address == nullptr || info == nullptr || !TextFits(userName) || !TextFits(password)
        || port <= 0 || port > 65535 || strnlen(address, 64) >= 64)
        return fail(DUSKER_ERR_PARAM);
    if (connectKind == DUSKER_CONNECT_CLOUD || connectKind == DUSKER_CONNECT_UUID)
        return fail(DUSKER_ERR_NOT_SUPPORTED);  // cloud logins come with the cloud service

    int waitMs = 0;
    int tries = 0;
    // Read once at the start, so a later Dusker_SetConnectTime does not change a login already
    // under way. The same waitMs also bounds the wait for the answer to the login request further
    // down.
    Lib().ConnectTime(waitMs, tries);
    auto session = std::make_shared<CDuskerSession>(Lib().NextHandle(), address, port);
    // The Initialised test above can be outdated by now if another thread has called
    // Dusker_Cleanup, so a refusal here is reported as not initialised too.
    if (!Lib().AddConnecting(session))
        return fail(DUSKER_ERR_NOT_INIT);
    // Takes the session off the connecting list on every way out, early returns included. On
    // success this happens at the return, after AddSession, so the session is on one list or the
    // other throughout and never on neither.
    struct Connecting {
        const std::shared_ptr<CDuskerSession>& session;
        ~Connecting() { Lib().RemoveConnecting(session); }
    } connecting{session};
    code = session->Connect(waitMs, tries);
    if (code != DUSKER_NOERROR)
        return fail(code);
    session->StartReader();
    WireFields request;
    request.insert("user", userName);
    request.insert("password", password);
    request.insert("kind", QByteArray::number(connectKind));
    WireFields answer;
    code = session->Request(CWireMessage::Login, request, &answer, waitMs);
    if (code < 0) {
        // From here on the reader is running, so each failure closes the session explicitly before
        // the last reference is dropped.
        session->Close();
        return fail(code);
    }
    // The answer fills only some of the fields; clearing first makes the others, such as
    // hardwareVersion and buildTime, read as empty or zero instead of whatever the caller's memory
    // held.
    memset(info, 0, sizeof *info);
    CopyText(info->serialNumber, sizeof info->serialNumber, answer.value("serial"));
    CopyText(info->softwareVersion, sizeof info->softwareVersion, answer.value("version"));
    info->analogChannels = CWireMessage::IntField(answer, "analog");
    info->digitalChannels = CWireMessage::IntField(answer, "digital");
    info->alarmInputs = CWireMessage::IntField(answer, "alarmIn");
    info->alarmOutputs = CWireMessage::IntField(answer, "alarmOut");
    info->deviceType = CWireMessage::IntField(answer, "type");
    // The link can drop between the device's answer and this point. The login then fails as
    // offline rather than handing out a handle to a dead session.
    if (!session->MarkLoggedIn()) {
        session->Close();
        return fail(DUSKER_ERR_OFFLINE);
    }
    // A cleanup on another thread may have come in during the login; the session is then closed
    // here instead of being left open with no handle to reach it.
    if (!Lib().AddSession(session)) {
        session->Close();
        return fail(DUSKER_ERR_NOT_INIT);
    }
    if (error != nullptr)
        *error = DUSKER_NOERROR;
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return session->Id();
}

}  // namespace

extern "C" {

bool Dusker_Init(Dusker_DisConnectCallBack onDisconnect, void* user)
{
    Lib().Init(onDisconnect, user);
    return Succeed();
}

bool Dusker_Cleanup(void)
{
    // The result is kept rather than tested at once, so that running upgrades are closed even when
    // the library was not initialised.
    const bool wasInitialised = Lib().Cleanup();
    // After the links: a sender blocked on a closed link returns at once.
    CDuskerUpgrades::Instance().CloseAll();
    if (!wasInitialised)
        return Fail(DUSKER_ERR_NOT_INIT, false);
    return Succeed();
}

int32_t Dusker_GetLastError(void)
{
    return CDuskerLibrary::LastError();
}

bool Dusker_SetConnectTime(int32_t waitMs, int32_t tries)
{
    if (waitMs <= 0 || tries <= 0)
        return Fail(DUSKER_ERR_PARAM, false);
    // Each login reads these values when it starts, so logins already under way keep the old ones.
    Lib().SetConnectTime(waitMs, tries);
    return Succeed();
}

bool Dusker_SetLinkCheck(int32_t idleMs, int32_t boundMs)
{
    if (idleMs <= 0 || boundMs <= 0)
        return Fail(DUSKER_ERR_PARAM, false);
    // Set on the session class, not on one session, which is why the call takes no login handle.
    CDuskerSession::SetLinkCheck(idleMs, boundMs);
    return Succeed();
}

bool Dusker_SetDVRMessCallBack(Dusker_MessCallBack onMessage, void* user)
{
    Lib().SetMessageCallback(onMessage, user);
    return Succeed();
}

bool Dusker_SetSubDisconnectCallBack(Dusker_SubDisConnectCallBack onSubDisconnect, void* user)
{
    Lib().SetSubDisconnectCallback(onSubDisconnect, user);
    return Succeed();
}

Dusker_Handle Dusker_Login(const char* address, int32_t port, const char* userName, const char* password,
                           Dusker_DeviceInfo* info, int32_t* error, int32_t connectKind)
{
    return DoLogin(address, port, userName, password, info, error, connectKind);
}

// The 16-bit port cannot exceed 65535, but 0 is still refused in DoLogin.
Dusker_Handle Dusker_LoginEx(const char* address, uint16_t port, const char* userName, const char* password,
                             Dusker_DeviceInfo* info, int32_t loginType, int32_t* error)
{
    (void)loginType;  // every login type is a direct TCP login here
    return DoLogin(address, port, userName, password, info, error, DUSKER_CONNECT_TCP);
}

bool Dusker_Logout(Dusker_Handle loginId)
{
    if (!Lib().Initialised())
        return Fail(DUSKER_ERR_NOT_INIT, false);
    // Taking the session removes its handle in the same step, so of two logouts of one login only
    // one gets the session; the other fails with a bad handle.
    std::shared_ptr<CDuskerSession> session = Lib().TakeSession(loginId);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    // The device gets one second to answer and its status is ignored. The session is closed and
    // the call succeeds whatever the device says.
    if (session->Online())
        session->Request(CWireMessage::Logout, WireFields(), nullptr, 1000);
    session->Close();
    return Succeed();
}

// The library picks the stream handle itself and sends it to the device in the request, so the
// number exists before the device agrees. If the device refuses, the stream is removed again and
// that number is not returned.
Dusker_Handle Dusker_RealPlay(Dusker_Handle loginId, const Dusker_ClientInfo* request)
{
    if (request == nullptr || request->channel < 0 || request->streamType < 0 || request->streamType > 1)
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    const Dusker_Handle stream = Lib().NextHandle();
    // Before the request, because the device may send frames as soon as it accepts; added
    // afterwards, the stream could miss its first ones.
    session->AddStream(stream);
    WireFields fields;
    fields.insert("stream", QByteArray::number(stream));
    fields.insert("channel", QByteArray::number(request->channel));
    fields.insert("type", QByteArray::number(request->streamType));
    const int32_t status = session->Request(CWireMessage::RealPlay, fields, nullptr, kAnswerWaitMs);
    if (status < 0) {
        session->RemoveStream(stream);
        return Fail(status, 0);
    }
    // From here on the calls that take only a stream handle can find the session.
    Lib().AddStream(stream, session);
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return stream;
}

bool Dusker_SetRealDataCallBack(Dusker_Handle streamHandle, Dusker_RealDataCallBack onData, void* user)
{
    // Looks the session up without requiring it to be online, so a callback can also be changed or
    // removed after the link has dropped.
    std::shared_ptr<CDuskerSession> session = Lib().StreamSession(streamHandle);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    session->SetStreamCallback(streamHandle, onData, user);
    return Succeed();
}

bool Dusker_StopRealPlay(Dusker_Handle streamHandle, void* reserved)
{
    (void)reserved;
    // Taking the handle lets only one of two simultaneous stops go on; the other reports a bad
    // handle.
    std::shared_ptr<CDuskerSession> session = Lib().TakeStream(streamHandle);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    // The stream is gone locally first, so no frame reaches the caller after this returns.
    session->RemoveStream(streamHandle);
    TellStop(*session, CWireMessage::StopPlay, "stream", streamHandle);
    return Succeed();
}

bool Dusker_MakeKeyFrame(Dusker_Handle loginId, int32_t channel, int32_t streamType)
{
    WireFields fields;
    fields.insert("channel", QByteArray::number(channel));
    fields.insert("type", QByteArray::number(streamType));
    return Ask(loginId, CWireMessage::KeyFrame, fields);
}

bool Dusker_SetupAlarmChan(Dusker_Handle loginId)
{
    WireFields fields;
    fields.insert("on", "1");
    return Ask(loginId, CWireMessage::AlarmChannel, fields);
}

bool Dusker_CloseAlarmChan(Dusker_Handle loginId)
{
    WireFields fields;
    fields.insert("on", "0");
    return Ask(loginId, CWireMessage::AlarmChannel, fields);
}

bool Dusker_ControlDVR(Dusker_Handle loginId, int32_t command, int32_t waitMs)
{
    // Tested before the login, so an unknown command on a bad handle reports not supported.
    if (command != DUSKER_CONTROL_REBOOT)
        return Fail(DUSKER_ERR_NOT_SUPPORTED, false);
    // A wait of zero or less means the default of 5000 ms, not an endless wait.
    return Ask(loginId, CWireMessage::Reboot, WireFields(), waitMs > 0 ? waitMs : kAnswerWaitMs);
}

bool Dusker_SetSystemDateTime(Dusker_Handle loginId, const Dusker_Time* time)
{
    // A range check of each field, not a calendar check: 31 February passes and is left to the
    // device. Second 60 is let through, as in a leap second. The weekday is neither checked nor
    // sent.
    if (time == nullptr || time->year < 1970 || time->year > 2100 || time->month < 1 || time->month > 12
        || time->day < 1 || time->day > 31 || time->hour < 0 || time->hour > 23 || time->minute < 0
        || time->minute > 59 || time->second < 0 || time->second > 60)
        return Fail(DUSKER_ERR_PARAM, false);
    WireFields fields;
    fields.insert("year", QByteArray::number(time->year));
    fields.insert("month", QByteArray::number(time->month));
    fields.insert("day", QByteArray::number(time->day));
    fields.insert("hour", QByteArray::number(time->hour));
    fields.insert("minute", QByteArray::number(time->minute));
    fields.insert("second", QByteArray::number(time->second));
    fields.insert("dst", QByteArray::number(time->isDst));
    return Ask(loginId, CWireMessage::SetTime, fields);
}

bool Dusker_PTZControl(Dusker_Handle loginId, int32_t channel, int32_t command, bool stop, int32_t speed)
{
    // Only the moves and lens commands 0 to 13 come this way; presets, tours and positions go
    // through the other two calls. The speed travels as value1.
    if (command < 0 || command > 13)
        return Fail(DUSKER_ERR_PARAM, false);
    return AskPtz(loginId, channel, command, speed, 0, 0, stop);
}

// Passes the three values on unchanged. Going to preset 5 is command 19 with value1 = 5, the other
// two being ignored by that command.
bool Dusker_PTZControlEx(Dusker_Handle loginId, int32_t channel, int32_t command, int32_t value1,
                         int32_t value2, int32_t value3, bool stop)
{
    return AskPtz(loginId, channel, command, value1, value2, value3, stop);
}

bool Dusker_PTZPostion(Dusker_Handle loginId, int32_t channel, const Dusker_PTZPosition* position)
{
    if (position == nullptr)
        return Fail(DUSKER_ERR_PARAM, false);
    // The record holds stop as a 32-bit number, so any nonzero value counts as true.
    return AskPtz(loginId, channel, kPtzPosition, position->value1, position->value2, position->value3,
                  position->stop != 0);
}

Dusker_Handle Dusker_StartVoiceCom_MR(Dusker_Handle loginId, Dusker_TalkDataCallBack onVoice, void* user)
{
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    const Dusker_Handle talk = Lib().NextHandle();
    // Known before the device answers, so that its first voice is not lost.
    session->AddTalk(talk, onVoice, user);
    WireFields fields;
    fields.insert("talk", QByteArray::number(talk));
    const int32_t status = session->Request(CWireMessage::TalkStart, fields, nullptr, kAnswerWaitMs);
    // The talk was registered before the request, so a refusal has to undo that, or the session
    // would keep the caller's callback for a talk that never began.
    if (status < 0) {
        session->RemoveTalk(talk);
        return Fail(status, 0);
    }
    Lib().AddTalk(talk, session);
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return talk;
}

bool Dusker_StopVoiceCom(Dusker_Handle talkHandle)
{
    // Removes the handle as well, so a later Dusker_VoiceComSendData on it fails with a bad
    // handle.
    std::shared_ptr<CDuskerSession> session = Lib().TakeTalk(talkHandle);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    // Gone locally first, so no voice reaches the caller after this returns.
    session->RemoveTalk(talkHandle);
    TellStop(*session, CWireMessage::TalkStop, "talk", talkHandle);
    return Succeed();
}

bool Dusker_VoiceComSendData(Dusker_Handle talkHandle, char* data, int32_t length)
{
    // The largest block is 8 + 65535 = 65543 bytes. An empty block is refused too.
    if (data == nullptr || length <= 0 || length > kMaxTalkData)
        return Fail(DUSKER_ERR_PARAM, false);
    std::shared_ptr<CDuskerSession> session = Lib().TalkSession(talkHandle);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    QByteArray payload;
    payload.reserve(4 + length);
    // The payload starts with the talk handle, low byte first whatever the machine's byte order:
    // handle 258 (0x102) becomes 02 01 00 00. The cast to unsigned keeps the shifts free of sign
    // effects.
    for (int i = 0; i < 4; ++i)
        payload.append(static_cast<char>(static_cast<uint32_t>(talkHandle) >> (8 * i)));
    payload.append(data, length);
    // Sent without waiting: talk is paced by the microphone, and a device does not answer each block.
    if (!session->SendOneWay(CWireMessage::TalkData, payload))
        return Fail(DUSKER_ERR_OFFLINE, false);
    return Succeed();
}

// The recording calls are in duskerrecords.cpp.

bool Dusker_SearchDevice(char* buffer, int32_t bufferSize, int32_t* returnedLength, int32_t waitMs)
{
    if (!Lib().Initialised())
        return Fail(DUSKER_ERR_NOT_INIT, false);
    if (buffer == nullptr || bufferSize < 0 || returnedLength == nullptr)
        return Fail(DUSKER_ERR_PARAM, false);
    // Whole records only: a buffer of 1000 bytes holds 1000 / 400 = 2 records, and the last 200
    // bytes stay unused.
    const int capacity = bufferSize / static_cast<int>(sizeof(Dusker_NetConfig));
    int written = 0;
    const int found = CLanSearch::Search(waitMs, [&](const Dusker_NetConfig& device) {
        // Devices beyond the capacity are dropped and written stays put, so the copy never passes
        // the end of the buffer.
        if (written < capacity)
            memcpy(buffer + written++ * sizeof device, &device, sizeof device);
    });
    // Tests the devices found, not the records written: with a buffer too small for one record the
    // call still succeeds, with a length of 0. On a timeout *returnedLength is not written.
    if (found == 0)
        return Fail(DUSKER_ERR_TIMEOUT, false);
    *returnedLength = written * static_cast<int32_t>(sizeof(Dusker_NetConfig));
    return Succeed();
}

bool Dusker_SearchDevice_V2(Dusker_SearchDeviceCallBack onDevice, void* user, int32_t waitMs)
{
    if (!Lib().Initialised())
        return Fail(DUSKER_ERR_NOT_INIT, false);
    if (onDevice == nullptr)
        return Fail(DUSKER_ERR_PARAM, false);
    // The final true is what sets this search apart from the buffered one and asks for the records
    // with the IPv6 texts. Each record is valid only until onDevice returns, so the caller must
    // copy what it wants to keep.
    const int found =
        CLanSearch::Search(waitMs, [&](const Dusker_NetConfig& device) { onDevice(&device, user); }, true);
    if (found == 0)
        return Fail(DUSKER_ERR_TIMEOUT, false);
    return Succeed();
}

// Unlike the bool calls this one returns the error code itself and also stores it as the last
// error, so a caller must test for a negative result, not for false.
int32_t Dusker_SetConfigOverNet(int32_t command, Dusker_Handle loginId, char* buffer, uint32_t bufferSize,
                                int32_t waitMs)
{
    if (!Lib().Initialised())
        return Fail(DUSKER_ERR_NOT_INIT, static_cast<int32_t>(DUSKER_ERR_NOT_INIT));
    // The change goes out on the local network without a login, so a real login handle is refused,
    // not ignored.
    if (command != DUSKER_NETCMD_MODIFY_ADDRESS || loginId != -1)
        return Fail(DUSKER_ERR_NOT_SUPPORTED, static_cast<int32_t>(DUSKER_ERR_NOT_SUPPORTED));
    if (buffer == nullptr || bufferSize < sizeof(Dusker_NetModify))
        return Fail(DUSKER_ERR_PARAM, static_cast<int32_t>(DUSKER_ERR_PARAM));
    // Copied into a local record because the caller's char buffer need not be aligned for it.
    // Bytes beyond the first 400 are ignored, and the caller's buffer is not changed.
    Dusker_NetModify request;
    memcpy(&request, buffer, sizeof request);
    const int32_t status = CLanSearch::Modify(request, waitMs);
    // Only a negative status becomes the last error; the caller gets the status itself unchanged.
    CDuskerLibrary::SetLastError(status < 0 ? status : DUSKER_NOERROR);
    return status;
}

}  // extern "C"
