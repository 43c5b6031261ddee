#include "cmonitormdl.h"

#include <QDebug>
#include <QThread>

#include <chrono>
#include <cstring>
#include <vector>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdecodesoftchannel.h"
#include "cmythread.h"
#include "cplaywndtable.h"
#include "crealsession.h"
#include "crecordsettingtable.h"
#include "diskspace.h"

namespace {

// The message's text areas hold 255 bytes and a terminator.
constexpr int kTextArea = 256;
constexpr int kText1 = 56;
constexpr int kText2 = 312;

constexpr qint64 kManualFileSeconds = 180;
constexpr int kSnapshotWaitMs = 2000;
constexpr unsigned long kNoDiskWaitMs = 1000;

const char kDiskFullText[] = "Local recording stopped: the record disk is full";

// False when the text does not end within its area: a cut path would name another file.
bool ReadText(const ModuleMessage& message, int offset, QByteArray& out)
{
    const char* text = message.Text(offset);
    const void* end = std::memchr(text, 0, kTextArea);
    if (!end)
        return false;
    out = QByteArray(text, int(static_cast<const char*>(end) - text));
    return true;
}

QByteArray KeyOf(const ModuleMessage& message)
{
    return CClientContext::ChannelKey(message.w[10], message.w[4]);
}

bool DeviceKnown(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    return CClientContext::GetInstance()->CopyDevice(deviceId, device);
}

void Fire(int32_t type, int32_t code, intptr_t v1 = 0, intptr_t v2 = 0, intptr_t v3 = 0, intptr_t v4 = 0)
{
    CCallbackCenter::GetInstance()->FireCallback(type, code, v1, v2, v3, v4);
}

ModuleMessage Notification(int32_t code, int32_t sender)
{
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kKindNotify;
    m.w[ModuleMessage::kSenderWord] = sender;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}

std::atomic<int> g_closedByDevice{0};

}  // namespace

CMonitorMdl::CMonitorMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
    , m_sessionLock(new QMutex)
    , m_housekeeper(new CMyThread)
{
}

CMonitorMdl::~CMonitorMdl()
{
    StopAllRecord();
    m_housekeeperStop = true;
    {
        std::lock_guard lock(m_pauseLock);
        m_pauseWake.notify_all();
    }
    m_housekeeper->wait();
    {
        QMutexLocker lock(m_sessionLock);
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

// ---------------------------------------------------------------- session table

CRealSession* CMonitorMdl::Find(const QByteArray& key) const
{
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

CRealSession* CMonitorMdl::FindSession(const QByteArray& key) const
{
    QMutexLocker lock(m_sessionLock);
    return Find(key);
}

size_t CMonitorMdl::SessionCount() const
{
    QMutexLocker lock(m_sessionLock);
    return m_sessions.size();
}

void CMonitorMdl::AddSession(const QByteArray& key, CRealSession* session)
{
    QMutexLocker lock(m_sessionLock);
    CRealSession*& slot = m_sessions[key];
    if (slot && slot != session)
        delete slot;
    slot = session;
}

void CMonitorMdl::RemoveSession(const QByteArray& key)
{
    QMutexLocker lock(m_sessionLock);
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
    return m_recordingKeys.count(CClientContext::ChannelKey(deviceId, channel)) ? 1 : 0;
}

// ---------------------------------------------------------------- messages

int CMonitorMdl::OnRequest(ModuleMessage& message)
{
    switch (message.Code()) {
    case 152: return HandleCloseVideoByWndNo(message);
    case 153: return HandleCloseVideoByCamera(message);
    case 154: return HandleCloseVideoByDevID(message);
    case 157: return HandleStartManualRecord(message);
    case 158: return HandleStopManualRecord(message);
    case 159: return HandleStartPlanRecord(message);
    case 160: return HandleStopPlanRecord(message);
    case 161: return StopAllRecord();
    case 168: return HandleCapture(message);
    default: return -1;
    }
}

int CMonitorMdl::OnNotify(ModuleMessage& message)
{
    switch (message.Code()) {
    case 166: HandleOpenVideo(message); break;
    case 169: HandleOpenSound(message); break;
    case 170: HandleCloseSound(message); break;
    case 171: HandleSetColor(message); break;
    case 172: HandleSetVolume(message); break;
    case 173: HandleGetVolume(message); break;
    case 175: HandleDisplayRegion(message); break;
    case 176: HandleSetRenderStatus(message); break;
    case 177: HandleDeviceOffline(message); break;
    default: break;
    }
    return 0;
}

int CMonitorMdl::OnResponse(ModuleMessage& response, ModuleMessage& request)
{
    ModuleMessage parked;
    if (TakeParkedMessage(request.w[142], parked) != 0)
        return 0;
    if (response.Code() != 202)
        return 0;
    const int32_t deviceId = parked.w[10];
    NotifyLoginDone(deviceId);
    if (parked.Code() != 168)
        return 0;
    // 100 a fresh login, 1 already logged in; 0 means the device has no adapter and
    // will never log in, so asking again would loop.
    const int32_t result = response.w[3];
    const bool loggedIn =
        (result == 100 || result == 1) && CClientContext::GetInstance()->GetDeviceLinkState(deviceId) == 2;
    if (loggedIn) {
        if (const int answer = HandleCapture(parked))
            Answer(parked, answer);
    } else {
        // The caller keeps the request until it is answered.
        Answer(parked, result < 0 ? result : -1);
    }
    return 0;
}

void CMonitorMdl::RequestLogin(const ModuleMessage& message)
{
    const int key = ParkMessage(message);
    ModuleMessage login = message;
    login.w[0] = 202;
    login.w[1] = kKindRequest;
    login.w[142] = key;
    login.w[ModuleMessage::kSenderWord] = kModuleMonitor;
    login.w[ModuleMessage::kTargetWord] = kModuleLogin;
    SendModuleMessage(login);
}

void CMonitorMdl::Answer(const ModuleMessage& request, int result)
{
    ModuleMessage answer;
    MakeResponse(request, answer, result);
    SendModuleMessage(answer);
}

void CMonitorMdl::SendOpenAnswer(int32_t result, int32_t stream, int32_t window, int32_t channel, int32_t device)
{
    ModuleMessage m = Notification(3, kModuleMonitor);
    m.w[4] = result;
    m.w[5] = stream;
    m.w[6] = window;
    m.w[7] = channel;
    m.w[13] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyLoginDone(int32_t device)
{
    ModuleMessage m = Notification(1, kModuleMonitor);
    m.w[10] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyRecordFile(const CRealSession& session, bool manual, bool cut)
{
    ModuleMessage m = Notification(10, kModuleMonitor);
    m.w[4] = session.Channel();
    m.w[5] = cut ? 1 : 0;
    m.w[6] = session.Window();
    m.w[7] = 4;
    m.w[10] = session.DeviceId();
    m.w[11] = manual ? session.ManualStart() : session.PlanStart();
    m.w[12] = manual ? session.ManualEnd() : session.PlanEnd();
    m.SetText(kText1, (manual ? session.ManualFile() : session.PlanFile()).constData());
    m.SetText(kText2, (manual ? session.ManualRoot() : session.PlanRoot()).constData());
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyVolume(int32_t device, int32_t channel, int32_t volume)
{
    ModuleMessage m = Notification(13, kModuleMonitor);
    m.w[4] = channel;
    m.w[5] = volume;
    m.w[10] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifySoundState(int32_t device, int32_t channel, bool on)
{
    ModuleMessage m = Notification(26, kModuleRouter);
    m.w[4] = channel;
    m.w[5] = on ? 1 : 0;
    m.w[6] = -1;
    m.w[10] = device;
    SendModuleMessage(m);
}

void CMonitorMdl::NotifyColorSet(int32_t device, int32_t channel)
{
    ModuleMessage m = Notification(27, kModuleRouter);
    m.w[4] = channel;
    m.w[5] = -1;
    m.w[10] = device;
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

void CMonitorMdl::HandleOpenVideo(ModuleMessage& message)
{
    qDebug() << "CMonitorMdl::HandleOpenVideo() before";
    const int32_t deviceId = message.w[10];
    if (DeviceKnown(deviceId)) {
        const int32_t channel = message.w[4];
        const int32_t stream = message.w[5];
        const bool timer = message.w[7] != 0;
        void* windowHandle = reinterpret_cast<void*>(message.Pointer(8));
        const bool captureAfter = message.w[11] != 0;
        const int32_t window = message.w[12];
        QByteArray capturePath;
        if (!ReadText(message, kText1, capturePath)) {
            qDebug() << "CMonitorMdl::HandleOpenVideo() capture path too long";
            capturePath.clear();
        }
        const bool capture = captureAfter && !capturePath.isEmpty();

        const int32_t state = CClientContext::GetInstance()->GetDeviceLinkState(deviceId);
        if (state == 0) {
            RequestLogin(message);
        } else if (state == 2) {
            const QByteArray key = KeyOf(message);
            CRealSession* session = FindSession(key);
            if (!session) {
                session = new CRealSession(deviceId, channel, window);
                AddSession(key, session);
            }
            QMutexLocker lock(m_sessionLock);
            if (session->StreamHandle() != 0 && session->StreamType() == stream && session->DecodeWindow() == window) {
                session->AttachWindow(windowHandle);
                if (capture)
                    session->Capture(capturePath.constData());
                SendOpenAnswer(0, stream, window, channel, deviceId);
                lock.unlock();
                qDebug() << "CMonitorMdl::HandleOpenVideo() Mid after";
                return;
            }
            session->SetStreamType(stream);
            session->SetTimerFlag(timer);
            qDebug() << "pRealsession->OpenVideo()";
            const bool opened = session->OpenVideo(windowHandle, window);
            if (opened) {
                if (capture)
                    session->Capture(capturePath.constData());
                CClientContext::GetInstance()->SetOpenChannel(key, 1, stream);
            }
            SendOpenAnswer(opened ? 0 : -1, stream, window, channel, deviceId);
        }
    }
    qDebug() << "CMonitorMdl::HandleOpenVideo() after";
}

int CMonitorMdl::HandleCloseVideoByWndNo(ModuleMessage& message)
{
    qDebug() << "CMonitorMdl::HandleCloseVideoByWndNo() before";
    int result = -1;
    if (DeviceKnown(message.w[10])) {
        const QByteArray key = KeyOf(message);
        QMutexLocker lock(m_sessionLock);
        if (CRealSession* session = Find(key)) {
            if (message.w[6] && session->ManualRecording()) {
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
            CClientContext::GetInstance()->SetOpenChannel(key, 0, 0);
            Answer(message, 0);
            result = 0;
        }
    }
    qDebug() << "CMonitorMdl::HandleCloseVideoByWndNo() after";
    return result;
}

int CMonitorMdl::HandleCloseVideoByCamera(ModuleMessage& message)
{
    qDebug() << "CMonitorMdl::HandleCloseVideoByCamera() before";
    int result = -1;
    if (DeviceKnown(message.w[10])) {
        const QByteArray key = KeyOf(message);
        {
            QMutexLocker lock(m_sessionLock);
            if (CRealSession* session = Find(key)) {
                if (session->DecodeWindow() != -1) {
                    ReportRecordings(key, *session);
                    session->CloseVideo();
                    CClientContext::GetInstance()->SetOpenChannel(key, 0, 0);
                }
                result = 0;
            }
        }
        RemoveSession(key);
    }
    if (result == 0)
        Answer(message, 0);
    qDebug() << "CMonitorMdl::HandleCloseVideoByCamera() after";
    return result;
}

int CMonitorMdl::HandleCloseVideoByDevID(ModuleMessage& message)
{
    qDebug() << "CMonitorMdl::HandleCloseVideoByDevID() before";
    QMutexLocker lock(m_sessionLock);
    CloseSessionsOfDevice(message.w[10], true);
    Answer(message, 0);
    lock.unlock();
    qDebug() << "CMonitorMdl::HandleCloseVideoByDevID() after";
    return 0;
}

void CMonitorMdl::HandleDeviceOffline(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    CloseSessionsOfDevice(message.w[10], false);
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
            qDebug() << "close channel " << ++g_closedByDevice;
        session->CloseVideo();
        const int32_t channel = session->Channel();
        const int32_t window = session->Window();
        it = m_sessions.erase(it);
        UpdateRecordingState(key, nullptr);
        delete session;
        if (!announce)
            continue;
        CClientContext::GetInstance()->SetOpenChannel(key, 0, 0);
        Fire(2, 1, deviceId, channel, window);
        Fire(3, 1, deviceId, channel, window);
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
    if (!ReadText(message, kText1, root))
        return -1;
    const QByteArray key = KeyOf(message);
    bool started = false;
    {
        QMutexLocker lock(m_sessionLock);
        CRealSession* session = Find(key);
        if (!session || session->ManualRecording())
            return -1;
        started = session->StartManualRecord(root);
        CClientContext::GetInstance()->SetChannelFlag(key, started ? 1 : 0);
    }
    if (!started)
        return -1;
    StartHousekeeper();
    Answer(message, 0);
    return 0;
}

int CMonitorMdl::HandleStopManualRecord(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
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
    if (!ReadText(message, kText1, root))
        return -1;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        if (settings->disks.isEmpty()) {
            // The record module and the exports must not wait out this pause.
            lock.unlock();
            QThread::msleep(kNoDiskWaitMs);
            return -1;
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

    const int32_t deviceId = message.w[10];
    const int32_t channel = message.w[4];
    const int32_t window = message.w[5];
    const QByteArray key = KeyOf(message);
    bool started = false;
    {
        QMutexLocker lock(m_sessionLock);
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
        Fire(1, 13, deviceId, channel, window);
        started = session->StartPlanRecord(root);
        UpdateRecordingState(key, session);
    }
    if (!started)
        return -1;
    StartHousekeeper();
    Answer(message, 0);
    return 0;
}

int CMonitorMdl::HandleStopPlanRecord(ModuleMessage& message)
{
    const QByteArray key = KeyOf(message);
    QMutexLocker lock(m_sessionLock);
    CRealSession* session = Find(key);
    if (!session || !session->PlanRecording())
        return -1;
    session->StopPlanRecord();
    UpdateRecordingState(key, session);
    Fire(1, 14, message.w[10], message.w[4], -1);
    Answer(message, 0);
    NotifyRecordFile(*session, false, false);
    return 0;
}

int CMonitorMdl::StopAllRecord()
{
    QMutexLocker lock(m_sessionLock);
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
        std::unique_lock lock(self->m_pauseLock);
        self->m_pauseWake.wait_for(lock, std::chrono::milliseconds(1000),
                                   [self] { return self->m_housekeeperStop.load(); });
    }
    return 0;
}

void CMonitorMdl::RotateRecordings(qint64 now)
{
    qint64 packageSeconds = 0;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        packageSeconds = settings->PackageSeconds();
    }
    bool diskFull = false;
    {
        QMutexLocker lock(m_sessionLock);
        for (auto& [key, session] : m_sessions) {
            // A full disk ends the recording instead of leaving a file cut short.
            if (session->ManualRecording() && torvik::FreeSpaceMiB(session->ManualRoot()) == 0) {
                session->StopManualRecord();
                NotifyRecordFile(*session, true, false);
                diskFull = true;
            }
            if (session->PlanRecording()) {
                const CDecodeChannel* channel = session->DecodeChannel();
                if ((channel && channel->RecordWriteFailed()) || torvik::FreeSpaceMiB(session->PlanRoot()) == 0) {
                    session->StopPlanRecord();
                    UpdateRecordingState(key, session);
                    NotifyRecordFile(*session, false, false);
                    diskFull = true;
                }
            }

            if (session->ManualRecording() && now - session->ManualStart() >= kManualFileSeconds) {
                session->StopManualRecord();
                NotifyRecordFile(*session, true, true);
                session->StartManualRecord(session->ManualRoot());
            }
            if (session->PlanRecording() && now - session->PlanStart() >= packageSeconds) {
                // The record plans start the next file.
                session->StopPlanRecord();
                UpdateRecordingState(key, session);
                NotifyRecordFile(*session, false, true);
            }
        }
    }
    if (diskFull)
        Fire(7, 0, 0, 0, intptr_t(sizeof kDiskFullText - 1), reinterpret_cast<intptr_t>(kDiskFullText));
}

// ---------------------------------------------------------------- snapshot

int CMonitorMdl::HandleCapture(ModuleMessage& message)
{
    QByteArray path;
    if (!ReadText(message, kText1, path))
        return -1;
    if (CClientContext::GetInstance()->GetDeviceLinkState(message.w[10]) != 2) {
        RequestLogin(message);
        return 0;
    }
    const QByteArray key = KeyOf(message);
    CRealSession* session = FindSession(key);
    if (!session) {
        session = new CRealSession(message.w[10], message.w[4], SNAPSHOT_CHANNEL_INDEX);
        AddSession(key, session);
    }
    bool taken = false;
    {
        QMutexLocker lock(m_sessionLock);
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
    if (taken && message.w[7] == 0)
        Answer(message, 0);
    return 0;
}

// ---------------------------------------------------------------- sound, colour, zoom

void CMonitorMdl::HandleOpenSound(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->OpenSound();
        NotifySoundState(message.w[10], message.w[4], true);
    }
}

void CMonitorMdl::HandleCloseSound(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->CloseSound();
        NotifySoundState(message.w[10], message.w[4], false);
    }
}

void CMonitorMdl::HandleSetColor(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message))) {
        session->SetColor(message.w[5], message.w[6], message.w[142], message.w[2]);
        NotifyColorSet(message.w[10], message.w[4]);
    }
}

void CMonitorMdl::HandleSetVolume(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->SetVolume(message.w[5]);
}

void CMonitorMdl::HandleGetVolume(ModuleMessage& message)
{
    int volume = 0;
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->GetVolume(&volume);
    NotifyVolume(message.w[10], message.w[4], volume);
}

void CMonitorMdl::HandleDisplayRegion(ModuleMessage& message)
{
    QMutexLocker lock(m_sessionLock);
    if (CRealSession* session = Find(KeyOf(message)))
        session->SetDisplayRegion(reinterpret_cast<void*>(message.Pointer(8)), message.w[14], message.w[15],
                                  message.w[78], message.w[79], message.w[5], message.w[6], message.w[7] != 0);
}

void CMonitorMdl::HandleSetRenderStatus(ModuleMessage& message)
{
    const int32_t first = message.w[4];
    const int32_t end = message.w[5];
    const uint8_t flag = uint8_t(message.w[6]);
    auto apply = [&](int32_t window) {
        QMutexLocker lock(m_sessionLock);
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
