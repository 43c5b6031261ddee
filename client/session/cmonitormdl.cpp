#include "cmonitormdl.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "cdecodesoftchannel.h"
#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "cmythread.h"
#include "cplaywndtable.h"
#include "devicelimit.h"
#include "crealsession.h"
#include "crecordsettingtable.h"
#include "csessionstate.h"
#include "csidebyside.h"
#include "diskspace.h"
#include "fixedtext.h"
#include "isocketinterface.h"
#include "localrecordplan.h"
#include "messagenames.h"
#include "tracelog.h"

namespace {

// The session lock, with every user callback fired meanwhile on this thread held back
// until the lock is released: the sessions reach the callback from deep inside
// (recording started and stopped, windows closed).
class SessionLocker
{
public:
    explicit SessionLocker(QMutex* mutex)
        : m_lock(mutex)
    {
    }
    void unlock() { m_lock.unlock(); }
    void relock() { m_lock.relock(); }

private:
    CEventDeferral m_defer;  // first made, last gone: fires after the unlock
    QMutexLocker<QMutex> m_lock;
};

// The message's text areas hold 255 bytes and a terminator.
constexpr int kTextArea = 256;

constexpr qint64 kManualFileSeconds = 180;
constexpr std::chrono::milliseconds kSnapshotWait{2000};
constexpr unsigned long kDefaultStopWaitMs = 5000;
constexpr std::chrono::milliseconds kNoDiskWait{1000};
constexpr std::chrono::milliseconds kHousekeepingPause{1000};

const char kDiskFullText[] = "Local recording stopped: the record disk is full";
// Record type of the files a live window records on this computer.
constexpr int32_t kLocalRecordType = 4;

// False when the text does not end within its area: a cut path would name another file.
bool ReadText(const ModuleMessage& message, int offset, QByteArray& out)
{
    return fixedtext::Read(message.Text(offset), kTextArea, out);
}

QByteArray KeyOf(const ModuleMessage& message)
{
    return CSessionState::ChannelKey(message.w[msgword::kDevice], message.w[msgword::kChannel]);
}

auto InWindow(int32_t window)
{
    return [window](const ModuleMessage& open) { return open.w[openvideo::kWindow] == window; };
}

bool DeviceKnown(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    return CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device);
}

// A login answered 0 for a device of a maker no adapter serves, which never logs in;
// one that failed without a code of its own is answered 0 too.
bool HasAdapter(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    return CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device) &&
           GetSocketInterFace(device.DeviceType, device.Vendor) != nullptr;
}


ModuleMessage Notification(int32_t code, int32_t sender)
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[ModuleMessage::kSenderWord] = sender;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}

// A notification the module sends itself when the device list changes. It follows in
// the queue every open and snapshot asked until then, so each of those is handled as
// one of the list it was asked with.
constexpr int32_t kDeviceListTurn = 199;

std::atomic<int> g_closedByDevice{0};

// A file just begun starts with the picture of now, not with the device's next key frame.
void AskKeyFrame(const CRealSession::StreamSource& source)
{
    if (source.socket)
        source.socket->MakeKeyFrame(source.login, source.channel, source.type);
}

// Bytes of their own: texts copied from tables other threads write are released after
// the table's lock, and a shared copy's release would race that thread's replacement as
// the race detector sees it (the count is kept inside Qt).
QByteArray OwnBytes(const QByteArray& text)
{
    return QByteArray(text.constData(), text.size());
}
}  // namespace

CMonitorMdl::CMonitorMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
    , m_sessionLock(new QMutex)
    , m_housekeeper(new CMyThread)
    , m_strands(kMaxDevices)
{
}

CMonitorMdl::~CMonitorMdl()
{
    StopHousekeeper();
    WakeSnapshots();
    // No device call runs from here on: none touches a session that goes below.
    m_strands.Shutdown();
    std::vector<CRealSession*> sessions;
    {
        SessionLocker lock(m_sessionLock);
        for (auto& [key, session] : m_sessions)
            sessions.push_back(session);
        sessions.insert(sessions.end(), m_retired.begin(), m_retired.end());
        m_sessions.clear();
        m_retired.clear();
        m_opening.clear();
    }
    // Each session stops its stream before it is freed.
    for (CRealSession* session : sessions)
        delete session;
    {
        QMutexLocker lock(&m_recordingLock);
        m_recordingKeys.clear();
    }
    delete m_sessionLock;
    delete m_housekeeper;
}

void CMonitorMdl::EndHousekeeping()
{
    if (m_housekeeperStop.exchange(true))
        return;
    StopAllRecord();
    {
        std::lock_guard lock(m_pauseLock);
        m_pauseWake.notify_all();
    }
}

void CMonitorMdl::StopHousekeeper()
{
    EndHousekeeping();
    m_housekeeper->wait();
}

void CMonitorMdl::WakeSnapshots()
{
    std::lock_guard lock(m_stopWakeLock);
    m_stopping = true;
    m_stopWake.notify_all();
}

void CMonitorMdl::StartThread(QThread::Priority priority)
{
    m_stopping = false;
    m_strands.Resume();
    CProcessBase::StartThread(priority);
}

bool CMonitorMdl::StopThread(unsigned long waitMs)
{
    WakeSnapshots();
    // First no queued device call may start, then the thread, which calls no device,
    // ends at once; what is left of the time goes to the calls still running.
    return m_strands.StopWithin(waitMs == ULONG_MAX ? kDefaultStopWaitMs : waitMs,
                                [this](unsigned long ms) { return CProcessBase::StopThread(ms); });
}

void CMonitorMdl::StopStreams(CSideBySide& gang)
{
    // Not waited for here: the housekeeping thread touches no session from now on and
    // asks no device.
    EndHousekeeping();
    SessionLocker lock(m_sessionLock);
    // Nothing else changes the table any more: the module's thread has ended, the
    // housekeeping thread's passes end unbegun, and a device call still running past
    // the module's bound (woken by the device libraries' shut-down) frees no session.
    m_ending = true;
    for (auto& [key, session] : m_sessions)
        gang.Run([session = session] { session->StopStreamBeforeEnd(); });
    for (CRealSession* session : m_retired)
        gang.Run([session] { session->StopStreamBeforeEnd(); });
}

// ---------------------------------------------------------------- session table

CRealSession* CMonitorMdl::Find(const QByteArray& key) const
{
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

CRealSession* CMonitorMdl::FindSession(const QByteArray& key) const
{
    SessionLocker lock(m_sessionLock);
    return Find(key);
}

size_t CMonitorMdl::SessionCount() const
{
    SessionLocker lock(m_sessionLock);
    return m_sessions.size();
}

void CMonitorMdl::Retire(CRealSession* session)
{
    m_opening.erase(session);
    session->SetOpenTicket(0);
    m_retired.insert(session);
    // Behind the device's calls asked before: an open under way stops here, after it ran.
    m_strands.Post(session->DeviceId(), [this, session] {
        session->StopStream();
        {
            SessionLocker lock(m_sessionLock);
            if (m_ending)
                return;
            m_retired.erase(session);
        }
        delete session;
    });
}

void CMonitorMdl::CloseLocally(const QByteArray& key, CRealSession* session, bool manual)
{
    ReportRecordings(key, *session, manual);
    session->CloseDecode();
    auto it = m_sessions.find(key);
    if (it != m_sessions.end() && it->second == session)
        m_sessions.erase(it);
    UpdateRecordingState(key, nullptr);
    Retire(session);
}

int CMonitorMdl::CancelOpensInWindow(int32_t window, const CRealSession* keep)
{
    std::vector<CRealSession*> cancelled;
    for (const auto& [session, open] : m_opening) {
        if (session != keep && open.window == window)
            cancelled.push_back(session);
    }
    for (CRealSession* session : cancelled) {
        const QByteArray key = CSessionState::ChannelKey(session->DeviceId(), session->Channel());
        CloseLocally(key, session);
        CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
    }
    return int(cancelled.size());
}

void CMonitorMdl::UpdateRecordingState(const QByteArray& key, const CRealSession* session)
{
    QMutexLocker lock(&m_recordingLock);
    if (session && session->PlanRecording())
        m_recordingKeys.insert(key);
    else
        m_recordingKeys.erase(key);
}

int CMonitorMdl::IsRecording(int32_t deviceId, int32_t channel) const
{
    QMutexLocker lock(&m_recordingLock);
    return m_recordingKeys.count(CSessionState::ChannelKey(deviceId, channel)) ? 1 : 0;
}

// ---------------------------------------------------------------- messages

int CMonitorMdl::OnRequest(ModuleMessage& message)
{
    switch (message.Code()) {
    case msgcode::kCloseVideoByWindow: return HandleCloseVideoByWndNo(message);
    case msgcode::kCloseVideoByChannel: return HandleCloseVideoByCamera(message);
    case msgcode::kCloseVideoByDevice: return HandleCloseVideoByDevID(message);
    case msgcode::kStartManualRecord: return HandleStartManualRecord(message);
    case msgcode::kStopManualRecord: return HandleStopManualRecord(message);
    case msgcode::kStartPlanRecord: return HandleStartPlanRecord(message);
    case msgcode::kStopPlanRecord: return HandleStopPlanRecord(message);
    case msgcode::kStopAllRecord: return StopAllRecord();
    case msgcode::kCapture: return HandleCapture(message, m_askedList);
    default: return -1;
    }
}

int CMonitorMdl::OnNotify(ModuleMessage& message)
{
    if (message.Code() == kDeviceListTurn && message.Sender() == kModuleMonitor) {
        uint64_t list = 0;
        std::memcpy(&list, &message.w[5], sizeof list);
        m_askedList = std::max(m_askedList, list);
        return 0;
    }
    switch (message.Code()) {
    case msgcode::kOpenVideo: HandleOpenVideo(message, m_askedList); break;
    case msgcode::kOpenSound: HandleOpenSound(message); break;
    case msgcode::kCloseSound: HandleCloseSound(message); break;
    case msgcode::kSetColor: HandleSetColor(message); break;
    case msgcode::kSetVolume: HandleSetVolume(message); break;
    case msgcode::kGetVolume: HandleGetVolume(message); break;
    case msgcode::kDisplayRegion: HandleDisplayRegion(message); break;
    case msgcode::kRenderStatus: HandleSetRenderStatus(message); break;
    case msgcode::kDeviceOffline: HandleDeviceOffline(message); break;
    case msgcode::kAttachWindow: HandleAttachWindow(message); break;
    case msgcode::kDeviceLink: ResumeOpens(message.w[msgword::kDevice]); break;
    default: break;
    }
    return 0;
}

void CMonitorMdl::ForgetDevices()
{
    // First the list, then the waiting opens and snapshots: one parked meanwhile by the
    // module thread is either taken here or finds the list changed (ParkWaiting).
    const uint64_t list = ++m_deviceList;
    // What is still queued was asked with the list before; what comes after this, with the new one.
    ModuleMessage turn = Notification(kDeviceListTurn, kModuleMonitor);
    turn.w[ModuleMessage::kTargetWord] = kModuleMonitor;
    std::memcpy(&turn.w[5], &list, sizeof list);
    PushMessage(turn);
    for (const Parked& parked : TakeParked([](const ModuleMessage& message) {
             return message.Code() == msgcode::kOpenVideo || message.Code() == msgcode::kCapture;
         }))
        TellListGone(parked.message);
}

void CMonitorMdl::TellListGone(const ModuleMessage& message)
{
    // As for a device that cannot log in.
    if (message.Code() == msgcode::kCapture)
        Answer(message, KALVO_ERR_OFFLINE);
    else
        SendOpenAnswer(KALVO_ERR_OFFLINE, message.w[openvideo::kStream], message.w[openvideo::kWindow],
                       message.w[msgword::kChannel], message.w[msgword::kDevice]);
}

bool CMonitorMdl::ParkWaiting(const ModuleMessage& message, uint64_t deviceList, int* key)
{
    const int parkedKey = ParkMessage(message, deviceList);
    if (key)
        *key = parkedKey;
    if (deviceList == m_deviceList.load())
        return true;
    // The list changed before or while it was parked: told once, by whoever takes it.
    ModuleMessage taken;
    if (TakeParkedMessage(parkedKey, taken) == 0)
        TellListGone(taken);
    return false;
}

std::vector<CMonitorMdl::Parked> CMonitorMdl::TakeParked(const std::function<bool(const ModuleMessage&)>& which)
{
    std::vector<Parked> taken;
    DropParkedMessages([&](const ModuleMessage& parked, uint64_t deviceList) {
        if (!which(parked))
            return false;
        taken.push_back({parked, deviceList});
        return true;
    });
    return taken;
}

std::vector<CMonitorMdl::Parked> CMonitorMdl::TakeParkedOpens(const std::function<bool(const ModuleMessage&)>& which)
{
    return TakeParked([&which](const ModuleMessage& parked) { return parked.Code() == msgcode::kOpenVideo && which(parked); });
}

void CMonitorMdl::ResumeOpens(int32_t deviceId)
{
    // In the order they were asked; a login answer still on its way finds nothing parked.
    for (Parked& parked :
         TakeParkedOpens([deviceId](const ModuleMessage& open) { return open.w[msgword::kDevice] == deviceId; }))
        HandleOpenVideo(parked.message, parked.deviceList);
}

int CMonitorMdl::OnResponse(ModuleMessage& response, ModuleMessage& request)
{
    ModuleMessage parked;
    uint64_t deviceList = 0;
    if (TakeParkedMessage(request.w[msgword::kParkedKey], parked, &deviceList) != 0)
        return 0;
    if (response.Code() != msgcode::kLoginDevice)
        return 0;
    const int32_t deviceId = parked.w[msgword::kDevice];
    NotifyLoginDone(deviceId);
    // 100 a fresh login, 1 already logged in; 0 a device without an adapter, which will
    // never log in, or a login that failed without a code.
    const int32_t result = response.w[msgword::kResult];
    const bool loggedIn =
        (result == 100 || result == 1) && CSessionState::GetInstance()->GetDeviceLinkState(deviceId) == CSessionState::kLinkOnline;
    // The id may be another user's device by now: a waiting open or snapshot keeps the
    // device list it came from.
    if (deviceList != m_deviceList.load()) {
        TellListGone(parked);
        return 0;
    }
    if (parked.Code() == msgcode::kOpenVideo) {
        // The waiting open runs now, or fails with the login's result when the device
        // cannot log in as it is stored. A device that did not answer this time (silent,
        // unreachable, resting) is still logged in by the login module as soon as it is
        // back: the open waits for that login (ResumeOpens) rather than leaving its pane
        // without a picture until the program opens it once more.
        const bool cannot = (result == 0 && !HasAdapter(deviceId)) || result == KALVO_ERR_PASSWORD ||
                            result == KALVO_ERR_NO_USER || result == KALVO_ERR_UNSUPPORTED || !DeviceKnown(deviceId);
        if (loggedIn || (!cannot && CSessionState::GetInstance()->GetDeviceLinkState(deviceId) == CSessionState::kLinkOnline))
            HandleOpenVideo(parked, deviceList);
        else if (cannot)
            SendOpenAnswer(result < 0 ? result : int(KALVO_ERR_OFFLINE), parked.w[openvideo::kStream],
                           parked.w[openvideo::kWindow], parked.w[msgword::kChannel], deviceId);
        else
            ParkWaiting(parked, deviceList);
        return 0;
    }
    if (parked.Code() != msgcode::kCapture)
        return 0;
    if (loggedIn) {
        if (const int answer = HandleCapture(parked, deviceList))
            Answer(parked, answer);
    } else {
        // The caller keeps the request until it is answered.
        Answer(parked, result < 0 ? result : int(KALVO_ERR_PARAM));
    }
    return 0;
}

void CMonitorMdl::RequestLogin(const ModuleMessage& message, uint64_t deviceList)
{
    int key = 0;
    if (!ParkWaiting(message, deviceList, &key))
        return;
    ModuleMessage login = message;
    login.w[msgword::kCode] = msgcode::kLoginDevice;
    login.w[msgword::kKind] = kKindRequest;
    login.w[msgword::kParkedKey] = key;
    login.w[ModuleMessage::kSenderWord] = kModuleMonitor;
    login.w[ModuleMessage::kTargetWord] = kModuleLogin;
    SendModuleMessage(login);
}

int CMonitorMdl::DropParkedOpens(const std::function<bool(const ModuleMessage&)>& which)
{
    return int(TakeParkedOpens(which).size());
}

void CMonitorMdl::Answer(const ModuleMessage& request, int result)
{
    ModuleMessage answer;
    MakeResponse(request, answer, result);
    SendModuleMessage(answer);
}

void CMonitorMdl::SendOpenAnswer(int32_t result, int32_t stream, int32_t window, int32_t channel, int32_t device)
{
    ModuleMessage m = Notification(msgcode::kVideoOpened, kModuleMonitor);
    m.w[videoopened::kResult] = result;
    m.w[videoopened::kStream] = stream;
    m.w[videoopened::kWindow] = window;
    m.w[videoopened::kChannel] = channel;
    m.w[videoopened::kDevice] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyLoginDone(int32_t device)
{
    ModuleMessage m = Notification(msgcode::kDeviceLink, kModuleMonitor);
    m.w[msgword::kDevice] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyRecordFile(const CRealSession& session, bool manual, bool cut)
{
    ModuleMessage m = Notification(msgcode::kRecordFileDone, kModuleMonitor);
    m.w[msgword::kChannel] = session.Channel();
    m.w[recordfile::kCut] = cut ? 1 : 0;
    m.w[recordfile::kWindow] = session.Window();
    m.w[recordfile::kType] = kLocalRecordType;
    m.w[msgword::kDevice] = session.DeviceId();
    m.w[recordfile::kStartTime] = manual ? session.ManualStart() : session.PlanStart();
    m.w[recordfile::kEndTime] = manual ? session.ManualEnd() : session.PlanEnd();
    m.SetText(recordfile::kFileName, (manual ? session.ManualFile() : session.PlanFile()).constData());
    m.SetText(recordfile::kFolder, (manual ? session.ManualRoot() : session.PlanRoot()).constData());
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyVolume(int32_t device, int32_t channel, int32_t volume)
{
    ModuleMessage m = Notification(msgcode::kLiveVolume, kModuleMonitor);
    m.w[msgword::kChannel] = channel;
    m.w[volume::kVolume] = volume;
    m.w[msgword::kDevice] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifySoundState(int32_t device, int32_t channel, bool on)
{
    ModuleMessage m = Notification(msgcode::kSoundState, kModuleRouter);
    m.w[msgword::kChannel] = channel;
    m.w[channelevent::kValue] = on ? 1 : 0;
    m.w[channelevent::kValue2] = -1;
    m.w[msgword::kDevice] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyColorSet(int32_t device, int32_t channel)
{
    ModuleMessage m = Notification(msgcode::kColorSet, kModuleRouter);
    m.w[msgword::kChannel] = channel;
    m.w[channelevent::kValue] = -1;
    m.w[msgword::kDevice] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::ReportRecordings(const QByteArray& key, CRealSession& session, bool manual)
{
    if (manual && session.ManualRecording()) {
        session.StopManualRecord();
        NotifyRecordFile(session, true, false);
    }
    if (session.PlanRecording()) {
        session.StopPlanRecord();
        UpdateRecordingState(key, &session);
        NotifyRecordFile(session, false, false);
    }
}

// ---------------------------------------------------------------- live video

void CMonitorMdl::HandleOpenVideo(ModuleMessage& message, uint64_t deviceList)
{
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() before";
    DropParkedOpens(InWindow(message.w[openvideo::kWindow]));
    // A waiting open of the user before a switch: its device's id is another device's now.
    if (deviceList != m_deviceList.load()) {
        TellListGone(message);
        return;
    }
    const int32_t deviceId = message.w[msgword::kDevice];
    if (DeviceKnown(deviceId)) {
        const int32_t channel = message.w[msgword::kChannel];
        const int32_t stream = message.w[openvideo::kStream];
        const bool timer = message.w[openvideo::kTourFlag] != 0;
        void* windowHandle = reinterpret_cast<void*>(message.Pointer(openvideo::kWindowHandle));
        const bool captureAfter = message.w[openvideo::kCaptureAfter] != 0;
        const int32_t window = message.w[openvideo::kWindow];
        QByteArray capturePath;
        if (!ReadText(message, openvideo::kCapturePath, capturePath)) {
            qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() capture path too long";
            capturePath.clear();
        }
        const bool capture = captureAfter && !capturePath.isEmpty();

        const int32_t state = CSessionState::GetInstance()->GetDeviceLinkState(deviceId);
        if (state != CSessionState::kLinkOnline) {
            // The open waits for the login's answer, as a parked snapshot does; one for a
            // device whose link was just lost too, which was dropped without an answer.
            RequestLogin(message, deviceList);
        } else {
            const QByteArray key = KeyOf(message);
            SessionLocker lock(m_sessionLock);
            CRealSession*& slot = m_sessions[key];
            if (!slot)
                slot = new CRealSession(deviceId, channel, window);
            CRealSession* session = slot;
            // The pane's open of another channel still under way ends: this one answers it.
            CancelOpensInWindow(window, session);
            auto pending = m_opening.find(session);
            // A stream that an ended open may have begun is not taken for this one.
            bool endedOpen = false;
            if (pending != m_opening.end() && (pending->second.window != window || pending->second.deviceList != deviceList)) {
                // The open under way is not this one's, and nothing else answers it: the
                // channel moves to another pane (the pane it was asked for stops its picture),
                // or it was asked before a switch of user (its device is another's now).
                const PendingOpen ended = pending->second;
                m_opening.erase(pending);
                pending = m_opening.end();
                endedOpen = true;
                session->SetOpenTicket(0);
                if (ended.window != window)
                    session->StopDecode();
                const int result = ended.deviceList != deviceList ? int(KALVO_ERR_OFFLINE) : -1;
                for (int i = 0; i < ended.answers; ++i)
                    SendOpenAnswer(result, ended.stream, ended.window, channel, deviceId);
            }
            const bool same = session->StreamType() == stream && session->DecodeWindow() == window;
            if (same && !endedOpen && pending == m_opening.end() && session->StreamHandle() != 0) {
                session->AttachWindow(windowHandle);
                if (capture)
                    session->Capture(capturePath.constData());
                SendOpenAnswer(0, stream, window, channel, deviceId);
                lock.unlock();
                qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() Mid after";
                return;
            }
            if (same && pending != m_opening.end()) {
                // The stream asked for already comes: this open is answered with it.
                session->AttachWindow(windowHandle);
                ++pending->second.answers;
                if (capture)
                    pending->second.capturePaths.append(capturePath);
                return;
            }
            session->SetStreamType(stream);
            session->SetTimerFlag(timer);
            qCDebug(lcKalvoTrace) << "pRealsession->OpenVideo()";
            if (!session->StartDecode(windowHandle, window)) {
                m_opening.erase(session);
                session->SetOpenTicket(0);
                SendOpenAnswer(-1, stream, window, channel, deviceId);
                return;
            }
            const uint64_t ticket = ++m_openSeq;
            m_opening[session] = {ticket, deviceList, stream, window, 1,
                                  capture ? QList<QByteArray>{capturePath} : QList<QByteArray>()};
            session->SetOpenTicket(ticket);
            // The device is asked on its strand, after its calls asked before; the
            // session is freed only on that strand, after this call.
            m_strands.Post(deviceId, [this, session, ticket, windowHandle] { ConnectLive(session, ticket, windowHandle); });
        }
    }
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() after";
}

void CMonitorMdl::ConnectLive(CRealSession* session, uint64_t ticket, void* windowHandle)
{
    // Ended before its turn: the device is not asked. Looked at without the session
    // lock, which the module's thread takes for each pane of a burst of opens.
    if (session->OpenTicket() != ticket)
        return;
    const bool opened = session->ConnectStream(windowHandle);
    SessionLocker lock(m_sessionLock);
    // Ended meanwhile: the stream is stopped by what comes next on this strand (the
    // session's next open, or its retirement).
    auto it = m_opening.find(session);
    if (it == m_opening.end() || it->second.ticket != ticket)
        return;
    const PendingOpen open = it->second;
    m_opening.erase(it);
    session->SetOpenTicket(0);
    const QByteArray key = CSessionState::ChannelKey(session->DeviceId(), session->Channel());
    int result = opened ? 0 : -1;
    if (open.deviceList != m_deviceList.load()) {
        // The user whose device this was is gone.
        CloseLocally(key, session);
        result = KALVO_ERR_OFFLINE;
    } else if (opened) {
        for (const QByteArray& path : open.capturePaths)
            session->Capture(path.constData());
        CSessionState::GetInstance()->SetOpenChannel(key, 1, open.stream);
    } else {
        session->StopDecode();
    }
    for (int i = 0; i < open.answers; ++i)
        SendOpenAnswer(result, open.stream, open.window, session->Channel(), session->DeviceId());
}

int CMonitorMdl::HandleCloseVideoByWndNo(ModuleMessage& message)
{
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByWndNo() before";
    const int32_t window = message.w[closebywindow::kWindow];
    bool parked = DropParkedOpens(InWindow(window)) > 0;
    int result = -1;
    const bool known = DeviceKnown(message.w[msgword::kDevice]);
    SessionLocker lock(m_sessionLock);
    if (known) {
        const QByteArray key = KeyOf(message);
        if (CRealSession* session = Find(key)) {
            // A manual recording is reported only when asked; the channel's stop ends it.
            CloseLocally(key, session, message.w[closebywindow::kRecording] != 0);
            CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
            Answer(message, 0);
            result = 0;
        }
    }
    parked = CancelOpensInWindow(window, nullptr) > 0 || parked;
    lock.unlock();
    if (result != 0 && parked) {
        Answer(message, 0);
        result = 0;
    }
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByWndNo() after";
    return result;
}

int CMonitorMdl::HandleCloseVideoByCamera(ModuleMessage& message)
{
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByCamera() before";
    const int32_t deviceId = message.w[msgword::kDevice];
    const int32_t channel = message.w[msgword::kChannel];
    int result = DropParkedOpens([deviceId, channel](const ModuleMessage& open) {
        return open.w[msgword::kDevice] == deviceId && open.w[msgword::kChannel] == channel;
    }) > 0 ? 0 : -1;
    if (DeviceKnown(deviceId)) {
        const QByteArray key = KeyOf(message);
        SessionLocker lock(m_sessionLock);
        if (CRealSession* session = Find(key)) {
            if (session->DecodeWindow() != -1)
                CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
            CloseLocally(key, session);
            result = 0;
        }
    }
    if (result == 0)
        Answer(message, 0);
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByCamera() after";
    return result;
}

int CMonitorMdl::HandleCloseVideoByDevID(ModuleMessage& message)
{
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByDevID() before";
    const int32_t deviceId = message.w[msgword::kDevice];
    DropParkedOpens([deviceId](const ModuleMessage& open) { return open.w[msgword::kDevice] == deviceId; });
    SessionLocker lock(m_sessionLock);
    CloseSessionsOfDevice(deviceId, true);
    Answer(message, 0);
    lock.unlock();
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByDevID() after";
    return 0;
}

void CMonitorMdl::HandleDeviceOffline(ModuleMessage& message)
{
    // Behind the device's opens under way, which are answered first, as when they ran
    // on the module's thread before the notice came.
    const int32_t deviceId = message.w[msgword::kDevice];
    m_strands.Post(deviceId, [this, deviceId] {
        SessionLocker lock(m_sessionLock);
        CloseSessionsOfDevice(deviceId, false);
    });
}

void CMonitorMdl::CloseSessionsOfDevice(int32_t deviceId, bool announce)
{
    std::vector<std::pair<QByteArray, CRealSession*>> closing;
    for (const auto& [key, session] : m_sessions) {
        if (session->DeviceId() != deviceId)
            continue;
        const bool opening = m_opening.count(session) != 0;
        // The offline notice leaves an open under way to its own answer.
        if (opening ? announce : session->StreamHandle() != 0)
            closing.emplace_back(key, session);
    }
    for (const auto& [key, session] : closing) {
        const bool playing = m_opening.count(session) == 0;
        if (announce && playing)
            qCDebug(lcKalvoTrace) << "close channel " << ++g_closedByDevice;
        const int32_t channel = session->Channel();
        const int32_t window = session->Window();
        CloseLocally(key, session);
        if (!announce)
            continue;
        CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
        if (!playing)
            continue;
        CEventSink::Fire(cb::kChannelClosed, deviceId, channel, window);
        CEventSink::Fire(cb::kWindowClosed, deviceId, channel, window);
    }
}

// ---------------------------------------------------------------- recording

void CMonitorMdl::StartHousekeeper()
{
    if (m_housekeeper->isRunning())
        return;
    m_housekeeperStop = false;
    m_housekeeper->SetThreadFunc(&CMonitorMdl::HousekeepingLoop, reinterpret_cast<intptr_t>(this));
    m_housekeeper->start(QThread::InheritPriority);
}

bool CMonitorMdl::HousekeeperRunning() const
{
    return m_housekeeper->isRunning();
}

int CMonitorMdl::HandleStartManualRecord(ModuleMessage& message)
{
    QByteArray root;
    if (!ReadText(message, manualrecord::kFolder, root))
        return -1;
    const QByteArray key = KeyOf(message);
    bool started = false;
    {
        SessionLocker lock(m_sessionLock);
        CRealSession* session = Find(key);
        if (!session || session->ManualRecording())
            return -1;
        started = session->StartManualRecord(root);
        CSessionState::GetInstance()->SetChannelFlag(key, started ? 1 : 0);
    }
    if (!started)
        return -1;
    StartHousekeeper();
    Answer(message, 0);
    return 0;
}

int CMonitorMdl::HandleStopManualRecord(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    CRealSession* session = Find(KeyOf(message));
    if (!session || !session->ManualRecording())
        return -1;
    session->StopManualRecord();
    Answer(message, 0);
    NotifyRecordFile(*session, true, false);
    return 0;
}

int CMonitorMdl::HandleStartPlanRecord(ModuleMessage& message)
{
    QByteArray root;
    if (!ReadText(message, planrecord::kFolder, root))
        return -1;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        if (settings->disks.isEmpty()) {
            // Refused after a pause, which neither the record module, the exports nor
            // this module's other requests wait out.
            lock.unlock();
            {
                std::lock_guard waiting(m_pauseLock);
                m_waitingStarts.push_back({std::chrono::steady_clock::now() + kNoDiskWait, message});
            }
            StartHousekeeper();
            return 0;
        }
        bool admitted = false;
        for (const QByteArray& disk : settings->disks) {
            if (torvik::FreeSpaceMiB(disk) > settings->leaveSpace) {
                admitted = true;
                break;
            }
        }
        if (!admitted)
            return -1;
    }

    const int32_t deviceId = message.w[msgword::kDevice];
    const int32_t channel = message.w[msgword::kChannel];
    const int32_t window = message.w[planrecord::kWindow];
    const QByteArray key = KeyOf(message);
    bool started = false;
    {
        SessionLocker lock(m_sessionLock);
        CRealSession* session = Find(key);
        if (!session)
            return -1;
        if (session->PlanRecording()) {
            if (window == session->Window())
                return -1;
            session->StopPlanRecord();
            UpdateRecordingState(key, session);
            session->SetWindow(window);
        }
        CEventSink::Fire(cb::kPlanRecordStarted, deviceId, channel, window);
        started = session->StartPlanRecord(root);
        UpdateRecordingState(key, session);
    }
    if (!started)
        return -1;
    AskKeyFrameLater(deviceId, key);
    StartHousekeeper();
    Answer(message, 0);
    return 0;
}

int CMonitorMdl::HandleStopPlanRecord(ModuleMessage& message)
{
    const QByteArray key = KeyOf(message);
    SessionLocker lock(m_sessionLock);
    CRealSession* session = Find(key);
    if (!session || !session->PlanRecording())
        return -1;
    session->StopPlanRecord();
    UpdateRecordingState(key, session);
    CEventSink::Fire(cb::kPlanRecordStopped, message.w[msgword::kDevice], message.w[msgword::kChannel], -1);
    Answer(message, 0);
    NotifyRecordFile(*session, false, false);
    return 0;
}

int CMonitorMdl::StopAllRecord()
{
    SessionLocker lock(m_sessionLock);
    for (auto& [key, session] : m_sessions) {
        if (!session->PlanRecording())
            continue;
        const bool stopped = session->StopPlanRecord();
        UpdateRecordingState(key, session);
        if (stopped)
            NotifyRecordFile(*session, false, false);
    }
    return 1;
}

int32_t CMonitorMdl::HousekeepingLoop(intptr_t user)
{
    auto* self = reinterpret_cast<CMonitorMdl*>(user);
    while (!self->m_housekeeperStop.load()) {
        self->RotateRecordings(CRealSession::Now().toSecsSinceEpoch());
        // Begun while it rotated, the end answers no waiting start from this thread.
        if (self->m_housekeeperStop.load())
            break;
        self->AnswerWaitingStarts(std::chrono::steady_clock::now());
        std::unique_lock lock(self->m_pauseLock);
        // A waiting start is refused when its pause is over, not at the pass after.
        auto wake = std::chrono::steady_clock::now() + kHousekeepingPause;
        for (const WaitingStart& waiting : self->m_waitingStarts)
            wake = std::min(wake, waiting.due);
        self->m_pauseWake.wait_until(lock, wake, [self] { return self->m_housekeeperStop.load(); });
    }
    return 0;
}

void CMonitorMdl::AnswerWaitingStarts(std::chrono::steady_clock::time_point now)
{
    std::vector<ModuleMessage> due;
    {
        std::lock_guard lock(m_pauseLock);
        auto it = std::stable_partition(m_waitingStarts.begin(), m_waitingStarts.end(),
                                        [now](const WaitingStart& waiting) { return waiting.due > now; });
        for (auto done = it; done != m_waitingStarts.end(); ++done)
            due.push_back(done->request);
        m_waitingStarts.erase(it, m_waitingStarts.end());
    }
    for (const ModuleMessage& request : due)
        Answer(request, -1);
}

void CMonitorMdl::RotateRecordings(qint64 now)
{
    qint64 packageSeconds = 0;
    QByteArray planFolder;
    std::set<int32_t> planned;  // windows whose plan records now
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        packageSeconds = settings->PackageSeconds();
        if (settings->ready)
            planFolder = OwnBytes(settings->recordFolder);
        const QDateTime clock = QDateTime::currentDateTime();
        for (const auto& [window, plan] : settings->plans)
            if (PlanRecordsAt(plan, clock))
                planned.insert(window);
    }
    bool diskFull = false;
    // One look at each folder's disk per pass: recordings on one disk end in the same
    // pass, and the operator is told once.
    std::map<QByteArray, decltype(torvik::FreeSpaceMiB(QByteArray()))> freeSpace;
    const auto freeOf = [&freeSpace](const QByteArray& root) {
        auto it = freeSpace.find(root);
        if (it == freeSpace.end())
            it = freeSpace.emplace(OwnBytes(root), torvik::FreeSpaceMiB(root)).first;
        return it->second;
    };
    std::vector<std::pair<int32_t, QByteArray>> begun;  // device, key
    {
        SessionLocker lock(m_sessionLock);
        // The end stops the streams outside this lock once it has had it.
        if (m_housekeeperStop.load())
            return;
        for (auto& [key, session] : m_sessions) {
            // A full disk ends the recording instead of leaving a file cut short.
            if (session->ManualRecording() && freeOf(session->ManualRoot()) == 0) {
                session->StopManualRecord();
                NotifyRecordFile(*session, true, false);
                diskFull = true;
            }
            if (session->PlanRecording()) {
                const CDecodeChannel* channel = session->DecodeChannel();
                if ((channel && channel->RecordWriteFailed()) || freeOf(session->PlanRoot()) == 0) {
                    session->StopPlanRecord();
                    UpdateRecordingState(key, session);
                    NotifyRecordFile(*session, false, false);
                    // The window's recording mark goes with the plan recording's end.
                    CEventSink::Fire(cb::kPlanRecordStopped, session->DeviceId(), session->Channel(), -1);
                    diskFull = true;
                }
            }

            if (session->ManualRecording() && now - session->ManualStart() >= kManualFileSeconds) {
                session->StopManualRecord();
                NotifyRecordFile(*session, true, true);
                if (session->StartManualRecord(session->ManualRoot()))
                    begun.emplace_back(session->DeviceId(), key);
            }
            if (session->PlanRecording() && now - session->PlanStart() >= packageSeconds) {
                session->StopPlanRecord();
                UpdateRecordingState(key, session);
                NotifyRecordFile(*session, false, true);
                // The next file begins in the same pass: left to the plans' next look, the
                // recording would miss up to that pause and a key frame.
                bool next = false;
                if (!planFolder.isEmpty() && planned.count(session->Window()) && freeOf(planFolder) != 0) {
                    CEventSink::Fire(cb::kPlanRecordStarted, session->DeviceId(), session->Channel(),
                                     session->Window());
                    next = session->StartPlanRecord(planFolder);
                    UpdateRecordingState(key, session);
                }
                if (next)
                    begun.emplace_back(session->DeviceId(), key);
                else  // the plans' stop would find nothing recording and say nothing
                    CEventSink::Fire(cb::kPlanRecordStopped, session->DeviceId(), session->Channel(), -1);
            }
        }
    }
    if (diskFull)
        CEventSink::Fire(cb::kLocalFailure, 0, 0, intptr_t(sizeof kDiskFullText - 1), reinterpret_cast<intptr_t>(kDiskFullText));
    // Asked on the devices' strands: an answer may take a while. Once the end has begun,
    // no device is asked any more.
    for (const auto& [deviceId, key] : begun) {
        if (m_housekeeperStop.load())
            break;
        AskKeyFrameLater(deviceId, key);
    }
}

void CMonitorMdl::AskKeyFrameLater(int32_t deviceId, const QByteArray& key)
{
    m_strands.Post(deviceId, [this, key = OwnBytes(key)] {
        CRealSession::StreamSource source;
        {
            SessionLocker lock(m_sessionLock);
            if (CRealSession* session = Find(key))
                source = session->Source();
        }
        AskKeyFrame(source);
    });
}

// ---------------------------------------------------------------- snapshot

int CMonitorMdl::HandleCapture(ModuleMessage& message, uint64_t deviceList)
{
    QByteArray path;
    if (!ReadText(message, capture::kPath, path))
        return -1;
    // Asked by the user before a switch: the id is another device's now.
    if (deviceList != m_deviceList.load()) {
        TellListGone(message);
        return 0;
    }
    if (CSessionState::GetInstance()->GetDeviceLinkState(message.w[msgword::kDevice]) != CSessionState::kLinkOnline) {
        RequestLogin(message, deviceList);
        return 0;
    }
    // Behind the device's opens under way: a pane's picture may be coming.
    m_strands.Post(message.w[msgword::kDevice],
                   [this, message, path, deviceList] { TakeSnapshot(message, path, deviceList); });
    return 0;
}

void CMonitorMdl::TakeSnapshot(const ModuleMessage& message, const QByteArray& path, uint64_t deviceList)
{
    if (deviceList != m_deviceList.load()) {
        TellListGone(message);
        return;
    }
    {
        SessionLocker lock(m_sessionLock);
        CRealSession* session = Find(KeyOf(message));
        if (session && session->StreamHandle() != 0) {
            const bool taken = session->Capture(path.constData());
            lock.unlock();
            Answer(message, taken ? 0 : -1);
            return;
        }
    }
    // No pane shows the channel: a stream of its own into the hidden snapshot channel.
    // The device is asked before that channel is taken, so that a silent device holds no
    // other device's snapshot.
    CRealSession snapshot(message.w[msgword::kDevice], message.w[msgword::kChannel], SNAPSHOT_CHANNEL_INDEX);
    bool taken = false;
    if (snapshot.ConnectStream(nullptr)) {
        {
            std::lock_guard hidden(m_snapshotLock);
            if (snapshot.StartDecode(nullptr, SNAPSHOT_CHANNEL_INDEX)) {
                // Pictures must arrive before one can be taken; the end cuts the wait short.
                std::unique_lock wait(m_stopWakeLock);
                m_stopWake.wait_for(wait, kSnapshotWait, [this] { return m_stopping.load(); });
                wait.unlock();
                taken = snapshot.Capture(path.constData());
            }
            snapshot.CloseDecode();
        }
        snapshot.StopStream();
    }
    // The caller hears of every capture, taken or not, with its own path or ours.
    Answer(message, taken ? 0 : -1);
}

// ---------------------------------------------------------------- sound, colour, zoom

void CMonitorMdl::HandleOpenSound(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->OpenSound();
        NotifySoundState(message.w[msgword::kDevice], message.w[msgword::kChannel], true);
    }
}

void CMonitorMdl::HandleCloseSound(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->CloseSound();
        NotifySoundState(message.w[msgword::kDevice], message.w[msgword::kChannel], false);
    }
}

void CMonitorMdl::HandleSetColor(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->SetColor(message.w[setcolor::kBrightness], message.w[setcolor::kContrast],
                          message.w[setcolor::kSaturation], message.w[setcolor::kHue]);
        NotifyColorSet(message.w[msgword::kDevice], message.w[msgword::kChannel]);
    }
}

void CMonitorMdl::HandleSetVolume(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->SetVolume(message.w[volume::kVolume]);
}

void CMonitorMdl::HandleGetVolume(ModuleMessage& message)
{
    int volume = 0;
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->GetVolume(&volume);
    NotifyVolume(message.w[msgword::kDevice], message.w[msgword::kChannel], volume);
}

void CMonitorMdl::HandleDisplayRegion(ModuleMessage& message)
{
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->SetDisplayRegion(reinterpret_cast<void*>(message.Pointer(displayregion::kWindowHandle)),
                                  message.w[displayregion::kLeft], message.w[displayregion::kTop],
                                  message.w[displayregion::kRight], message.w[displayregion::kBottom],
                                  message.w[displayregion::kValue5], message.w[displayregion::kValue6],
                                  message.w[displayregion::kEnable] != 0);
}

void CMonitorMdl::HandleAttachWindow(ModuleMessage& message)
{
    const int32_t window = message.w[attachwindow::kWindow];
    void* handle = reinterpret_cast<void*>(message.Pointer(attachwindow::kWindowHandle));
    SessionLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)); session && session->DecodeWindow() == window)
        session->AttachWindow(handle);
}

void CMonitorMdl::HandleSetRenderStatus(ModuleMessage& message)
{
    const int32_t first = message.w[renderstatus::kFirstWindow];
    const int32_t end = message.w[renderstatus::kEndWindow];
    const uint8_t flag = uint8_t(message.w[renderstatus::kFlag]);
    auto apply = [&](int32_t window) {
        SessionLocker lock(m_sessionLock);
        for (auto& [key, session] : m_sessions) {
            if (session->DecodeWindow() == window)
                session->SetRenderStatus(flag);
        }
    };
    if (end == -1) {
        apply(first);
        return;
    }
    for (int32_t window = first; window < end; ++window)
        apply(window);
}
