/*
 * Plays recorded files in the playback windows and runs downloads. Device files are played by
 * requests to the playback module, local files directly by the window's decoding channel. Each
 * playback has a task in the record file store, under the window's number, with its file list and
 * current file, while the window record holds state, speed and open flag. One thread takes local
 * file ends and opens the next file, another reports positions; a device playback moves on when
 * its progress notification reaches 1000. Starting a file first stops what the window plays,
 * because the stop resets the record that the start then fills.
 */
#include "cplaybackhandle.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ccallbackcenter.h"
#include "cdecodechannel.h"
#include "cmythread.h"
#include "cplaybacksession.h"
#include "cplaywndtable.h"
#include "cstoragemanager.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "messagenames.h"
#include "playerutils.h"
#include "playwndinfo.h"
#include "postrequest.h"
#include "tracelog.h"

namespace {

QMutex g_lock;
CPlaybackHandle* g_instance = nullptr;
// Both waits are in milliseconds; the test setters put the default back for zero or a negative
// value.
std::atomic<int> g_watchIntervalMs{1000};
std::atomic<int> g_stopAnswerWaitMs{5000};

// Playback tasks use these window numbers as keys, so StartDownloadFile skips the whole range,
// both ends included.
constexpr int32_t kFirstPlaybackWindow = 256;
constexpr int32_t kLastPlaybackWindow = 319;
// Fast doubles and Slow halves the speed between these bounds: 4096 can still become 8192 and 256
// can still become 128, but at either bound the next step is refused.
constexpr int32_t kFastest = 8192;
constexpr int32_t kSlowest = 128;
constexpr int kTextArea = 256;

// Playback kinds of the module's requests and notifications.
enum Kind : int32_t { kPlayFile = 0, kPlayTime = 1, kDownloadFile = 2, kDownloadTime = 3 };
// Events of notification 7.
enum Event : int32_t { kPosition = 3, kProgress = 4, kStalled = 9 };
// Play status (the record's open flag).
enum Status : int32_t { kPlaying = 1, kPaused = 2, kStepping = 4 };
// State values of (3, 12) and (3, 13) a stalled download reports.
constexpr int32_t kStalledState = -3;

ClientMessage Request(int32_t code)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindRequest;
    return m;
}

// Converting a double outside the int32_t range is undefined in C++, so infinities, NaN and values
// too large or too small give INT32_MIN. Others lose their fraction: 456.7 gives 456.
int32_t Truncated(double value)
{
    if (!std::isfinite(value) || value >= 2147483648.0 || value < -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

// Builds a message of the notify kind, filled from the record, for sound and region changes; the
// caller adds the words that belong to its code.
ClientMessage PlaybackNotice(int32_t code, const PlayWndInfo& record)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kChannel] = record.GetChannel();
    m.w[msgword::kDevice] = record.GetDeviceId();
    return m;
}

// Accepts null, so callers can test the result of FindPlaybackWnd directly, without a separate
// check.
bool IsPlaying(const PlayWndInfo* record)
{
    return record && (record->GetState() == PlayWndInfo::kDevicePlayback ||
                      record->GetState() == PlayWndInfo::kLocalPlayback);
}

}  // namespace

CPlaybackHandle* CPlaybackHandle::GetInstance()
{
    QMutexLocker lock(&g_lock);
    if (!g_instance)
        g_instance = new CPlaybackHandle;
    return g_instance;
}

void CPlaybackHandle::DestroyInstance()
{
    CPlaybackHandle* handle = nullptr;
    {
        QMutexLocker lock(&g_lock);
        handle = g_instance;
        g_instance = nullptr;
    }
    // Deleted outside g_lock: the destructor waits for both threads and fires callbacks, and a
    // GetInstance call from one of those would otherwise block on the lock while this thread waits
    // for it.
    delete handle;
}

void CPlaybackHandle::SetWatchIntervalForTest(int milliseconds)
{
    g_watchIntervalMs = milliseconds > 0 ? milliseconds : 1000;
}

void CPlaybackHandle::SetStopWaitForTest(int milliseconds)
{
    g_stopAnswerWaitMs = milliseconds > 0 ? milliseconds : 5000;
}

CPlaybackHandle::CPlaybackHandle()
{
    m_fileEndThread = new CMyThread;
    m_fileEndThread->setObjectName(QStringLiteral("playback"));
    // Both thread functions are static and get the handle as an integer, so the handle must
    // outlive the threads; the destructor waits for both before it goes on.
    m_fileEndThread->SetThreadFunc(&CPlaybackHandle::ServeFileEnds, reinterpret_cast<intptr_t>(this));
    m_fileEndThread->start(QThread::InheritPriority);
    m_watcher = new CMyThread;
    m_watcher->SetThreadFunc(&CPlaybackHandle::WatchPositions, reinterpret_cast<intptr_t>(this));
    m_watcher->start(QThread::InheritPriority);
}

CPlaybackHandle::~CPlaybackHandle()
{
    {
        // Set under the mutex, so the watcher cannot check the flag, miss the wake-up and then
        // sleep a full interval.
        std::lock_guard lock(m_watchMutex);
        m_stopWatcher = true;
    }
    m_watchWake.notify_all();
    m_watcher->wait();
    delete m_watcher;
    // No file end is handled any more once the thread has ended.
    {
        std::lock_guard lock(m_fileEndMutex);
        m_stopFileEnds = true;
    }
    m_fileEndWake.notify_all();
    m_fileEndThread->wait();
    delete m_fileEndThread;
    QList<int32_t> windows;
    {
        // Copied so that no lock is held while StopPlayback fires callbacks. The set may still
        // name windows stopped by a user, since only a file end removes an entry; an idle window
        // makes StopPlayback return at once.
        QMutexLocker lock(&m_listLock);
        windows = m_localWindows.values();
    }
    for (int32_t window : windows)
        StopPlayback(window);
}

void CPlaybackHandle::ResetRecord(PlayWndInfo& record)
{
    record.Reset();
}

void CPlaybackHandle::AddPosition(int32_t window)
{
    QMutexLocker lock(&m_positionLock);
    m_positions[window] = window;
}

void CPlaybackHandle::RemovePosition(int32_t window)
{
    QMutexLocker lock(&m_positionLock);
    m_positions.erase(window);
}

// Only the request's id matters here: it is kept so that an answer arriving before WaitForAnswer
// begins still counts.
void CPlaybackHandle::OnAnswer(const ClientMessage& request, const ClientMessage&)
{
    {
        std::lock_guard lock(m_answerMutex);
        m_answeredIds.insert(request.Id());
        // Only the latest answers can be waited for; older ones go.
        while (m_answeredIds.size() > 256)
            m_answeredIds.erase(m_answeredIds.begin());
    }
    m_answered.notify_all();
}

// Returns true at once when the answer is already in, false when the time runs out. On the thread
// that delivers OnAnswer it could only time out, because that thread would be waiting for itself.
bool CPlaybackHandle::WaitForAnswer(int32_t requestId, int milliseconds)
{
    std::unique_lock lock(m_answerMutex);
    return m_answered.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return m_answeredIds.count(requestId) > 0; });
}

void CPlaybackHandle::OnNotify(const ClientMessage& message)
{
    if (message.Code() == msgcode::kPlaybackProgress)
        OnPlaybackProgress(message);
}

// Starts from an empty entry, so nothing of an earlier record stays in f. Type and channel shrink
// to a byte and the times to 32 bits; Source 0 sets Local to 1. False means that the file name did
// not fit, and the entry must not be used.
bool CPlaybackHandle::FileEntry(const Kalvo_RecordInfo& r, LocalRecordFileInfo& f)
{
    f = LocalRecordFileInfo();
    f.DevID = r.DeviceID;
    f.Local = r.Source == 0 ? 1 : 0;
    f.Type = uint8_t(r.Type);
    f.Channel = uint8_t(r.Channel);
    f.StartTime = int32_t(r.StartTime);
    f.EndTime = int32_t(r.EndTime);
    f.FileSize = r.FileSize;
    return fixedtext::Put(f.FilePath, sizeof f.FilePath, r.FileName, sizeof r.FileName);
}

// Returns -1 without records, -37 for an unknown window and 1 otherwise. The 1 says that the
// request was taken, not that a file opened: the results of the two play methods are not passed
// on.
int32_t CPlaybackHandle::PlayByFile(int32_t window, const Kalvo_RecordInfo* records, int32_t count, int64_t seekTime,
                                    PlaybackPosCallback callback, void* user)
{
    if (!records)
        return -1;
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!record)
        return -37;
    if (count < 1) {
        // Nothing to play: the window only stops.
        StopPlayback(window);
        return 1;
    }
    PlaybackFileTask task;
    // Key and window are the same number for a playback; the watcher relies on this when it looks
    // up a task by window.
    task.key = task.window = window;
    task.deviceId = records[0].DeviceID;
    task.channel = records[0].Channel;
    task.windowHandle = record->GetWindowHandle();
    task.seekTime = seekTime;
    task.callback = callback;
    task.user = user;
    for (int32_t i = 0; i < count; ++i) {
        LocalRecordFileInfo f;
        // A name cut short would name another file: such a record is left out.
        if (!FileEntry(records[i], f))
            continue;
        task.files.push_back(f);
        task.provider = records[i].Provider;
    }
    // The first record's source decides for the whole list. If no record could be kept, the device
    // path still stops the window, while the local path returns before its stop and leaves the
    // window as it is.
    if (records[0].Source == 1)
        PlayDeviceFiles(task);
    else
        PlayLocalFiles(task, true);
    return 1;
}

bool CPlaybackHandle::PlayDeviceFiles(const PlaybackFileTask& task)
{
    // Comes before the record is filled, since the stop resets it and would wipe the new values.
    StopPlayback(task.window);
    if (!task.HasCurrentFile())
        return false;
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(task.window);
    if (!record)
        return false;
    // Task and record are ready before the request goes out, because OnPlaybackProgress drops a
    // notification whose task is missing or whose id the record does not carry.
    CRecordFileStore::GetInstance()->AddPlaybackTask(task.key, task);
    {
        QMutexLocker lock(&record->Lock());
        record->SetDeviceId(task.deviceId);
        record->SetChannel(task.channel);
        record->SetPlaybackTaskId(task.key);
        record->SetSpeed(PlayWndInfo::kNormalSpeed);
        record->SetState(PlayWndInfo::kDevicePlayback);
        record->SetOpenFlag(kPlaying);
    }
    AddPosition(task.window);
    ClientMessage m = Request(msgcode::kStartPlayback);
    m.w[4] = task.key;
    m.w[5] = kPlayFile;
    PostRequest(m);
    // The third argument tells a start (0) from a stop (1); the last one tells a device playback
    // (1) from a local one (0).
    CCallbackCenter::GetInstance()->FireCallback(cb::kPlaybackStarted, task.deviceId, task.channel, 0, 0, task.window, 1);
    return true;
}

// Ends the file a device task is playing and, unless last is set, starts another under the same
// id. With next at -1 the task moves one file on, from 2 to 3 for example; any other value becomes
// the new index. False when the task is gone or the window no longer belongs to it, and nothing is
// posted then.
bool CPlaybackHandle::AdvanceFile(int32_t id, bool last, int32_t next, int32_t* stopRequest)
{
    PlaybackFileTask task;
    if (!CRecordFileStore::GetInstance()->FindPlaybackTask(id, task))
        return false;
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(task.window);
    if (!record || record->GetPlaybackTaskId() != id)
        return false;
    ClientMessage stop = Request(msgcode::kStopPlayback);
    stop.w[4] = id;
    stop.w[7] = record->GetChannel();
    // Set only for the stop that ends the whole playback, not for one between two files.
    stop.w[10] = last ? 1 : 0;
    stop.w[12] = task.window;
    stop.w[13] = record->GetDeviceId();
    PostRequest(stop);
    // Lets a caller pass the id to WaitForAnswer and hold back its own work until the module has
    // stopped.
    if (stopRequest)
        *stopRequest = stop.Id();
    if (last) {
        ResetRecord(*record);
        return true;
    }
    // The index in the store changes before the start is posted: the request carries just the task
    // id, so the file to play has to be current by then.
    CRecordFileStore::GetInstance()->UpdatePlaybackTask(id, [next](PlaybackFileTask& t) {
        t.currentFile = next == -1 ? t.currentFile + 1 : next;
    });
    // Moving on to the following file goes back to normal speed; a jump to a chosen index leaves
    // the speed in the record unchanged.
    if (next == -1)
        record->SetSpeed(PlayWndInfo::kNormalSpeed);
    ClientMessage play = Request(msgcode::kStartPlayback);
    play.w[4] = id;
    play.w[5] = kPlayFile;
    PostRequest(play);
    return true;
}

// The id in word 10 selects the task, and the kind tells which table it is in. Stalls are reported
// for downloads only, and for a file playback nothing but the end, at value 1000, has an effect
// here.
void CPlaybackHandle::OnPlaybackProgress(const ClientMessage& m)
{
    const int32_t event = m.w[4];
    const int32_t kind = m.w[5];
    const int32_t id = m.w[10];
    const int32_t value = m.w[11];
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    CRecordFileStore* store = CRecordFileStore::GetInstance();
    if (event == kStalled) {
        {
            QMutexLocker lock(&m_stallLock);
            // A stall is reported once per download; real progress takes the id out of the set, so
            // that a later stall is reported again.
            if (m_stalledDownloads.contains(id))
                return;
            m_stalledDownloads.insert(id);
        }
        if (kind == kDownloadFile) {
            PlaybackFileTask task;
            if (store->FindPlaybackTask(id, task)) {
                // Only the address goes to the callback, so this copy has to live until the call
                // returns, and a receiver that keeps the name must copy it.
                const QByteArray name = task.HasCurrentFile() ? fixedtext::Bytes(task.files[size_t(task.currentFile)].FilePath) : QByteArray();
                hub->FireCallback(cb::kDownloadByFileState, task.deviceId, task.channel, kStalledState,
                                  intptr_t(name.constData()));
            }
        } else if (kind == kDownloadTime) {
            DownloadByTimeTask task;
            if (store->FindDownloadTask(id, task))
                hub->FireCallback(cb::kDownloadByTimeState, task.deviceId, task.channel, kStalledState, intptr_t(""));
        }
        return;
    }
    if (event != kPosition && event != kProgress)
        return;
    if (kind == kPlayFile) {
        PlaybackFileTask task;
        if (!store->FindPlaybackTask(id, task))
            return;
        // A window that was stopped or given another task meanwhile must not be moved on by a late
        // notification.
        PlayWndInfo* record = hub->FindPlaybackWnd(task.window);
        if (!record || record->GetPlaybackTaskId() != id || value != 1000)
            return;
        // With three files, index 2 is the last because 2 + 1 reaches the size; at index 1 the
        // playback goes on to index 2.
        AdvanceFile(id, size_t(task.currentFile) + 1 >= task.files.size(), -1);
        return;
    }
    if (kind != kDownloadFile && kind != kDownloadTime)
        return;
    {
        QMutexLocker lock(&m_stallLock);
        m_stalledDownloads.remove(id);
    }
    if (kind == kDownloadFile) {
        PlaybackFileTask task;
        if (!store->FindPlaybackTask(id, task))
            return;
        // The end first: the stop that follows reports too, and must not overtake it.
        hub->FireCallback(cb::kDownloadByFileProgress, m.w[12], m.w[6], id, intptr_t(m.Text(msgword::kText)),
                          intptr_t(m.Text(msgword::kText2)), value);
        if (value == 1000)
            StopDownloadFile(id);
        return;
    }
    DownloadByTimeTask task;
    if (!store->FindDownloadTask(id, task))
        return;
    char name[kTextArea] = {};
    fixedtext::PutCut(name, sizeof name, m.Text(msgword::kText), kTextArea);
    hub->FireCallback(cb::kDownloadByTimeProgress, m.w[12], m.w[6], id, intptr_t(name),
                      intptr_t(m.Text(msgword::kText2)), value);
    if (value == 1000)
        StopDownloadByTime(id);
}

// Returns the id of the stop request for a device playback, which PlayLocalFiles waits on. A local
// playback is already closed on return and gives 0, as does a window that plays nothing.
int32_t CPlaybackHandle::StopPlayback(int32_t window)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    PlayWndInfo* record = hub->FindPlaybackWnd(window);
    if (!IsPlaying(record))
        return 0;
    // Read before the reset, as the stop callback still has to name the device and channel.
    const int32_t deviceId = record->GetDeviceId();
    const int32_t channel = record->GetChannel();
    if (record->GetState() == PlayWndInfo::kDevicePlayback) {
        RemovePosition(window);
        int32_t stopRequest = 0;
        AdvanceFile(record->GetPlaybackTaskId(), true, -1, &stopRequest);
        // Needed although AdvanceFile resets on the last file: it returns early, without a reset,
        // when the task is no longer in the store.
        ResetRecord(*record);
        hub->FireCallback(cb::kPlaybackStarted, deviceId, channel, 1, 0, window, 1);
        return stopRequest;
    }
    {
        // An export and the watcher at a file's end may stop the same window at once:
        // only the first closes the port and reports.
        std::lock_guard lock(m_stopMutex);
        // Checked again under the mutex, because the state may have changed since the first test;
        // the thread that comes second finds the record reset and leaves.
        if (record->GetState() != PlayWndInfo::kLocalPlayback)
            return 0;
        if (CDecodeChannel* ch = CPlayWndTable::GetChannel(window)) {
            ch->CloseSound(0);
            ch->StopPreview(0, 1);
            ch->CloseFile(0);
        }
        RemovePosition(window);
        ResetRecord(*record);
    }
    // Fired after m_stopMutex is released, so a receiver that stops a window itself does not do so
    // while this thread holds the mutex.
    hub->FireCallback(cb::kPlaybackStarted, deviceId, channel, 1, 0, window, 0);
    return 0;
}

// Toggles: a playing window pauses, and a paused or stepping one plays on. The return value is 1
// in every case, also for a window that plays nothing.
int32_t CPlaybackHandle::Pause(int32_t window)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    PlayWndInfo* record = hub->FindPlaybackWnd(window);
    if (!IsPlaying(record))
        return 1;
    // Pausing and resuming both drop the recorded speed to normal, so the next Fast or Slow counts
    // from there.
    record->SetSpeed(PlayWndInfo::kNormalSpeed);
    const int32_t flag = record->GetOpenFlag();
    if (record->GetState() == PlayWndInfo::kDevicePlayback) {
        ClientMessage m = Request(msgcode::kPausePlayback);
        m.w[4] = record->GetPlaybackTaskId();
        m.w[5] = record->GetByTime() ? 1 : 0;
        m.w[7] = -1;
        // Word 10 is 1 to pause and 0 to play on; word 11 is set in addition when playing on from
        // single steps.
        m.w[10] = 1;
        m.w[12] = window;
        if (flag == kPaused) {
            m.w[10] = 0;
            record->SetOpenFlag(kPlaying);
        } else if (flag == kPlaying) {
            record->SetOpenFlag(kPaused);
        } else if (flag == kStepping) {
            m.w[10] = 0;
            m.w[11] = 1;
            record->SetOpenFlag(kPlaying);
        }
        PostRequest(m);
        return 1;
    }
    bool paused = false;
    if (CDecodeChannel* ch = CPlayWndTable::GetChannel(window)) {
        if (flag == kStepping) {
            ch->Pause(0, 0);
            record->SetOpenFlag(kPlaying);
        } else if (flag == kPlaying) {
            ch->Pause(0, 1);
            record->SetOpenFlag(kPaused);
            paused = true;
        } else {
            ch->Pause(0, 0);
            record->SetOpenFlag(kPlaying);
        }
    }
    // Only the local path reports the pause from here; the device path returned after posting its
    // request.
    hub->FireCallback(cb::kPlaybackPaused, record->GetDeviceId(), record->GetChannel(), paused ? 1 : 0);
    return 1;
}

// The position is in thousandths of the whole: 250 becomes 0.25 for a local file. The module gets
// the number unchanged.
int32_t CPlaybackHandle::Seek(int32_t window, int32_t position)
{
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!IsPlaying(record))
        return 1;
    if (record->GetState() == PlayWndInfo::kDevicePlayback) {
        ClientMessage m = Request(msgcode::kSeekPlayback);
        m.w[4] = record->GetPlaybackTaskId();
        m.w[5] = record->GetByTime() ? 1 : 0;
        m.w[7] = -1;
        m.w[11] = position;
        m.w[12] = window;
        PostRequest(m);
    } else if (CDecodeChannel* ch = CPlayWndTable::GetChannel(window)) {
        ch->SetPlayPos(0, float(double(uint32_t(position)) / 1000.0));
    }
    return 1;
}

// Returns 1 after doubling the speed, and 0 when nothing plays, the window is paused, it has no
// decoding channel or the limit is reached. The decoding channel is needed for a device playback
// too, since it is sped up along with the module.
int32_t CPlaybackHandle::Fast(int32_t window)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    PlayWndInfo* record = hub->FindPlaybackWnd(window);
    CDecodeChannel* ch = CPlayWndTable::GetChannel(window);
    if (!IsPlaying(record) || record->GetSpeed() >= kFastest || record->GetOpenFlag() == kPaused || !ch)
        return 0;
    const int32_t speed = record->GetSpeed() * 2;
    record->SetSpeed(speed);
    const bool device = record->GetState() == PlayWndInfo::kDevicePlayback;
    if (device) {
        ClientMessage m = Request(msgcode::kPlayFaster);
        m.w[4] = speed;
        m.w[10] = record->GetPlaybackTaskId();
        m.w[11] = record->GetStreamHandle();
        m.w[12] = window;
        PostRequest(m);
    }
    ch->Fast(0);
    hub->FireCallback(cb::kPlaybackSpeed, record->GetDeviceId(), record->GetChannel(), speed, 0, 0, device ? 1 : 0);
    return 1;
}

int32_t CPlaybackHandle::Slow(int32_t window)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    PlayWndInfo* record = hub->FindPlaybackWnd(window);
    CDecodeChannel* ch = CPlayWndTable::GetChannel(window);
    if (!IsPlaying(record) || record->GetSpeed() <= kSlowest || record->GetOpenFlag() == kPaused || !ch)
        return 0;
    // Mirrors Fast with a halving; HandleFileEnd calls both in a loop to bring back the speed
    // after a file change.
    const int32_t speed = record->GetSpeed() / 2;
    record->SetSpeed(speed);
    const bool device = record->GetState() == PlayWndInfo::kDevicePlayback;
    if (device) {
        ClientMessage m = Request(msgcode::kPlaySlower);
        m.w[4] = speed;
        m.w[10] = record->GetPlaybackTaskId();
        m.w[11] = record->GetStreamHandle();
        m.w[12] = window;
        PostRequest(m);
    }
    ch->Slow(0);
    hub->FireCallback(cb::kPlaybackSpeed, record->GetDeviceId(), record->GetChannel(), speed, 0, 0, device ? 1 : 0);
    return 1;
}

// For a device playback the window counts as stepping as soon as the request is posted. A local
// one does so only when the decoding channel really moved a frame, so a failed step leaves the
// flag alone. Pause is what leaves stepping.
int32_t CPlaybackHandle::NextFrame(int32_t window)
{
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!IsPlaying(record))
        return 1;
    if (record->GetState() == PlayWndInfo::kDevicePlayback) {
        record->SetOpenFlag(kStepping);
        ClientMessage m = Request(msgcode::kStepForward);
        m.w[10] = record->GetPlaybackTaskId();
        m.w[12] = window;
        PostRequest(m);
    } else if (CDecodeChannel* ch = CPlayWndTable::GetChannel(window); ch && ch->NextFrame(0)) {
        record->SetOpenFlag(kStepping);
    }
    return 1;
}

int32_t CPlaybackHandle::PrevFrame(int32_t window)
{
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!IsPlaying(record))
        return 1;
    // Differs from NextFrame only in the direction; the same rule for the open flag holds.
    if (record->GetState() == PlayWndInfo::kDevicePlayback) {
        record->SetOpenFlag(kStepping);
        ClientMessage m = Request(msgcode::kStepBack);
        m.w[10] = record->GetPlaybackTaskId();
        m.w[12] = window;
        PostRequest(m);
    } else if (CDecodeChannel* ch = CPlayWndTable::GetChannel(window); ch && ch->PrevFrame(0)) {
        record->SetOpenFlag(kStepping);
    }
    return 1;
}

// With wait set this is a fresh start: it waits for a device stop, stores the task and applies the
// seek time. HandleFileEnd passes false for a following file, whose task is already in the store
// with the new index and which plays from its beginning.
bool CPlaybackHandle::PlayLocalFiles(PlaybackFileTask task, bool wait)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    if (task.files.empty())
        return false;
    PlayWndInfo* record = hub->FindPlaybackWnd(task.window);
    if (!record)
        return false;
    if (wait) {
        // A device playback's stop is done once the module has answered it.
        if (const int32_t stopRequest = StopPlayback(task.window); stopRequest != 0)
            WaitForAnswer(stopRequest, g_stopAnswerWaitMs.load());
        CRecordFileStore::GetInstance()->AddPlaybackTask(task.key, task);
    } else {
        StopPlayback(task.window);
    }
    if (!task.HasCurrentFile())
        return false;
    const LocalRecordFileInfo& file = task.files[size_t(task.currentFile)];
    // The device playback's stop may still wait behind its open: what that device answers
    // later must find the pane no longer its own.
    CPlaybackSession::TakePaneForLocal(task.window);
    CDecodeChannel* ch = CPlayWndTable::GetChannel(task.window);
    if (!ch || !ch->OpenFile(0, task.provider, file.FilePath))
        return false;
    if (wait) {
        // The seek applies only strictly inside the first file, which also keeps the divisor above
        // zero. For a file from 1000 to 1600, a seek time of 1300 gives 300 / 600 = 0.5.
        if (task.currentFile == 0 && task.seekTime > file.StartTime && task.seekTime < file.EndTime) {
            ch->SetPlayPos(0, float(double(task.seekTime - file.StartTime) / double(file.EndTime - file.StartTime)));
        } else if (file.Type == 2) {
            // A type 2 file whose own times gave no position is looked up by the start time in its
            // name, and the stored record times are used instead; end > start guards the division.
            const int64_t t = StartTimeFromFileName(QString::fromLocal8Bit(file.FilePath));
            int64_t start = 0, end = 0;
            if (CStorageManager::GetInstance()->GetManualRecordTimes(file.DevID, file.Channel, t, &start, &end) &&
                task.seekTime > start && end > start)
                ch->SetPlayPos(0, float(double(task.seekTime - start) / double(end - start)));
        }
    }
    ch->SetWnd(reinterpret_cast<void*>(task.windowHandle));
    if (!ch->StartPreview(0)) {
        // Without this the file would stay open in the channel, as the record is not marked
        // playing yet and StopPlayback would skip the window.
        ch->CloseFile(0);
        return false;
    }
    ch->SetFileEndCallBack(0, &CPlaybackHandle::OnFileEndCallback, this);
    {
        // Set only after the channel runs, so a failed open leaves the window idle. The fields
        // change together under the record's lock.
        QMutexLocker lock(&record->Lock());
        record->SetSound(true);
        record->SetDeviceId(task.deviceId);
        record->SetChannel(task.channel);
        record->SetState(PlayWndInfo::kLocalPlayback);
        record->SetPlaybackTaskId(task.key);
        record->SetOpenFlag(kPlaying);
    }
    {
        QMutexLocker lock(&m_listLock);
        m_localWindows.insert(task.window);
    }
    AddPosition(task.window);
    hub->FireCallback(cb::kPlaybackStarted, task.deviceId, task.channel, 0, 0, task.window, 0);
    return true;
}

// Only queues the window. Handling the end closes the file and opens the next on the same channel,
// which must not happen inside that channel's own callback.
void CPlaybackHandle::OnFileEndCallback(int32_t window, void* user)
{
    auto* self = static_cast<CPlaybackHandle*>(user);
    if (!self)
        return;
    {
        std::lock_guard lock(self->m_fileEndMutex);
        self->m_fileEnds.push_back(window);
    }
    self->m_fileEndWake.notify_one();
}

int32_t CPlaybackHandle::ServeFileEnds(intptr_t arg)
{
    auto* self = reinterpret_cast<CPlaybackHandle*>(arg);
    std::unique_lock lock(self->m_fileEndMutex);
    for (;;) {
        self->m_fileEndWake.wait(lock, [self] { return self->m_stopFileEnds || !self->m_fileEnds.empty(); });
        // Tested before the queue is read: at shutdown, ends still waiting are dropped rather than
        // handled.
        if (self->m_stopFileEnds)
            return 0;
        const int32_t window = self->m_fileEnds.front();
        self->m_fileEnds.pop_front();
        // Released while the end is handled, or OnFileEndCallback would block until the next file
        // is open.
        lock.unlock();
        self->HandleFileEnd(window);
        lock.lock();
    }
}

// Moves a local playback on by one file, or stops it after the last. The stop between two files
// resets the record, so the speed is saved before it and built up again afterwards.
void CPlaybackHandle::HandleFileEnd(int32_t window)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    PlayWndInfo* record = hub->FindPlaybackWnd(window);
    PlaybackFileTask task;
    {
        QMutexLocker lock(&m_listLock);
        m_localWindows.remove(window);
    }
    // Only a local playback ends this way; a window stopped meanwhile is left alone.
    if (!record || record->GetState() != PlayWndInfo::kLocalPlayback ||
        !CRecordFileStore::GetInstance()->FindPlaybackTask(record->GetPlaybackTaskId(), task))
        return;
    // Position -1 is sent for each file that ends, not only for the last one.
    if (task.callback)
        task.callback(window, -1, 0, 0, task.user);
    // The index moves in the store and in the local copy alike: the watcher reads the store, while
    // PlayLocalFiles gets the copy and does not store it again.
    CRecordFileStore::GetInstance()->UpdatePlaybackTask(task.key, [](PlaybackFileTask& t) { ++t.currentFile; });
    ++task.currentFile;
    if (!task.HasCurrentFile()) {
        StopPlayback(window);
        return;
    }
    const int32_t speed = record->GetSpeed();
    StopPlayback(window);
    if (!PlayLocalFiles(task, false))
        return;
    // The new file starts at normal speed, so the old one is reached in steps. At a quarter of
    // normal, s passes a quarter and a half and then stops, which makes two calls of Slow. Only
    // one of the two loops can run.
    for (int32_t s = speed; s < PlayWndInfo::kNormalSpeed && s >= kSlowest; s *= 2)
        Slow(window);
    for (int32_t s = speed; s > PlayWndInfo::kNormalSpeed && s <= kFastest; s /= 2)
        Fast(window);
}

int32_t CPlaybackHandle::WatchPositions(intptr_t arg)
{
    auto* self = reinterpret_cast<CPlaybackHandle*>(arg);
    while (!self->m_stopWatcher) {
        self->WatchOnce();
        std::unique_lock lock(self->m_watchMutex);
        // Waits on the condition instead of sleeping, so the destructor ends the thread without
        // waiting out the interval.
        self->m_watchWake.wait_for(lock, std::chrono::milliseconds(g_watchIntervalMs.load()),
                                   [self] { return self->m_stopWatcher.load(); });
    }
    return 0;
}

void CPlaybackHandle::WatchOnce()
{
    std::vector<int32_t> windows;
    {
        // The list is copied because callbacks and StopPlayback run below, and StopPlayback takes
        // m_positionLock itself in RemovePosition.
        QMutexLocker lock(&m_positionLock);
        for (const auto& [window, value] : m_positions)
            windows.push_back(value);
    }
    if (windows.empty())
        return;
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    for (int32_t window : windows) {
        CDecodeChannel* ch = CPlayWndTable::GetChannel(window);
        PlaybackFileTask task;
        if (!ch || !CRecordFileStore::GetInstance()->FindPlaybackTask(window, task) || !task.callback ||
            task.files.empty())
            continue;
        PlayWndInfo* record = hub->FindPlaybackWnd(task.window);
        if (!record)
            continue;
        // An open flag of 0 means that the window is not playing; the caller is told with position
        // -1.
        if (record->GetOpenFlag() == 0) {
            task.callback(window, -1, 0, 0, task.user);
            continue;
        }
        if (record->GetState() == PlayWndInfo::kLocalPlayback) {
            const int64_t time = ch->GetCurTimeStamp(0);
            const double fraction = ch->GetPlayPos(0);
            // Position in thousandths, then the 64-bit time as low and high half: 5000000000 is
            // sent as 705032704 and 1.
            task.callback(window, Truncated(fraction * 1000.0), int32_t(time), int32_t(time >> 32), task.user);
            // A single type 2 file ends by time: once the picture reaches the record's EndTime the
            // window is stopped, without waiting for the end of the file.
            if (task.files.size() == 1 && task.files[0].Type == 2 && time >= task.files[0].EndTime)
                StopPlayback(window);
            continue;
        }
        // A device playback: the place within the file that plays now.
        const int64_t time = ch->GetCurTimeStamp(0);
        // Falls back to the first file when the current index lies outside the list, so the span
        // below has a file to work with.
        const LocalRecordFileInfo& file = task.HasCurrentFile() ? task.files[size_t(task.currentFile)] : task.files.front();
        const double span = double(file.EndTime) - double(file.StartTime);
        // For a file from 1000 to 1600, time 1150 gives 150 / 600 * 1000 = 250. A file without a
        // positive span reports 0 instead of dividing by it.
        const int32_t position = span > 0 ? Truncated((double(time) - file.StartTime) / span * 1000.0) : 0;
        task.callback(window, position, int32_t(time), int32_t(time >> 32), task.user);
    }
}

// Returns the download's id, which its progress callbacks carry and StopDownloadFile takes, or -1
// when the folder does not fit the message.
int32_t CPlaybackHandle::StartDownloadFile(PlaybackFileTask task, const QByteArray& folder)
{
    // Playbacks keep their tasks under their window numbers in the same table.
    int32_t id = CCallbackCenter::GetInstance()->NextRequestId();
    while (id >= kFirstPlaybackWindow && id <= kLastPlaybackWindow)
        id = CCallbackCenter::GetInstance()->NextRequestId();
    task.key = id;
    // Stored before the request is posted, so that the first progress notification already finds
    // its task.
    CRecordFileStore::GetInstance()->AddPlaybackTask(id, task);
    ClientMessage m = Request(msgcode::kStartPlayback);
    m.w[4] = id;
    m.w[5] = kDownloadFile;
    if (!m.SetText(msgword::kText, folder.constData()))
        return -1;
    PostRequest(m);
    return id;
}

// Also called from OnPlaybackProgress when a download reaches 1000, so a finished download is
// stopped in the same way as one that is cancelled.
void CPlaybackHandle::StopDownloadFile(int32_t id)
{
    ClientMessage m = Request(msgcode::kStopPlayback);
    m.w[4] = id;
    m.w[5] = kDownloadFile;
    PostRequest(m);
}

int32_t CPlaybackHandle::StartDownloadByTime(DownloadByTimeTask task, const QByteArray& folder, const QByteArray& name)
{
    // No window range is skipped here: these tasks are in the download table, apart from the
    // playbacks.
    const int32_t id = CCallbackCenter::GetInstance()->NextRequestId();
    task.id = id;
    CRecordFileStore::GetInstance()->AddDownloadTask(id, task);
    ClientMessage m = Request(msgcode::kStartPlayback);
    m.w[4] = id;
    m.w[5] = kDownloadTime;
    if (!m.SetText(msgword::kText, folder.constData()) || !m.SetText(msgword::kText2, name.constData()))
        return -1;
    PostRequest(m);
    return id;
}

void CPlaybackHandle::StopDownloadByTime(int32_t id)
{
    ClientMessage m = Request(msgcode::kStopPlayback);
    m.w[4] = id;
    m.w[5] = kDownloadTime;
    PostRequest(m);
}

namespace {
// Stands in as the progress function, since ConvertToAvi reports only the final result.
void IgnoreConvertProgress(int32_t, int32_t, void*) {}
}  // namespace

// Blocks for the whole conversion; any result of the converter other than 1 becomes 0.
int32_t CPlaybackHandle::ConvertToAvi(const QByteArray& source, const QByteArray& target)
{
    return ConvertRecordFile(source.constData(), target.constData(), 2, &IgnoreConvertProgress, nullptr) == 1 ? 1 : 0;
}

// Reads the first 14 characters after the last slash as local time and returns seconds since the
// epoch, or 4294967295 when they do not form a valid time.
int64_t CPlaybackHandle::StartTimeFromFileName(const QString& path)
{
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, and the + 1 makes the name start at 0.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).left(14);
    const QDateTime t = QDateTime::fromString(name, QStringLiteral("yyyyMMddhhmmss"));
    qCDebug(lcKalvoTrace) << "StartTimeFromFileName" << t;
    return t.isValid() ? t.toSecsSinceEpoch() : int64_t(4294967295LL);
}

bool CPlaybackHandle::OpenSound(PlayWndInfo& record)
{
    // Flag 1 is plain playing: while paused (2) or stepping (4), sound is not switched.
    if (record.GetOpenFlag() != 1)
        return false;
    if (record.GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(record.GetWindowNumber());
        return channel && channel->OpenSound(0);
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackOpenSound, record);
    m.w[playbacksound::kState] = record.GetState();
    PostRequest(m);
    return true;
}

// Returns the channel's own result for a local playback; for a device playback true only means
// that the message was posted.
bool CPlaybackHandle::CloseSound(PlayWndInfo& record)
{
    if (record.GetOpenFlag() != 1)
        return false;
    if (record.GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(record.GetWindowNumber());
        return channel && channel->CloseSound(0);
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackCloseSound, record);
    PostRequest(m);
    return true;
}

// Returns 0 when the window or its local decoding channel is missing, else 1. A record in any
// state but local playback takes the message path, where 1 means posted.
int32_t CPlaybackHandle::DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable)
{
    PlayWndInfo* record = CCallbackCenter::GetInstance()->FindPlaybackWnd(window);
    if (!record)
        return 0;
    if (record->GetState() == PlayWndInfo::kLocalPlayback) {
        CDecodeChannel* channel = CPlayWndTable::GetChannel(window);
        if (!channel)
            return 0;
        channel->SetDisplayRegion(0, values[0], values[1], values[2], values[3], values[4], values[5], enable);
        return 1;
    }
    ClientMessage m = PlaybackNotice(msgcode::kPlaybackRegion, *record);
    // The first four values are the edges, left, top, right and bottom; the last two go along
    // unchanged in words of their own.
    m.w[displayregion::kValue5] = values[4];
    m.w[displayregion::kValue6] = values[5];
    m.w[displayregion::kEnable] = enable;
    m.SetPointer(displayregion::kWindowHandle, record->GetWindowHandle());
    m.w[displayregion::kByTime] = record->GetByTime() ? 1 : 0;
    m.w[displayregion::kLeft] = values[0];
    m.w[displayregion::kTop] = values[1];
    m.w[displayregion::kRight] = values[2];
    m.w[displayregion::kBottom] = values[3];
    PostRequest(m);
    return 1;
}
