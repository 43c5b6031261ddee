/*
 * Takes playback, download and record-search requests, runs them on strands keyed by device, and
 * reports back through messages and event callbacks. A start or stop first copies its task from
 * CRecordFileStore, then waits its turn on the strand, where the CPlaybackSession is found,
 * created or deleted. m_sessionLock guards the session map, but a session pointer stays good
 * outside that lock because one device's work runs in order. Search pages come through g_module
 * and are stored under m_resultLock while their query is current. At the end the strands must be
 * shut before the sessions are deleted.
 */
#include "cplaybackmdl.h"

#include <QDateTime>

#include <cstring>
#include <shared_mutex>

#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "crecordfilestore.h"
#include "devicelimit.h"
#include "csidebyside.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "messagenames.h"

namespace {

constexpr int kTextArea = 256;
constexpr int32_t kRecordsPerRequest = 512;
constexpr unsigned long kDefaultStopWaitMs = 5000;
constexpr unsigned long kBusyWaitMs = 300;

// Search pages come on adapter threads that may outlive the module: they find it here.
std::shared_mutex g_moduleLock;
// Guarded by g_moduleLock: a callback holds it shared for its whole call, so the destructor, which
// takes it exclusively, waits until pages in progress are done.
CPlayBackMdl* g_module = nullptr;

// Indexes into ModuleMessage::w. Their meaning depends on the message code: word 10 is the device
// in a search and the task in a step, word 7 the query id or a stop's channel, word 13 the end
// time or a stop's device.
enum Word : int {
    kTaskId = 4, kMode = 5, kRecordType = 6, kQueryId = 7, kSearchDevice = 10, kStepTask = 10, kSeekPosition = 11,
    kStartTime = 12, kEndTime = 13, kStopChannel = 7, kStopDevice = 13,
};

// Read as local time. A date that does not exist, such as 30 February or a zeroed one, gives 0.
int64_t LocalSeconds(const RecordFileInfo::Time& t)
{
    const QDateTime d(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
    return d.isValid() ? d.toSecsSinceEpoch() : 0;
}

QByteArray Text(const ModuleMessage& m, int offset)
{
    QByteArray out;
    // An unterminated text names nothing rather than something cut.
    if (!fixedtext::Read(m.Text(offset), kTextArea, out))
        return QByteArray();
    return out;
}

QByteArray CurrentName(const PlaybackFileTask& task)
{
    return task.HasCurrentFile() ? fixedtext::Bytes(task.files[size_t(task.currentFile)].FilePath) : QByteArray();
}

}  // namespace

CPlayBackMdl::CPlayBackMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
    , m_strands(kMaxDevices)
{
    std::unique_lock lock(g_moduleLock);
    g_module = this;
}

CPlayBackMdl::~CPlayBackMdl()
{
    // Comes first, so that queued requests no longer reach the sessions deleted below. After that
    // g_module is cleared, and late search pages find no module.
    m_strands.Shutdown();
    {
        std::unique_lock lock(g_moduleLock);
        if (g_module == this)
            g_module = nullptr;
    }
    std::map<QByteArray, CPlaybackSession*> sessions;
    {
        QMutexLocker lock(&m_sessionLock);
        // The map is emptied under the lock and the sessions are stopped outside it, so a slow
        // device does not keep the lock held.
        sessions.swap(m_sessions);
    }
    for (auto& [key, session] : sessions) {
        if (session->Running()) {
            session->Stop();
            session->StopTimeDownload();
        }
        delete session;
    }
}

void CPlayBackMdl::StartThread(QThread::Priority priority)
{
    {
        QMutexLocker lock(&m_sessionLock);
        // Cleared before the strands resume; a request that ran earlier would find the flag set in
        // PostForDevice and be dropped unanswered.
        m_transfersStopped = false;
    }
    m_strands.Resume();
    CProcessBase::StartThread(priority);
}

bool CPlayBackMdl::StopThread(unsigned long waitMs)
{
    // ULONG_MAX, Qt's mark for waiting without limit, becomes 5000 ms here; 2000 stays 2000. The
    // base class gets the time that StopWithin hands to the lambda.
    return m_strands.StopWithin(waitMs == ULONG_MAX ? kDefaultStopWaitMs : waitMs,
                                 [this](unsigned long ms) { return CProcessBase::StopThread(ms); });
}

void CPlayBackMdl::StopTransfers(CSideBySide& gang)
{
    // Requests still running were woken by the device libraries' shut-down; they get a
    // moment to return, and their devices' sessions are left to them if they do not.
    m_strands.WaitRunning(kBusyWaitMs);
    QMutexLocker lock(&m_sessionLock);
    // Set under the same lock that guards m_busy. From here on a device is either already marked
    // busy, and is skipped below, or its next request sees the flag and returns, so a strand and
    // the gang do not work on one session at once.
    m_transfersStopped = true;
    for (auto& [key, session] : m_sessions) {
        if (!session->Running() || m_busy.count(session->DeviceId()) != 0)
            continue;
        gang.Run([session = session] {
            session->Stop();
            session->StopTimeDownload();
        });
    }
}

// Device 5, channel 0 and mode 2 give "5:0:2". The colons keep device 1 with channel 23 apart from
// device 12 with channel 3, and the mode lets one channel hold a playback and a download side by
// side.
QByteArray CPlayBackMdl::SessionKey(int32_t deviceId, int32_t channel, int32_t mode)
{
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel) + ':' + QByteArray::number(mode);
}

bool CPlayBackMdl::HasSession(int32_t deviceId, int32_t channel, int32_t mode, bool* running)
{
    QMutexLocker lock(&m_sessionLock);
    auto it = m_sessions.find(SessionKey(deviceId, channel, mode));
    if (it == m_sessions.end())
        return false;
    if (running)
        *running = it->second->Running();
    return true;
}

// The pointer is used after the lock is released. That holds just on the device's own strand,
// where RemoveSession runs as well.
CPlaybackSession* CPlayBackMdl::FindSession(const QByteArray& key)
{
    QMutexLocker lock(&m_sessionLock);
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second;
}

// A session whose start failed stays in the map, and the next start for the same key uses it
// again. The reference into the map is for use under the lock; the caller gets a copy of the
// pointer.
CPlaybackSession* CPlayBackMdl::FindOrCreateSession(const QByteArray& key)
{
    QMutexLocker lock(&m_sessionLock);
    CPlaybackSession*& session = m_sessions[key];
    if (!session)
        session = new CPlaybackSession(this);
    return session;
}

void CPlayBackMdl::RemoveSession(const QByteArray& key)
{
    CPlaybackSession* session = nullptr;
    {
        QMutexLocker lock(&m_sessionLock);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            return;
        session = it->second;
        m_sessions.erase(it);
    }
    // Sessions are used on their device's strand only, so none is in use here; its
    // destructor waits for its poller and stops the device before it goes.
    delete session;
}

// Returns 0 whatever result was sent, so that a handler can end with return Answer(m, 0): for
// Serve, 0 means that the answer is already out and a second one must not follow.
int CPlayBackMdl::Answer(const ModuleMessage& request, int result)
{
    ModuleMessage response;
    MakeResponse(request, response, result);
    SendModuleMessage(response);
    return 0;
}

// Runs before the work reaches a strand. A 0 from these handlers means that the request was posted
// or answered, -1 that neither happened. Modes other than the two file modes go to the by-time
// handlers.
int CPlayBackMdl::OnRequest(ModuleMessage& m)
{
    switch (m.Code()) {
    case msgcode::kSearchRecords:
        return OnSearch(m);
    case msgcode::kStartPlayback:
        return m.w[kMode] == CPlaybackSession::kPlayFile || m.w[kMode] == CPlaybackSession::kDownloadFile
            ? OnStartByFile(m) : OnStartByTime(m);
    case msgcode::kStopPlayback:
        return m.w[kMode] == CPlaybackSession::kPlayFile || m.w[kMode] == CPlaybackSession::kDownloadFile
            ? OnStopByFile(m) : OnStopByTime(m);
    case msgcode::kPausePlayback:
        return OnPause(m);
    case msgcode::kSeekPlayback:
        return OnSeek(m);
    case msgcode::kPlayFaster: case msgcode::kPlaySlower: case msgcode::kStepForward: case msgcode::kStepBack:
        return OnStep(m);
    default:
        return -1;
    }
}

int CPlayBackMdl::OnNotify(ModuleMessage& m)
{
    const int code = m.Code();
    if (code != msgcode::kPlaybackRegion && code != msgcode::kPlaybackOpenSound && code != msgcode::kPlaybackCloseSound)
        return -1;
    // After the device's requests before it, as the window asked them.
    PostForDevice(m.w[msgword::kDevice], [this, m] { ApplyNotify(m); });
    return 0;
}

// Word 11 holds the mode here, where requests carry it in word 5. A notice for a session that no
// longer exists is dropped without an answer.
void CPlayBackMdl::ApplyNotify(const ModuleMessage& m)
{
    const int code = m.Code();
    // On the device's strand, where alone its sessions go.
    CPlaybackSession* session = FindSession(SessionKey(m.w[msgword::kDevice], m.w[msgword::kChannel], m.w[11]));
    if (!session)
        return;
    if (code == msgcode::kPlaybackRegion)
        session->SetDisplayRegion(m.Pointer(displayregion::kWindowHandle), m.w[displayregion::kLeft],
                                  m.w[displayregion::kTop], m.w[displayregion::kRight], m.w[displayregion::kBottom],
                                  m.w[displayregion::kValue5], m.w[displayregion::kValue6],
                                  m.w[displayregion::kEnable] != 0);
    else if (code == msgcode::kPlaybackOpenSound)
        session->OpenSound();
    else
        session->CloseSound();
}

int CPlayBackMdl::OnResponse(ModuleMessage&, ModuleMessage&)
{
    return -1;
}

int CPlayBackMdl::OnSearch(const ModuleMessage& m)
{
    {
        QMutexLocker lock(&m_resultLock);
        // Done on arrival, not on the strand: searches of devices 1 and 2 under query 8 share one
        // result set, cleared by the first alone, and pages of query 7 still to come are dropped
        // by OnSearchResult.
        if (m.w[kQueryId] != m_queryId) {
            CRecordFileStore::GetInstance()->RemoveAllResults();
            m_queryId = m.w[kQueryId];
        }
    }
    RecordQuery query;
    query.DeviceId = m.w[kSearchDevice];
    query.Channel = m.w[msgword::kChannel];
    query.StartTime = m.w[kStartTime];
    query.EndTime = m.w[kEndTime];
    query.RecordType = m.w[kRecordType];
    query.PerRequest = kRecordsPerRequest;
    const int32_t queryId = m.w[kQueryId];
    Serve(query.DeviceId, m, [this, m, query, queryId] { return AskForRecords(m, query, queryId); });
    return 0;
}

void CPlayBackMdl::PostForDevice(int32_t deviceId, std::function<void()> run)
{
    m_strands.Post(deviceId, [this, deviceId, run = std::move(run)] {
        {
            QMutexLocker lock(&m_sessionLock);
            // The end has begun stopping the sessions: none is touched here any more.
            if (m_transfersStopped)
                return;
            m_busy.insert(deviceId);
        }
        // Called without the lock, because the handlers take it themselves through FindSession and
        // RemoveSession and may wait long on the device.
        run();
        QMutexLocker lock(&m_sessionLock);
        m_busy.erase(deviceId);
    });
}

void CPlayBackMdl::Serve(int32_t deviceId, const ModuleMessage& m, std::function<int()> handler)
{
    PostForDevice(deviceId, [this, m, handler = std::move(handler)] {
        if (const int result = handler(); result != 0)
            Answer(m, result);
    });
}

// Packs both ids into one callback value: query 7 and device 3 give 7 * 2^32 + 3 = 30064771075,
// which SearchResultCallback splits again. This needs a 64-bit intptr_t; the uint32_t cast keeps a
// negative device id out of the query half.
intptr_t CPlayBackMdl::SearchUser(int32_t deviceId, int32_t queryId)
{
    return intptr_t((uint64_t(uint32_t(queryId)) << 32) | uint32_t(deviceId));
}

int CPlayBackMdl::AskForRecords(const ModuleMessage& m, RecordQuery query, int32_t queryId)
{
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = nullptr;
    if (CDeviceInfoManager::GetInstance()->CopyDevice(query.DeviceId, &device) && device.LoginHandle > 0)
        adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter) {
        // Offline (a link that froze and dropped, a relogin under way): the caller hears the
        // search ended, as from a device that failed it, rather than waiting for ever.
        RecordFileInfo none;
        none.Channel = query.Channel;
        OnSearchResult(query.DeviceId, queryId, &none, -1);
        return -1;
    }
    query.LoginHandle = device.LoginHandle;
    // COrdelConnect returns as soon as the search is queued, so the answer does not wait for the
    // records, which arrive through SearchResultCallback.
    const int32_t result = adapter->SearchRecordFile(query, &CPlayBackMdl::SearchResultCallback,
                                                      SearchUser(device.ID, queryId));
    // Answered also when the search runs on: the request must not wait in the registry for ever.
    return result != 0 ? result : Answer(m, 0);
}

void CPlayBackMdl::SearchResultCallback(int32_t, RecordFileInfo* files, int32_t count, intptr_t user)
{
    std::shared_lock lock(g_moduleLock);
    if (g_module)
        g_module->OnSearchResult(int32_t(uint32_t(uint64_t(user))), int32_t(uint64_t(user) >> 32), files, count);
}

// A positive count stores the page and sends one notice per record; zero, a negative count or a
// null array sends the end notice, whichever query it belongs to.
void CPlayBackMdl::OnSearchResult(int32_t deviceId, int32_t queryId, const RecordFileInfo* files, int32_t count)
{
    if (deviceId <= 0)
        return;
    if (count <= 0 || !files) {
        ModuleMessage end;
        end.w[msgword::kCode] = msgcode::kSearchRecords;
        end.w[msgword::kKind] = kKindNotify;
        end.w[ModuleMessage::kSenderWord] = kModulePlayback;
        end.w[ModuleMessage::kTargetWord] = kModuleUpper;
        end.w[msgword::kDevice] = deviceId;
        // A count of -5 stays -5, while 0 becomes -1, so the end notice carries a negative result
        // even when the device did not fail.
        end.w[msgword::kResult] = count < 0 ? count : -1;
        int32_t first = 0;
        if (files)
            std::memcpy(&first, files, sizeof first);
        end.w[recordsearch::kValue11] = first;
        SendModuleMessage(end);
        return;
    }
    // A page of an earlier query (queued or running on the device's strand when a new query
    // cleared the results) is dropped, its end still told; the check, the store and the
    // notices go under one lock so that no clear comes between them.
    QMutexLocker lock(&m_resultLock);
    if (queryId != m_queryId)
        return;
    RecordResultEntry entry;
    entry.count = entry.count2 = count;
    entry.deviceId = deviceId;
    // The adapter's array may be gone after the callback, so the page is copied. The store has
    // this block from AddResult on, and it is not freed here.
    entry.records = new uint8_t[size_t(count) * sizeof(RecordFileInfo)];
    std::memcpy(entry.records, files, size_t(count) * sizeof(RecordFileInfo));
    CRecordFileStore::GetInstance()->AddResult(entry);
    for (int32_t i = 0; i < count; ++i) {
        const RecordFileInfo& f = files[i];
        Kalvo_RecordInfo r;
        std::memset(&r, 0, sizeof r);
        r.DeviceID = deviceId;
        r.Channel = f.Channel;
        r.Source = 1;
        r.Type = f.RecordType;
        r.Extra = f.Reserved188;
        r.FileSize = f.Size;
        r.Provider = f.Reserved192;
        fixedtext::PutCut(r.FileName, sizeof r.FileName, f.Name, sizeof f.Name);
        // The mask keeps the low 32 bits: a time one second before 1970 goes out as 4294967295,
        // and a date that LocalSeconds cannot read as 0.
        r.StartTime = LocalSeconds(f.Start) & 0xffffffffLL;
        r.EndTime = LocalSeconds(f.End) & 0xffffffffLL;
        ModuleMessage found;
        found.w[msgword::kCode] = msgcode::kSearchRecords;
        found.w[msgword::kKind] = kKindNotify;
        found.w[ModuleMessage::kSenderWord] = kModulePlayback;
        found.w[ModuleMessage::kTargetWord] = kModuleUpper;
        found.w[msgword::kDevice] = deviceId;
        found.SetPayload(msgword::kText, &r, sizeof r);
        SendModuleMessage(found);
    }
}

int CPlayBackMdl::OnStartByFile(const ModuleMessage& m)
{
    PlaybackFileTask task;
    if (!CRecordFileStore::GetInstance()->FindPlaybackTask(m.w[kTaskId], task))
        return Answer(m, 0);
    // Taken on arrival, before the request waits on its strand, so the values are drawn in the
    // order in which starts were asked, not the order in which devices get to them.
    const uint64_t asked = CPlaybackSession::AskPane();
    Serve(task.deviceId, m, [this, m, task, asked] { return StartByFile(m, task, asked); });
    return 0;
}

int CPlayBackMdl::OnStartByTime(const ModuleMessage& m)
{
    DownloadByTimeTask task;
    if (!CRecordFileStore::GetInstance()->FindDownloadTask(m.w[kTaskId], task))
        return Answer(m, 0);
    const uint64_t asked = CPlaybackSession::AskPane();
    Serve(task.deviceId, m, [this, m, task, asked] { return StartByTime(m, task, asked); });
    return 0;
}

int CPlayBackMdl::OnStopByFile(const ModuleMessage& m)
{
    PlaybackFileTask task;
    if (!CRecordFileStore::GetInstance()->FindPlaybackTask(m.w[kTaskId], task))
        return -1;
    // A playback's window may hold another device's task by now: the stop names its own.
    const bool play = m.w[kMode] == CPlaybackSession::kPlayFile;
    // A playback's stop names its device and channel in words 13 and 7, and the device also
    // chooses the strand, so the stop lands behind the work of the device it is meant for. A
    // download takes both from its task.
    const int32_t deviceId = play ? m.w[kStopDevice] : task.deviceId;
    const int32_t channel = play ? m.w[kStopChannel] : task.channel;
    Serve(deviceId, m, [this, m, task, deviceId, channel] { return StopByFile(m, task, deviceId, channel); });
    return 0;
}

int CPlayBackMdl::OnStopByTime(const ModuleMessage& m)
{
    DownloadByTimeTask task;
    if (!CRecordFileStore::GetInstance()->FindDownloadTask(m.w[kTaskId], task))
        return -1;
    Serve(task.deviceId, m, [this, m, task] { return StopByTime(m, task); });
    return 0;
}

int CPlayBackMdl::OnPause(const ModuleMessage& m)
{
    const int mode = m.w[kMode];
    int32_t deviceId = 0, channel = 0;
    // Tasks by time and by file are found through different store calls, so the mode has to be
    // read before the id can be looked up.
    if (mode == CPlaybackSession::kPlayTime || mode == CPlaybackSession::kDownloadTime) {
        DownloadByTimeTask task;
        if (!CRecordFileStore::GetInstance()->FindDownloadTask(m.w[kTaskId], task))
            return -1;
        deviceId = task.deviceId;
        channel = task.channel;
    } else {
        PlaybackFileTask task;
        if (!CRecordFileStore::GetInstance()->FindPlaybackTask(m.w[kTaskId], task))
            return -1;
        deviceId = task.deviceId;
        channel = task.channel;
    }
    Serve(deviceId, m, [this, m, deviceId, channel] { return Pause(m, deviceId, channel); });
    return 0;
}

int CPlayBackMdl::OnSeek(const ModuleMessage& m)
{
    const int mode = m.w[kMode];
    if (mode == CPlaybackSession::kPlayTime || mode == CPlaybackSession::kDownloadTime)
        return -1;
    PlaybackFileTask task;
    if (!CRecordFileStore::GetInstance()->FindPlaybackTask(m.w[kTaskId], task))
        return -1;
    Serve(task.deviceId, m, [this, m, task] { return Seek(m, task); });
    return 0;
}

int CPlayBackMdl::OnStep(const ModuleMessage& m)
{
    PlaybackFileTask task;
    if (!CRecordFileStore::GetInstance()->FindPlaybackTask(m.w[kStepTask], task))
        return -1;
    Serve(task.deviceId, m, [this, m, task] { return Step(m, task); });
    return 0;
}

// Returns 5 for an unknown device, 2 when the channel is taken and -1 when the start fails; Serve
// sends these as the answer. With 2 or -1 a download also fires an event with state -1, whose name
// pointer refers to a local and so is good just until this function returns.
int CPlayBackMdl::StartByFile(const ModuleMessage& m, const PlaybackFileTask& task, uint64_t asked)
{
    const int mode = m.w[kMode];
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(task.deviceId, &device))
        return 5;
    const QByteArray name = CurrentName(task);
    if (mode == CPlaybackSession::kDownloadFile) {
        bool running = false;
        // A channel downloads by file or by time, not both at once; the two have sessions under
        // different keys, so the other key is checked here too.
        if (HasSession(task.deviceId, task.channel, CPlaybackSession::kDownloadTime, &running) && running) {
            CEventSink::Fire(cb::kDownloadByFileState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
            return 2;
        }
    }
    CPlaybackSession* session = FindOrCreateSession(SessionKey(task.deviceId, task.channel, mode));
    if (session->Running()) {
        if (mode == CPlaybackSession::kPlayFile)
            return 2;
        // The channel's download runs: the caller hears that this one was refused.
        CEventSink::Fire(cb::kDownloadByFileState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
        return 2;
    }
    const QByteArray folder = Text(m, msgword::kText);
    const int32_t handle = session->StartByFile(mode == CPlaybackSession::kDownloadFile, task, folder.constData(), asked);
    if (handle <= 0) {
        if (mode == CPlaybackSession::kDownloadFile)
            CEventSink::Fire(cb::kDownloadByFileState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
        return -1;
    }
    return Answer(m, 0);
}

int CPlayBackMdl::StartByTime(const ModuleMessage& m, const DownloadByTimeTask& task, uint64_t asked)
{
    const int mode = m.w[kMode];
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(task.deviceId, &device))
        return 5;
    const QByteArray name = Text(m, msgword::kText2);
    bool running = false;
    if (HasSession(task.deviceId, task.channel, CPlaybackSession::kDownloadFile, &running) && running) {
        CEventSink::Fire(cb::kDownloadByTimeState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
        return 2;
    }
    CPlaybackSession* session = FindOrCreateSession(SessionKey(task.deviceId, task.channel, mode));
    if (session->Running()) {
        if (mode == CPlaybackSession::kDownloadTime)
            CEventSink::Fire(cb::kDownloadByTimeState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
        return 2;
    }
    const QByteArray folder = Text(m, msgword::kText);
    const int32_t handle = session->StartByTime(mode != CPlaybackSession::kPlayTime, task, folder.constData(),
                                                name.constData(), asked);
    if (handle <= 0) {
        if (mode == CPlaybackSession::kDownloadTime)
            CEventSink::Fire(cb::kDownloadByTimeState, task.deviceId, task.channel, -1, intptr_t(name.constData()));
        return -1;
    }
    return Answer(m, 0);
}

int CPlayBackMdl::StopByFile(const ModuleMessage& m, const PlaybackFileTask& task, int32_t deviceId, int32_t channel)
{
    const int mode = m.w[kMode];
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device))
        return -1;
    const QByteArray key = SessionKey(deviceId, channel, mode);
    CPlaybackSession* session = FindSession(key);
    if (!session)
        return -1;
    // State -2 tells of a download that was stopped, in contrast to -1 for one that did not start.
    if (session->Stop() && mode == CPlaybackSession::kDownloadFile) {
        const QByteArray name = CurrentName(task);
        CEventSink::Fire(cb::kDownloadByFileState, task.deviceId, task.channel, -2, intptr_t(name.constData()));
    }
    RemoveSession(key);
    return Answer(m, 0);
}

int CPlayBackMdl::StopByTime(const ModuleMessage& m, const DownloadByTimeTask& task)
{
    // The task, not the mode word, decides: a window of 0 or less marks a download.
    const bool download = task.window <= 0;
    const QByteArray key = SessionKey(task.deviceId, task.channel,
                                      download ? CPlaybackSession::kDownloadTime : CPlaybackSession::kPlayTime);
    // A download can be stopped after its device has left the manager; a playback's stop then
    // returns -1.
    if (!download) {
        Kalvo_DeviceInfo device;
        if (!CDeviceInfoManager::GetInstance()->CopyDevice(task.deviceId, &device))
            return -1;
    }
    CPlaybackSession* session = FindSession(key);
    if (!session)
        return -1;
    if (download)
        session->StopTimeDownload();
    else
        session->Stop();
    RemoveSession(key);
    return Answer(m, 0);
}

int CPlayBackMdl::Pause(const ModuleMessage& m, int32_t deviceId, int32_t channel)
{
    CPlaybackSession* session = FindSession(SessionKey(deviceId, channel, m.w[kMode]));
    if (!session)
        return -1;
    // One request both pauses and resumes, since TogglePause flips the session's state. A toggle
    // that did not take gives 1, a missing session -1.
    return session->TogglePause() ? Answer(m, 0) : 1;
}

int CPlayBackMdl::Seek(const ModuleMessage& m, const PlaybackFileTask& task)
{
    CPlaybackSession* session = FindSession(SessionKey(task.deviceId, task.channel, m.w[kMode]));
    if (!session)
        return -1;
    return session->SeekByFile(m.w[kSeekPosition], task) ? Answer(m, 0) : -1;
}

int CPlayBackMdl::Step(const ModuleMessage& m, const PlaybackFileTask& task)
{
    CPlaybackSession* session = FindSession(SessionKey(task.deviceId, task.channel, m.w[kMode]));
    if (!session)
        return -1;
    bool applied = false;
    // OnRequest lets four codes through to here, so default stands for kStepBack.
    switch (m.Code()) {
    case msgcode::kPlayFaster: applied = session->ChangeSpeed(2); break;
    case msgcode::kPlaySlower: applied = session->ChangeSpeed(1); break;
    case msgcode::kStepForward: applied = session->NextFrame(); break;
    default: applied = session->PrevFrame(); break;
    }
    return applied ? -1 : 1;
}

int CPlayBackMdl::OnPlaybackNotify(int event, CPlaybackSession* session, unsigned value)
{
    if (!session)
        return 0;
    ModuleMessage n;
    n.w[msgword::kCode] = msgcode::kPlaybackProgress;
    n.w[msgword::kKind] = kKindNotify;
    n.w[ModuleMessage::kSenderWord] = kModulePlayback;
    n.w[ModuleMessage::kTargetWord] = kModuleUpper;
    n.w[4] = event;
    n.w[5] = session->Mode();
    n.w[10] = session->TaskId();
    n.w[11] = int32_t(value);
    if (event == kDownloadProgress) {
        n.w[6] = session->Channel();
        n.w[12] = session->DeviceId();
        // Cut to 255 bytes, which leaves room for the terminator in an area of 256.
        n.SetText(msgword::kText, session->NameText().left(kTextArea - 1).constData());
        n.SetText(msgword::kText2, session->FilePath().left(kTextArea - 1).constData());
        // 1000 marks the end: 250 sets kDownloading, 1000 sets kFinished, and a larger value
        // leaves the state as it was. This happens before the message goes out, so a receiver
        // finds the new state.
        if (value == 1000)
            session->SetDownloadState(CPlaybackSession::kFinished);
        else if (value < 1000)
            session->SetDownloadState(CPlaybackSession::kDownloading);
    }
    SendModuleMessage(n);
    return 0;
}
