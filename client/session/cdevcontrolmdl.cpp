/*
 * Runs device-control requests on strands instead of the module's own thread, which keeps only the
 * messages PushMessage hands to the base class. On a strand, Serve passes the message to OnRequest
 * or OnNotify and forwards a request's non-zero result to the parent as its response. A handler
 * that returns 0 has already sent its own answer, so each path must do exactly one of the two.
 * Talk sessions live in one map under m_sessionLock and are removed only by the destructor, which
 * lets callers use a session's pointer after the lock is released.
 */
#include "cdevcontrolmdl.h"

#include <climits>
#include <cstring>

#include "cdeviceinfomanager.h"
#include "devicelimit.h"
#include "ceventsink.h"
#include "csessionstate.h"
#include "csidebyside.h"
#include "ctalksession.h"
#include "isocketinterface.h"
#include "messagenames.h"

namespace {

// Word 4 of a talk start: how the microphone is framed (2: G.711 A-law).
constexpr int kEncodingWord = 4;
constexpr unsigned long kDefaultStopWaitMs = 5000;
// The microphone capture and the sound port are one per process: every device's talk
// start and stop share this strand, so a start waits for another device's stop to
// free them instead of failing beside it. No device has this id.
constexpr int32_t kMicrophoneStrand = INT32_MIN;

// The decimal text of the id is the map key: device 12 is found under "12".
QByteArray KeyOf(int32_t deviceId)
{
    return QByteArray::number(deviceId);
}

}  // namespace

CDevControlMdl::CDevControlMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
    , m_strands(kMaxDevices)
{
}

CDevControlMdl::~CDevControlMdl()
{
    // Requests on the strands use sessions through bare pointers, so the strands must have ended
    // before the map is cleared.
    m_strands.Shutdown();
    QMutexLocker lock(&m_sessionLock);
    // Each session ends its talk before it goes.
    m_sessions.clear();
}

void CDevControlMdl::StopTalks(CSideBySide& gang)
{
    QMutexLocker lock(&m_sessionLock);
    // The tasks given to the gang hold bare session pointers and run without the lock, so this
    // module must outlive them.
    for (auto& [key, session] : m_sessions) {
        if (session && session->Talking())
            gang.Run([talk = session.get()] { talk->Stop(); });
    }
}

// Lookup and creation happen under one lock, so two threads asking for the same new device get the
// same session.
CTalkSession* CDevControlMdl::Session(int32_t deviceId)
{
    QMutexLocker lock(&m_sessionLock);
    std::unique_ptr<CTalkSession>& slot = m_sessions[KeyOf(deviceId)];
    if (!slot)
        slot = std::make_unique<CTalkSession>(KeyOf(deviceId), deviceId);
    return slot.get();
}

// Looks up without inserting, unlike Session, so asking about a device that never talked leaves no
// session behind.
CTalkSession* CDevControlMdl::FindSession(int32_t deviceId) const
{
    QMutexLocker lock(&m_sessionLock);
    auto it = m_sessions.find(KeyOf(deviceId));
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void CDevControlMdl::StartThread(QThread::Priority priority)
{
    m_strands.Resume();
    CProcessBase::StartThread(priority);
}

bool CDevControlMdl::StopThread(unsigned long waitMs)
{
    // First no queued request may start, then the thread, which runs no request, ends
    // at once; what is left of the time goes to the requests still running.
    return m_strands.StopWithin(waitMs == ULONG_MAX ? kDefaultStopWaitMs : waitMs,
                                [this](unsigned long ms) { return CProcessBase::StopThread(ms); });
}

// Returns 0 once a message is posted; how the request went comes later as a message. The strand
// gets its own copy, because the caller's message may be gone by the time it runs.
int CDevControlMdl::PushMessage(const ModuleMessage& message)
{
    const bool talk = message.Code() == msgcode::kStartTalk || message.Code() == msgcode::kStopTalk ||
                      message.Code() == msgcode::kTalkDeviceOffline;
    // Requests of every code go to a strand, notices only with one of the three talk codes.
    const bool onStrand = message.Kind() == kKindRequest || (message.Kind() == kKindNotify && talk);
    if (!onStrand)
        return CProcessBase::PushMessage(message);
    // Talk messages of all devices share one strand, while a reboot or clock request uses its
    // device's own. A device's reboot can therefore run beside its talk.
    m_strands.Post(talk ? kMicrophoneStrand : message.w[msgword::kDevice], [this, m = message]() mutable { Serve(m); });
    return 0;
}

void CDevControlMdl::Serve(ModuleMessage& message)
{
    if (message.Kind() != kKindRequest) {
        OnNotify(message);
        return;
    }
    const int result = OnRequest(message);
    // Result 0 means the handler has answered already; a response here would be a second one.
    if (result != 0 && Parent()) {
        ModuleMessage response;
        MakeResponse(message, response, result);
        Parent()->Forward(response);
    }
}

int CDevControlMdl::OnRequest(ModuleMessage& message)
{
    const int32_t deviceId = message.w[msgword::kDevice];
    switch (message.Code()) {
    case msgcode::kStartTalk:
        return StartTalk(message);
    case msgcode::kStopTalk:
        // An ended talk returns 1, which Serve forwards as the response. When nothing was ended,
        // the request is answered here with 0.
        if (StopTalk(deviceId)) {
            CEventSink::Fire(cb::kTalkStopped, deviceId);
            return 1;
        }
        {
            ModuleMessage answer;
            MakeResponse(message, answer, 0);
            SendModuleMessage(answer);
        }
        return 0;
    case msgcode::kReboot:
        return Reboot(message);
    case msgcode::kSetClock:
        return SetClock(message);
    default:
        return -1;
    }
}

// A stop notice reports the ended talk as an event, an offline notice ends it without one. Serve
// ignores the return value, so no response follows.
int CDevControlMdl::OnNotify(ModuleMessage& message)
{
    const int32_t deviceId = message.w[msgword::kDevice];
    if (message.Code() == msgcode::kStopTalk) {
        if (StopTalk(deviceId))
            CEventSink::Fire(cb::kTalkStopped, deviceId);
    } else if (message.Code() == msgcode::kTalkDeviceOffline) {
        StopTalk(deviceId);
    }
    return 0;
}

// Gives -1 for an unknown device and -3 when it is offline, not logged in or its session does not
// start.
int CDevControlMdl::StartTalk(ModuleMessage& message)
{
    const int32_t deviceId = message.w[msgword::kDevice];
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device))
        return -1;
    const bool linked = CSessionState::GetInstance()->GetDeviceLinkState(deviceId) == CSessionState::kLinkOnline &&
                        device.LoginHandle > 0;
    // The check of `linked` comes first, so an offline device gets no session created for it.
    const bool started = linked && Session(deviceId)->Start(device, message.w[kEncodingWord]);
    // The local copy holds the device's password; it is cleared before the result is looked at, so
    // both outcomes below are covered.
    std::memset(device.Password, 0, sizeof device.Password);
    if (!started)
        return -3;
    CEventSink::Fire(cb::kTalkStarted, deviceId);
    ModuleMessage answer;
    MakeResponse(message, answer, 0);
    SendModuleMessage(answer);
    return 0;
}

bool CDevControlMdl::StopTalk(int32_t deviceId)
{
    // A device that is not talking has nothing to stop: the one microphone capture
    // may belong to another device's talk.
    CTalkSession* session = FindSession(deviceId);
    return session && session->Talking() && session->Stop();
}

// The notification goes up whatever the result. A result of 1 is then returned for Serve to send
// as the response, while 0 has to be answered here because Serve sends nothing for it.
int CDevControlMdl::AnswerWithResult(ModuleMessage& message, int32_t notification, int32_t result)
{
    ModuleMessage note;
    note.w[msgword::kCode] = notification;
    note.w[msgword::kKind] = kKindNotify;
    note.w[msgword::kResult] = result;
    note.w[msgword::kDevice] = message.w[msgword::kDevice];
    note.w[ModuleMessage::kSenderWord] = kModuleDevControl;
    note.w[ModuleMessage::kTargetWord] = kModuleUpper;
    SendModuleMessage(note);
    if (result != 0)
        return result;
    ModuleMessage answer;
    MakeResponse(message, answer, 0);
    SendModuleMessage(answer);
    return 0;
}

// `call` is a plain function pointer, so the lambdas passed in cannot capture anything and get the
// adapter and login handle as arguments. A refusal by the device and a device that could not be
// asked both give 0.
int CDevControlMdl::AskDevice(ModuleMessage& message, int32_t notification, bool (*call)(ISocketInterFace&, int32_t))
{
    // Unknown, logged out or without an adapter: nothing was done.
    int32_t result = 0;
    Kalvo_DeviceInfo device;
    if (CDeviceInfoManager::GetInstance()->CopyDevice(message.w[msgword::kDevice], &device) && device.LoginHandle > 0) {
        if (ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor))
            result = call(*adapter, device.LoginHandle) ? 1 : 0;
    }
    std::memset(device.Password, 0, sizeof device.Password);
    return AnswerWithResult(message, notification, result);
}

int CDevControlMdl::Reboot(ModuleMessage& message)
{
    return AskDevice(message, msgcode::kRebootResult,
                     [](ISocketInterFace& adapter, int32_t login) { return adapter.RebootDevice(login); });
}

int CDevControlMdl::SetClock(ModuleMessage& message)
{
    return AskDevice(message, msgcode::kClockResult,
                     [](ISocketInterFace& adapter, int32_t login) { return adapter.SyncDeviceTime(login); });
}
