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
constexpr int kSnapshotWaitMs = 2000;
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
{
}

CMonitorMdl::~CMonitorMdl()
{
    StopHousekeeper();
    {
        SessionLocker lock(m_sessionLock);
        // Each session stops its stream before it is freed.
        for (auto& [key, session] : m_sessions)
            delete session;
        m_sessions.clear();
    }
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

void CMonitorMdl::StopStreams(CSideBySide& gang)
{
    // Not waited for here: the housekeeping thread may be in a key-frame ask of a silent
    // device, which the device libraries' shut-down after the bound wakes. It touches no
    // session from now on and asks no other device.
    EndHousekeeping();
    SessionLocker lock(m_sessionLock);
    // Nothing else changes the table any more: the module's thread has ended, and the
    // housekeeping thread's passes end unbegun.
    for (auto& [key, session] : m_sessions)
        gang.Run([session = session] { session->StopStreamBeforeEnd(); });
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

void CMonitorMdl::AddSession(const QByteArray& key, CRealSession* session)
{
    SessionLocker lock(m_sessionLock);
    CRealSession*& slot = m_sessions[key];
    if (slot && slot != session)
        delete slot;
    slot = session;
}

void CMonitorMdl::RemoveSession(const QByteArray& key)
{
    SessionLocker lock(m_sessionLock);
    auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return;
    CRealSession* session = it->second;
    m_sessions.erase(it);
    UpdateRecordingState(key, nullptr);
    delete session;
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

void CMonitorMdl::ReportRecordings(const QByteArray& key, CRealSession& session)
{
    if (session.ManualRecording()) {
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
            CRealSession* session = FindSession(key);
            if (!session) {
                session = new CRealSession(deviceId, channel, window);
                AddSession(key, session);
            }
            SessionLocker lock(m_sessionLock);
            if (session->StreamHandle() != 0 && session->StreamType() == stream && session->DecodeWindow() == window) {
                session->AttachWindow(windowHandle);
                if (capture)
                    session->Capture(capturePath.constData());
                SendOpenAnswer(0, stream, window, channel, deviceId);
                lock.unlock();
                qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() Mid after";
                return;
            }
            session->SetStreamType(stream);
            session->SetTimerFlag(timer);
            qCDebug(lcKalvoTrace) << "pRealsession->OpenVideo()";
            const bool opened = session->OpenVideo(windowHandle, window);
            if (opened) {
                if (capture)
                    session->Capture(capturePath.constData());
                CSessionState::GetInstance()->SetOpenChannel(key, 1, stream);
            }
            SendOpenAnswer(opened ? 0 : -1, stream, window, channel, deviceId);
        }
    }
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleOpenVideo() after";
}

int CMonitorMdl::HandleCloseVideoByWndNo(ModuleMessage& message)
{
    qCDebug(lcKalvoTrace) << "CMonitorMdl::HandleCloseVideoByWndNo() before";
    const bool parked = DropParkedOpens(InWindow(message.w[closebywindow::kWindow])) > 0;
    int result = -1;
    if (DeviceKnown(message.w[msgword::kDevice])) {
        const QByteArray key = KeyOf(message);
        SessionLocker lock(m_sessionLock);
        if (CRealSession* session = Find(key)) {
            if (message.w[closebywindow::kRecording] && session->ManualRecording()) {
                session->StopManualRecord();
                NotifyRecordFile(*session, true, false);
            }
            if (session->PlanRecording()) {
                session->StopPlanRecord();
                UpdateRecordingState(key, session);
                NotifyRecordFile(*session, false, false);
            }
            session->CloseVideo();
            lock.unlock();
            RemoveSession(key);
            CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
            Answer(message, 0);
            result = 0;
        }
    }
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
        {
            SessionLocker lock(m_sessionLock);
            if (CRealSession* session = Find(key)) {
                if (session->DecodeWindow() != -1) {
                    ReportRecordings(key, *session);
                    session->CloseVideo();
                    CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
                }
                result = 0;
            }
        }
        RemoveSession(key);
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
    SessionLocker lock(m_sessionLock);
    CloseSessionsOfDevice(message.w[msgword::kDevice], false);
}

void CMonitorMdl::CloseSessionsOfDevice(int32_t deviceId, bool announce)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        CRealSession* session = it->second;
        if (session->DeviceId() != deviceId || session->StreamHandle() == 0) {
            ++it;
            continue;
        }
        const QByteArray key = it->first;
        ReportRecordings(key, *session);
        if (announce)
            qCDebug(lcKalvoTrace) << "close channel " << ++g_closedByDevice;
        session->CloseVideo();
        const int32_t channel = session->Channel();
        const int32_t window = session->Window();
        it = m_sessions.erase(it);
        UpdateRecordingState(key, nullptr);
        delete session;
        if (!announce)
            continue;
        CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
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
    CRealSession::StreamSource source;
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
        source = session->Source();
    }
    if (!started)
        return -1;
    AskKeyFrame(source);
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
    std::vector<CRealSession::StreamSource> begun;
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
                    begun.push_back(session->Source());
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
                    begun.push_back(session->Source());
                else  // the plans' stop would find nothing recording and say nothing
                    CEventSink::Fire(cb::kPlanRecordStopped, session->DeviceId(), session->Channel(), -1);
            }
        }
    }
    if (diskFull)
        CEventSink::Fire(cb::kLocalFailure, 0, 0, intptr_t(sizeof kDiskFullText - 1), reinterpret_cast<intptr_t>(kDiskFullText));
    // Asked outside the session lock: the device's answer may take a while. Once the end
    // has begun, no device is asked any more.
    for (const CRealSession::StreamSource& source : begun) {
        if (m_housekeeperStop.load())
            break;
        AskKeyFrame(source);
    }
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
    const QByteArray key = KeyOf(message);
    CRealSession* session = FindSession(key);
    if (!session) {
        session = new CRealSession(message.w[msgword::kDevice], message.w[msgword::kChannel], SNAPSHOT_CHANNEL_INDEX);
        AddSession(key, session);
    }
    bool taken = false;
    {
        SessionLocker lock(m_sessionLock);
        const bool playing = session->StreamHandle() != 0;
        if (!playing) {
            session->OpenVideo(nullptr, SNAPSHOT_CHANNEL_INDEX);
            // Pictures must arrive before one can be taken.
            QThread::msleep(kSnapshotWaitMs);
        }
        taken = session->Capture(path.constData());
        if (!playing) {
            session->CloseVideo();
            lock.unlock();
            RemoveSession(key);
        }
    }
    // The caller hears of every capture, taken or not, with its own path or ours.
    Answer(message, taken ? 0 : -1);
    return 0;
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
