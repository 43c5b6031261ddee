/*
 * Plays a device's recording into a pane or downloads it to a file through the device's adapter. A
 * start looks up the device, claims the pane or settles a partial file name, then asks the
 * adapter, which calls back OnProgress and, for playback, OnStreamData with the session as user
 * value. A poller thread turns the decoder's play time into positions, and a download's long
 * silence into an end or a stall. m_lock guards the session's fields, while a pane's gate decides
 * which session may touch its decoder channel. No function here holds both at once.
 */
#include "cplaybacksession.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "cdecodechannel.h"
#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "cmythread.h"
#include "cplaywndtable.h"
#include "fixedtext.h"
#include "pathhelpers.h"
#include "isocketinterface.h"
#include "messagenames.h"
#include "tracelog.h"

namespace {

// Also the size of the buffer an adapter writes its chosen name into. With the closing zero, a
// path of at most 255 bytes fits, so paths of 256 or more are refused before a download is kept.
constexpr int kPathField = 256;  // a session's path and name texts
// Serves two waits in PollOnce: a download without a report for this long, and a playback by time
// whose position stands still near its end.
constexpr uint32_t kStallSeconds = 30;
constexpr auto kPollInterval = std::chrono::milliseconds(500);

uint32_t SystemClock()
{
    return uint32_t(QDateTime::currentSecsSinceEpoch());
}

// Atomic because pollers and the adapters' callback threads read it through Now() while SetClock
// may be replacing it.
std::atomic<CPlaybackSession::Clock> g_clock{&SystemClock};

// A rename that never replaces a file and never falls back to a copy: on any failure the
// file stays where it was.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // The test for an existing target and the rename are one step in the kernel, so no other
    // writer can create the target in between, as it could after a separate exists check.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the flag or the call is not supported here. Other errors, such
    // as EEXIST, are final. The link tried next also fails when the target exists, so the rule of
    // not replacing holds on both ways.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second link, then the first goes.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// A staged file that never took its own name goes to the download folder under the partial
// name, or is marked so where it is.
void MarkPartial(const QByteArray& folder, const QByteArray& staging, const QByteArray& name, const char* suffix)
{
    const QByteArray from = staging + '/' + name;
    // The second try leaves the file in the staging folder with the suffix on, which is how the
    // sweep in BeginStaging recognises it later and leaves it alone.
    if (!RenameNoReplace(from, folder + '/' + name + suffix))
        RenameNoReplace(from, from + suffix);
}

// By-time starts between their staging folder's making and their file's staging: only with
// none of them does that folder hold nothing but leftovers (of a crash while one was written).
std::mutex g_stagingMutex;
// Raised by BeginStaging and lowered by EndStaging, so the two must be called in pairs, also when
// the adapter refuses the download.
int g_staging = 0;

void BeginStaging(const QByteArray& folder, const QByteArray& staging, const char* suffix)
{
    // Held through the sweep as well: a second start waits here before it asks its adapter, so no
    // new file can appear in the folder while leftovers are being moved out.
    std::lock_guard lock(g_stagingMutex);
    QDir().mkpath(QString::fromLocal8Bit(staging));
    // Just the step from 0 to 1 sweeps. With another start under way, the folder may hold the file
    // its adapter has just created, and the sweep would move that away.
    if (g_staging++ > 0)
        return;
    const QDir dir(QString::fromLocal8Bit(staging));
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!entry.endsWith(QLatin1String(suffix)))
            MarkPartial(folder, staging, entry.toLocal8Bit(), suffix);
}

void EndStaging(const QByteArray& staging)
{
    std::lock_guard lock(g_stagingMutex);
    // rmdir removes a folder only when it is empty, so files that MarkPartial had to leave there
    // keep it in place.
    if (--g_staging == 0)
        QDir().rmdir(QString::fromLocal8Bit(staging));
}

// The poller's sleep, cut short by a stop.
std::mutex g_pollMutex;
// Shared by the pollers of the sessions: a stop wakes them together, and each one's wait tests its
// own m_pollStop, so the others go back to sleep.
std::condition_variable g_pollWake;

struct PaneReport
{
    CallbackPair pair;
    int32_t deviceId, channel, window;
};

// Who plays into a pane. Under the gate only the pane's channel and the session fields
// here are touched: no device call, no user callback.
struct Pane
{
    std::mutex gate;
    const CPlaybackSession* owner = nullptr;
    int32_t ownerDevice = 0;
    int32_t ownerChannel = 0;
    bool shown = false;  // the owner's opening was told
    // Counts takings. A start keeps the number it got from ClaimPane, and ShowOnPane refuses it
    // once a later taking has raised the count.
    uint64_t claims = 0;
    uint64_t openings = 0;  // openings told
    // The last owner gave the pane up after its opening was told, and its close is still
    // to be told (its stop waits on its device).
    bool closeOwed = false;
    int32_t owedDevice = 0;
    int32_t owedChannel = 0;
    // When the latest taking of the pane was asked: a start asked before it finds the pane
    // no longer meant for it.
    uint64_t claimAsked = 0;
    // Opened and closed reports in the order of the changes, told outside the gate by
    // one thread at a time.
    std::deque<PaneReport> reports;
    bool telling = false;
};

// The one slot beyond the numbered windows belongs to SNAPSHOT_CHANNEL_INDEX, which PaneOf maps to
// it. Other window numbers have no pane, and callers take the null as a refusal or as nothing to
// do.
Pane g_panes[CPlayWndTable::kMaxWindows + 1];
std::atomic<uint64_t> g_asks{0};

Pane* PaneOf(int window)
{
    if (window >= 0 && window < CPlayWndTable::kMaxWindows)
        return &g_panes[window];
    return window == SNAPSHOT_CHANNEL_INDEX ? &g_panes[CPlayWndTable::kMaxWindows] : nullptr;
}

// Drains the queue with the gate released around each callback, so a callback may itself come back
// to this pane. A second thread returns at once, because the first looks at the queue again under
// the gate before it clears telling. A caller may therefore return before its own report has been
// told.
void TellReports(Pane& pane)
{
    std::unique_lock lock(pane.gate);
    if (pane.telling)
        return;  // the thread telling them tells this one too
    pane.telling = true;
    while (!pane.reports.empty()) {
        const PaneReport r = pane.reports.front();
        pane.reports.pop_front();
        lock.unlock();
        CEventSink::Fire(r.pair, r.deviceId, r.channel, r.window);
        lock.lock();
    }
    pane.telling = false;
}

// Under the gate: the owner's channel ends, and its close is told if its opening was.
void CloseOwnersChannel(Pane& pane, CDecodeChannel& channel, int window)
{
    channel.StopPreview(0, 1);
    channel.close(0);
    // Reads the pane's owner fields, so this has to run before a new owner is written into them. A
    // start that never reached ShowOnPane ends silently, since nobody heard of its opening.
    if (pane.shown)
        pane.reports.push_back({cb::kPlaybackClosed, pane.ownerDevice, pane.ownerChannel, window});
}

}  // namespace

void CPlaybackSession::SetClock(Clock clock)
{
    // A null clock brings the system clock back.
    g_clock = clock ? clock : &SystemClock;
}

uint32_t CPlaybackSession::Now()
{
    return g_clock.load()();
}

CPlaybackSession::CPlaybackSession(IPlaybackListener* listener)
    : m_listener(listener)
    , m_poller(new CMyThread)
{
    // The fields must have their values before the poller starts reading them. The poller then
    // idles, as PollOnce returns while there is no handle.
    Reset();
    StartPoller();
}

CPlaybackSession::~CPlaybackSession()
{
    // The poller works on this object, so it has to end before anything else is taken down. The
    // Stop that follows may return early when the device is no longer known, without giving up the
    // pane, which is why the panes are searched afterwards.
    StopPoller();
    if (Running())
        Stop();
    // No pane keeps a session that is gone.
    for (Pane& pane : g_panes) {
        std::lock_guard lock(pane.gate);
        if (pane.owner == this)
            pane.owner = nullptr;
    }
    delete m_poller;
}

// Back to idle: handle 0 means not running and window -1 means no pane. The name text, file path
// and download state stay as they are, so they can still be read after a stop.
void CPlaybackSession::Reset()
{
    QMutexLocker lock(&m_lock);
    m_download = m_paused = false;
    m_total = m_done = m_handle = m_deviceId = m_channel = m_taskId = 0;
    m_lastPoll = m_spanStart = m_spanEnd = m_lastReport = m_stallValue = m_stallSince = 0;
    m_mode = 0;
    m_stallLatched = false;
    m_progressSeen = false;
    // Not 0, because 0 is a progress that can really be held.
    m_heldProgress = -1;
    m_window = -1;
    m_partialPath.clear();
}

// Expects m_lock to be held. A zero m_lastReport means that silence is not being counted, and
// OnProgress sets it back to 0 when a download ends. Without the test of m_progressSeen, a
// download that ended before its start returned would be counted as silent from here on.
void CPlaybackSession::CountStallFromStart()
{
    // A first progress may have come already; only a download still waiting for one
    // starts its stall time here.
    if (m_lastReport == 0 && !m_progressSeen)
        m_lastReport = Now();
}

void CPlaybackSession::StartPoller()
{
    if (m_poller->isRunning())
        return;
    // Joins a run that has ended before the thread is started again. The stop flag has to be
    // cleared before the start, or the new loop would leave at its first look.
    m_poller->wait();
    m_pollStop = false;
    m_poller->SetThreadFunc(&CPlaybackSession::PollLoop, reinterpret_cast<intptr_t>(this));
    m_poller->start(QThread::InheritPriority);
}

void CPlaybackSession::StopPoller()
{
    {
        std::lock_guard lock(g_pollMutex);
        // Set under the mutex the loop waits with. Otherwise the loop could find the flag still
        // false, miss the notify and sleep its full interval. Callers must not hold m_lock or a
        // gate here, since PollOnce may need either before it can end.
        m_pollStop = true;
    }
    g_pollWake.notify_all();
    m_poller->wait();
}

bool CPlaybackSession::Running() const
{
    QMutexLocker lock(&m_lock);
    return m_handle > 0;
}

int CPlaybackSession::Mode() const
{
    QMutexLocker lock(&m_lock);
    return m_mode;
}

int32_t CPlaybackSession::TaskId() const
{
    QMutexLocker lock(&m_lock);
    return m_taskId;
}

int32_t CPlaybackSession::DeviceId() const
{
    QMutexLocker lock(&m_lock);
    return m_deviceId;
}

int32_t CPlaybackSession::Channel() const
{
    QMutexLocker lock(&m_lock);
    return m_channel;
}

int CPlaybackSession::DownloadState() const
{
    QMutexLocker lock(&m_lock);
    return m_downloadState;
}

void CPlaybackSession::SetDownloadState(int state)
{
    QMutexLocker lock(&m_lock);
    m_downloadState = state;
}

QByteArray CPlaybackSession::NameText() const
{
    QMutexLocker lock(&m_lock);
    return m_nameText;
}

QByteArray CPlaybackSession::FilePath() const
{
    QMutexLocker lock(&m_lock);
    return m_filePath;
}

CDecodeChannel* CPlaybackSession::Channel(int window) const
{
    return window >= 0 ? CPlayWndTable::GetChannel(window) : nullptr;
}

// Numbers the requests for panes in the order they were made, from 1 up, which leaves 0 to mean
// that no number was given. If request 6 takes a pane while request 5 still waits behind its
// device's others, 5 is refused when it gets to ClaimPane.
uint64_t CPlaybackSession::AskPane()
{
    return ++g_asks;
}

// Makes this session the pane's owner and opens the decoder channel before the device is asked, so
// early frames have somewhere to go. The opening is not told yet: the caller passes the claim
// number to ShowOnPane once the device has answered. False means the pane is not this session's.
bool CPlaybackSession::ClaimPane(int window, void* wnd, int kind, uint64_t asked, uint64_t& claim)
{
    CDecodeChannel* channel = Channel(window);
    Pane* pane = PaneOf(window);
    if (!channel || !pane)
        return false;
    // Read before the gate is taken, because both getters lock m_lock.
    const int32_t deviceId = DeviceId();
    const int32_t deviceChannel = Channel();
    bool opened = false;
    {
        std::lock_guard lock(pane->gate);
        // Taken for a later request while this one waited behind its device's others.
        if (asked && pane->claimAsked > asked)
            return false;
        pane->claimAsked = asked ? asked : AskPane();
        // Another device's playback, whose stop may still wait on its device.
        if (pane->owner && pane->owner != this)
            CloseOwnersChannel(*pane, *channel, window);
        pane->owner = this;
        pane->ownerDevice = deviceId;
        pane->ownerChannel = deviceChannel;
        pane->shown = false;
        claim = ++pane->claims;
        channel->SetWnd(wnd);
        opened = channel->open(0, kind, 0) && channel->StartPreview(0);
        if (!opened)
            pane->owner = nullptr;
    }
    // Needed even when the channel did not open, since the previous owner's close may be waiting
    // in the queue.
    TellReports(*pane);
    return opened;
}

void CPlaybackSession::TakePaneForLocal(int window)
{
    CDecodeChannel* channel = CPlayWndTable::GetChannel(window);
    Pane* pane = PaneOf(window);
    if (!channel || !pane)
        return;
    {
        std::lock_guard lock(pane->gate);
        // Recorded even when the pane is empty, so that a device playback asked for earlier and
        // still queued finds the pane taken and does not start over the local one.
        pane->claimAsked = AskPane();
        if (!pane->owner && !pane->closeOwed)
            return;
        if (pane->owner) {
            CloseOwnersChannel(*pane, *channel, window);
        } else {
            // Told now, before the local playback: the device's late stop then finds a
            // later opening and says nothing.
            pane->reports.push_back({cb::kPlaybackClosed, pane->owedDevice, pane->owedChannel, window});
            ++pane->openings;
        }
        pane->closeOwed = false;
        pane->owner = nullptr;
        pane->shown = false;
        // With the owner gone and the count raised, a start still waiting for its device fails in
        // ShowOnPane and stops its playback there.
        ++pane->claims;
    }
    TellReports(*pane);
}

// Called when the device has returned a handle. The pane may have changed hands during that wait,
// so owner and claim are checked again. On false nothing has been told, and the caller must stop
// the device's playback itself.
bool CPlaybackSession::ShowOnPane(int window, uint64_t claim, int32_t deviceId, int32_t channel)
{
    Pane* pane = PaneOf(window);
    if (!pane)
        return false;
    {
        std::lock_guard lock(pane->gate);
        if (pane->owner != this || pane->claims != claim)
            return false;
        pane->shown = true;
        ++pane->openings;
        pane->closeOwed = false;  // a later opening: the late close is no news
        pane->reports.push_back({cb::kPlaybackOpened, deviceId, channel, window});
    }
    TellReports(*pane);
    return true;
}

// Gives the pane up without asking the device. The result is the number of the opening whose close
// is still to be told, to be passed to TellClosed after the device has stopped. It is 0 when there
// is nothing to tell: the pane was not this session's, or its opening was never told.
uint64_t CPlaybackSession::ReleasePane(int window, bool closeChannel)
{
    Pane* pane = PaneOf(window);
    CDecodeChannel* channel = Channel(window);
    if (!pane || !channel)
        return 0;
    std::lock_guard lock(pane->gate);
    if (pane->owner != this)
        return 0;
    if (closeChannel) {
        channel->StopPreview(0, 1);
        channel->close(0);
    }
    pane->owner = nullptr;
    if (!std::exchange(pane->shown, false))
        return 0;
    pane->closeOwed = true;
    pane->owedDevice = pane->ownerDevice;
    pane->owedChannel = pane->ownerChannel;
    return pane->openings;
}

// Tells the close that ReleasePane left owing. If opening 4 was released and another playback has
// been shown since, openings is 5 and the close is dropped. Otherwise the listener would take the
// newer playback for closed.
void CPlaybackSession::TellClosed(int window, uint64_t opening, int32_t deviceId, int32_t channel)
{
    Pane* pane = PaneOf(window);
    if (!pane || opening == 0)
        return;
    {
        std::lock_guard lock(pane->gate);
        // A later playback in the pane has told its opening: this close is no news. A later
        // taking that showed nothing is no reason to keep it back.
        if (pane->openings != opening)
            return;
        pane->closeOwed = false;
        pane->reports.push_back({cb::kPlaybackClosed, deviceId, channel, window});
    }
    TellReports(*pane);
}

// Runs use with the gate held, so the pane cannot change hands halfway through. It returns false
// without calling use when the session does not own the pane. use must not call back into the pane
// functions, as the gate is not recursive and the thread would wait for itself.
bool CPlaybackSession::WithChannel(int window, const std::function<void(CDecodeChannel&)>& use) const
{
    Pane* pane = PaneOf(window);
    CDecodeChannel* channel = Channel(window);
    if (!pane || !channel)
        return false;
    std::lock_guard lock(pane->gate);
    if (pane->owner != this)
        return false;
    use(*channel);
    return true;
}

bool CPlaybackSession::Lookup(Kalvo_DeviceInfo& device) const
{
    return CDeviceInfoManager::GetInstance()->CopyDevice(DeviceId(), &device);
}

// Builds folder/name_channel_time.h264, with the channel counted from 1, so channel 0 appears as
// _1_. False, with path untouched, when the device name is no plain file name or the result is too
// long.
bool CPlaybackSession::BuildDownloadPath(const QByteArray& folder, const QByteArray& deviceName, int32_t channel,
                                         QByteArray& path)
{
    if (!IsPlainFileName(deviceName))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray stem = folder + '/' + deviceName + '_' + QByteArray::number(channel + 1) + '_'
        + QByteArray::number(now.date().year()) + QByteArray::number(now.date().month())
        + QByteArray::number(now.date().day()) + QByteArray::number(now.time().hour())
        + QByteArray::number(now.time().minute()) + QByteArray::number(now.time().second());
    // A second download in the same second gets its own file rather than the first one's,
    // whole or cut short.
    const auto taken = [](const QByteArray& name) {
        return QFileInfo::exists(QString::fromLocal8Bit(name)) || QFileInfo::exists(QString::fromLocal8Bit(name + kPartialSuffix));
    };
    QByteArray candidate = stem + ".h264";
    // The first name carries no number and the next one tried ends in _2. A name counts as taken
    // when either its whole or its partial file exists.
    for (int n = 2; taken(candidate); ++n)
        candidate = stem + '_' + QByteArray::number(n) + ".h264";
    // Measured with the partial suffix, because that longer name is the one the adapter writes to.
    if (candidate.size() + qsizetype(qstrlen(kPartialSuffix)) >= kPathField)
        return false;
    path = candidate;
    return true;
}

// Returns the adapter's handle, -1 when the device is unknown, or 0 when nothing was started. A
// playback start also replaces the playback this session already runs, whereas a download start is
// refused while one runs.
int32_t CPlaybackSession::StartByFile(bool download, const PlaybackFileTask& task, const char* folder,
                                      uint64_t asked)
{
    {
        QMutexLocker lock(&m_lock);
        m_download = download;
        m_progressSeen = false;
        m_mode = kPlayFile;
    }
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(task.deviceId, &device))
        return -1;
    const bool hasFile = task.HasCurrentFile();
    const LocalRecordFileInfo file = hasFile ? task.files[size_t(task.currentFile)] : LocalRecordFileInfo();
    {
        QMutexLocker lock(&m_lock);
        m_deviceId = task.deviceId;
        m_channel = task.channel;
        m_taskId = task.key;
        m_nameText = fixedtext::Bytes(file.FilePath);
        m_filePath = folder ? QByteArray(folder) : QByteArray();
    }
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter)
        return 0;

    if (download) {
        if (Running())
            return 0;
        {
            QMutexLocker lock(&m_lock);
            m_mode = kDownloadFile;
        }
        if (!hasFile)
            return 0;
        qCDebug(lcKalvoTrace).noquote() << "pInterFace->DownLoadByRecordFile" << device.LoginHandle;
        QByteArray path;
        if (!BuildDownloadPath(folder ? QByteArray(folder) : QByteArray(), fixedtext::Bytes(device.Name), task.channel,
                               path))
            return 0;
        const QByteArray partial = path + kPartialSuffix;
        {
            // Set before the adapter is asked, because OnProgress may report the end before that
            // call returns, and TakeWholeName needs these paths by then.
            QMutexLocker lock(&m_lock);
            m_filePath = partial;
            m_partialPath = partial;
            m_wholePath = m_wholeName = path;
        }
        const int32_t handle = adapter->DownLoadByRecordFile(device.LoginHandle, task.channel, &file, partial.constData(),
                                                            &CPlaybackSession::OnProgress, reinterpret_cast<intptr_t>(this));
        // Nothing is being written, so TakeWholeName must find no partial path to rename.
        if (handle <= 0) {
            QMutexLocker lock(&m_lock);
            m_partialPath.clear();
        }
        if (handle > 0) {
            {
                QMutexLocker lock(&m_lock);
                m_handle = handle;
                CountStallFromStart();
            }
            StartPoller();
        }
        return handle > 0 ? handle : 0;
    }

    uint64_t claim = 0;
    if (!ClaimPane(task.window, reinterpret_cast<void*>(task.windowHandle), device.Vendor, asked, claim))
        return 0;
    if (!hasFile) {
        ReleasePane(task.window, false);
        return 0;
    }
    int32_t old = 0;
    {
        QMutexLocker lock(&m_lock);
        old = m_handle;
    }
    if (old > 0)
        adapter->StopPlayBack(old, 0, 0);
    {
        QMutexLocker lock(&m_lock);
        // The window is known before the device is asked, so frames that arrive while the call
        // still runs reach the pane. The handle stays 0 until then, which keeps PollOnce idle.
        m_window = task.window;
        m_handle = 0;
    }
    const int32_t handle = adapter->PlayBackByRecordFile(device.LoginHandle, task.channel, &file,
                                                         &CPlaybackSession::OnProgress, &CPlaybackSession::OnStreamData,
                                                         reinterpret_cast<intptr_t>(this), 0);
    if (handle <= 0) {
        ReleasePane(task.window, true);
        Reset();
        return 0;
    }
    {
        QMutexLocker lock(&m_lock);
        m_handle = handle;
    }
    if (task.currentFile == 0) {
        const int64_t t = task.seekTime;
        // The bounds are exclusive, as at the very start there is nothing to skip. For a file from
        // 1000 to 4600 and a seek time of 2800, the device is asked for 1800 seconds into the
        // file. If it refuses, the playback is ended rather than shown from the wrong place.
        if (t > 0 && int64_t(file.StartTime) < t && t < int64_t(file.EndTime)) {
            if (!adapter->SeekPlayBack(handle, int32_t(t - file.StartTime), 0, 0, 0)) {
                Stop();
                return 0;
            }
        }
    }
    if (!ShowOnPane(task.window, claim, task.deviceId, task.channel)) {
        // Another device's playback took the pane while this device answered.
        adapter->StopPlayBack(handle, 0, 0);
        Reset();
        return 0;
    }
    StartPoller();
    return handle;
}

// Same results as StartByFile. For a download the adapter picks the file name, so the name is
// settled only after its call returns, and progress arriving before that is held back.
int32_t CPlaybackSession::StartByTime(bool download, const DownloadByTimeTask& task, const char* folder,
                                      const char* name, uint64_t asked)
{
    Kalvo_DeviceInfo device;
    {
        QMutexLocker lock(&m_lock);
        m_download = download;
        m_progressSeen = false;
        m_heldProgress = -1;
    }
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(task.deviceId, &device))
        return -1;
    {
        QMutexLocker lock(&m_lock);
        m_mode = kPlayTime;
        m_deviceId = task.deviceId;
        m_channel = task.channel;
        m_taskId = task.id;
        m_nameText = name ? QByteArray(name) : QByteArray();
    }
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter)
        return 0;
    if (download) {
        char chosen[kPathField] = {};
        {
            QMutexLocker lock(&m_lock);
            // This mode together with handle 0 is what OnProgress reads as a start still pending.
            // It then keeps the value in m_heldProgress instead of reporting a download whose name
            // and handle are not known yet.
            m_mode = kDownloadTime;
            m_filePath.clear();
            m_partialPath.clear();
        }
        // The adapter names the file and creates it: in a folder of its own, so that no
        // file of the download folder stands under a whole download's name before it is.
        // Hidden, so that it is no folder of an operator's.
        const QByteArray downloads = folder ? QByteArray(folder) : QByteArray();
        const QByteArray staging = downloads + "/.partial";
        if (!downloads.isEmpty())
            BeginStaging(downloads, staging, kPartialSuffix);
        int32_t handle = adapter->DownLoadByTime(device.LoginHandle, task.channel, task.startTime, task.endTime,
                                                 chosen, downloads.isEmpty() ? "" : staging.constData(),
                                                 &CPlaybackSession::OnProgress, 0, reinterpret_cast<intptr_t>(this));
        // Ends the text even if the adapter filled the whole buffer.
        chosen[kPathField - 1] = 0;
        if (handle > 0 && !StagePartial(downloads, staging, QByteArray(chosen))) {
            // Its bytes stay where the adapter put them.
            adapter->StopDownLoad(handle, task.deviceId, task.channel);
            handle = 0;
            if (!downloads.isEmpty() && IsPlainFileName(QByteArray(chosen)))
                MarkPartial(downloads, staging, QByteArray(chosen), kPartialSuffix);
        }
        // Comes after StagePartial or MarkPartial has dealt with the file. Any earlier, another
        // start's sweep could take it for a leftover.
        if (!downloads.isEmpty())
            EndStaging(staging);
        int held = -1;
        {
            QMutexLocker lock(&m_lock);
            // Taking the held value and setting the handle happen under one lock, so a progress
            // report comes either before, and is held, or after, and goes to the listener itself.
            // None falls in between.
            held = std::exchange(m_heldProgress, -1);
            if (handle > 0) {
                m_handle = handle;
                CountStallFromStart();
            }
        }
        // Renamed before the report below goes out, so the listener finds the whole name. After a
        // failed start the partial path is empty and this does nothing.
        if (held == 1000)
            TakeWholeName();
        if (handle > 0) {
            // A fast download may be over before its start returns: its report comes
            // now, under the chosen name.
            if (held >= 0 && m_listener)
                m_listener->OnPlaybackNotify(IPlaybackListener::kDownloadProgress, this, unsigned(held));
            StartPoller();
        }
        return handle > 0 ? handle : 0;
    }
    uint64_t claim = 0;
    if (!ClaimPane(task.window, nullptr, device.Vendor, asked, claim))
        return 0;
    const int32_t handle = adapter->PlayBackByTime(device.LoginHandle, task.channel, task.startTime, task.endTime,
                                                   &CPlaybackSession::OnProgress, &CPlaybackSession::OnStreamData,
                                                   reinterpret_cast<intptr_t>(this), 0);
    if (handle <= 0) {
        ReleasePane(task.window, true);
        Reset();
        return 0;
    }
    {
        QMutexLocker lock(&m_lock);
        m_window = task.window;
        m_handle = handle;
        // PollOnce works out positions from this span. A playback by file sets none, and its
        // positions come from OnProgress.
        m_spanStart = uint32_t(task.startTime);
        m_spanEnd = uint32_t(task.endTime);
    }
    if (!ShowOnPane(task.window, claim, task.deviceId, task.channel)) {
        adapter->StopPlayBack(handle, 0, 0);
        Reset();
        return 0;
    }
    StartPoller();
    return handle;
}

// Moves the file the adapter created out of the staging folder and into the download folder under
// a partial name, and records both names for TakeWholeName. On false the file has not moved and
// the fields are unchanged, so the caller stops the download.
bool CPlaybackSession::StagePartial(const QByteArray& folder, const QByteArray& staging, const QByteArray& chosen)
{
    if (folder.isEmpty() || !IsPlainFileName(chosen))
        return false;
    // Its own name in the download folder, numbered on where a download has it already.
    const qsizetype dot = chosen.lastIndexOf('.');
    const auto numbered = [&](int n) {
        const QByteArray suffix = '_' + QByteArray::number(n);
        // The number goes before the extension: rec.h264 becomes rec_2.h264. A name without a dot,
        // or with its only dot in front, gets the number at its end.
        return dot > 0 ? chosen.left(dot) + suffix + chosen.mid(dot) : chosen + suffix;
    };
    const auto taken = [&](const QByteArray& name) {
        const QByteArray path = folder + '/' + name;
        return QFileInfo::exists(QString::fromLocal8Bit(path)) || QFileInfo::exists(QString::fromLocal8Bit(path + kPartialSuffix));
    };
    QByteArray name = chosen;
    // Bounded so that a crowded folder cannot hold up the start. The loop may give up at _999 with
    // that name taken too, hence the second test below.
    for (int n = 2; taken(name) && n < 1000; ++n)
        name = numbered(n);
    const QByteArray whole = folder + '/' + name;
    const QByteArray partial = whole + kPartialSuffix;
    if (taken(name) || partial.size() >= kPathField
        || !RenameNoReplace(staging + '/' + chosen, partial))
        return false;
    QMutexLocker lock(&m_lock);
    // The name alone, without the folder, unlike StartByFile, which stores the full path.
    // m_wholeName is kept in the same form, so FilePath() does not change its form when the
    // download ends.
    m_filePath = name + kPartialSuffix;
    m_partialPath = partial;
    m_wholePath = whole;
    m_wholeName = name;
    return true;
}

// Gives a finished download its final name. OnProgress, StartByTime and PollOnce may each get
// here, but taking m_partialPath out under the lock lets one caller through and the rest find it
// empty. A stop clears the path too, so a cut-off download keeps its partial name.
void CPlaybackSession::TakeWholeName()
{
    QByteArray partial, whole;
    {
        QMutexLocker lock(&m_lock);
        partial = std::exchange(m_partialPath, QByteArray());
        whole = m_wholePath;
    }
    // A file under the whole name meanwhile is not replaced, and no copy ever stands under
    // it half written: on any failure this one keeps the partial name.
    if (partial.isEmpty() || !RenameNoReplace(partial, whole))
        return;
    QMutexLocker lock(&m_lock);
    m_filePath = m_wholeName;
}

// Ends a playback or download and resets the session, whatever the device answers. With no known
// device or no handle there is nothing to ask, and that counts as success. The fields are copied
// out first so that m_lock is free during the adapter's call, since OnProgress and OnStreamData
// need it.
bool CPlaybackSession::Stop()
{
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr;
    int32_t handle = 0, window = -1, deviceId = 0, channel = 0;
    bool download = false;
    {
        QMutexLocker lock(&m_lock);
        handle = m_handle;
        window = m_window;
        download = m_download;
        deviceId = m_deviceId;
        channel = m_channel;
    }
    if (!adapter || handle <= 0) {
        Reset();
        return true;
    }
    bool result = false;
    if (download) {
        result = adapter->StopDownLoad(handle, 0, 0);
    } else {
        // The pane goes first, without waiting on the device: a frame that comes later
        // finds it owned by another session or by none, and is dropped.
        if (Channel(window))
            StopPoller();
        const uint64_t opening = ReleasePane(window, true);
        result = adapter->StopPlayBack(handle, 0, 0);
        // If the device refuses, the close stays owed in the pane. A later opening there cancels
        // it, and TakePaneForLocal tells it.
        if (result)
            TellClosed(window, opening, deviceId, channel);
    }
    Reset();
    return result;
}

// Unlike Stop, this keeps the session as it is when the device refuses, so the stop can be asked
// again. On success just the handle and the partial path go, and the task id, device and names
// remain readable.
bool CPlaybackSession::StopTimeDownload()
{
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr;
    int32_t handle = 0, deviceId = 0, channel = 0;
    {
        QMutexLocker lock(&m_lock);
        handle = m_handle;
        deviceId = m_deviceId;
        channel = m_channel;
    }
    if (!adapter || handle <= 0)
        return true;
    const bool result = adapter->StopDownLoad(handle, deviceId, channel);
    if (result) {
        QMutexLocker lock(&m_lock);
        m_handle = 0;
        m_partialPath.clear();
    }
    return result;
}

// Asks the device first and changes m_paused only when it accepts. A playback then pauses or
// resumes its decoder too, and the decoder's answer becomes the result. For a download, or when
// the pane now belongs to another session, the device's answer stands.
bool CPlaybackSession::TogglePause()
{
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr;
    int32_t handle = 0, window = -1;
    bool paused = false, download = false;
    {
        QMutexLocker lock(&m_lock);
        handle = m_handle;
        paused = m_paused;
        window = m_window;
        download = m_download;
    }
    if (!adapter || handle <= 0)
        return false;
    const bool accepted = adapter->PausePlayBack(handle, 0, 0, !paused);
    if (accepted) {
        QMutexLocker lock(&m_lock);
        m_paused = !paused;
    }
    if (download || !accepted)
        return accepted;
    bool ok = false;
    if (!WithChannel(window, [&](CDecodeChannel& channel) { ok = channel.Pause(0, paused ? 0 : 1); }))
        return accepted;
    if (ok) {
        QMutexLocker lock(&m_lock);
        // The next ChangeSpeed counts from normal speed again.
        m_speedDirection = m_speedSteps = 0;
    }
    return ok;
}

// Direction 2 is faster and 1 is slower, with up to three steps either way. From normal, three
// calls with 2 ask for fast 1, 2 and 3, and a fourth is refused. A call with 1 then asks for fast
// 2, not slow, and two more bring it down to fast 0, where the direction is cleared.
bool CPlaybackSession::ChangeSpeed(int direction)
{
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr;
    int32_t handle = 0, channel = 0;
    {
        QMutexLocker lock(&m_lock);
        handle = m_handle;
        channel = m_channel;
    }
    if (!adapter || handle <= 0)
        return false;
    const int opposite = direction == 2 ? 1 : 2;
    int steps = 0;
    bool towardsNormal = false;
    {
        QMutexLocker lock(&m_lock);
        if (m_speedDirection == opposite) {
            towardsNormal = true;
            steps = --m_speedSteps;
            if (m_speedSteps <= 0) {
                m_speedSteps = 0;
                m_speedDirection = 0;
            }
        } else {
            m_speedDirection = direction;
            if (m_speedSteps >= 3)
                return false;
            steps = ++m_speedSteps;
        }
    }
    // Back towards normal speed, the level in the old direction goes down.
    const bool useSlow = towardsNormal ? direction == 2 : direction == 1;
    return useSlow ? adapter->SlowPlayBack(handle, channel, steps) : adapter->FastPlayBack(handle, channel, steps);
}

bool CPlaybackSession::NextFrame()
{
    return StepFrame(true);
}

bool CPlaybackSession::PrevFrame()
{
    return StepFrame(false);
}

bool CPlaybackSession::StepFrame(bool forward)
{
    int window = -1;
    {
        QMutexLocker lock(&m_lock);
        window = m_window;
    }
    bool opened = false, stepped = false;
    // The device is not told: the player steps through what it holds.
    WithChannel(window, [&](CDecodeChannel& channel) {
        opened = channel.IsOpened();
        if (opened)
            stepped = forward ? channel.NextFrame(0) : channel.PrevFrame(0);
    });
    if (!opened)
        return false;
    QMutexLocker lock(&m_lock);
    m_speedDirection = m_speedSteps = 0;
    // Stepping leaves the playback standing, so the next TogglePause resumes it, and PollOnce
    // reports no positions meanwhile. This holds even if the step itself found no frame.
    m_paused = true;
    return stepped;
}

// position runs in thousandths of the current file. The task's ids replace the session's own, so
// later notifications carry those of the request that sought last.
bool CPlaybackSession::SeekByFile(int32_t position, const PlaybackFileTask& task)
{
    int32_t handle = 0, window = -1;
    {
        QMutexLocker lock(&m_lock);
        handle = m_handle;
        window = m_window;
        if (handle > 0) {
            m_mode = kPlayFile;
            m_deviceId = task.deviceId;
            m_channel = task.channel;
            m_taskId = task.key;
        }
    }
    if (handle <= 0)
        return false;
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr;
    if (!adapter || !task.HasCurrentFile())
        return false;
    WithChannel(window, [](CDecodeChannel& channel) {
        // Emptied before the device is asked, so that frames from the old position are not played
        // after the jump.
        channel.ResetBuffer(0);
        channel.ResetSourceBuffer(0);
    });
    // The file that plays now, in 64 bits: a large file times a position overflows 32.
    const LocalRecordFileInfo& file = task.files[size_t(task.currentFile)];
    // For a file of 3600 seconds, position 500 gives 1800. The byte offset is passed beside it,
    // and an adapter gets both. As it takes 32 bits, half of a 6 GiB file is handed over as
    // INT32_MAX instead of wrapping to a negative number.
    const int64_t seconds = (int64_t(file.EndTime) - int64_t(file.StartTime)) * position / 1000;
    const int64_t bytes = RecordBytes(file.FileSize) * position / 1000;
    return adapter->SeekPlayBack(handle, int32_t(seconds), int32_t(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX)), 0, 0);
}

void CPlaybackSession::SetDisplayRegion(intptr_t, int v1, int v2, int v3, int v4, int v5, int v6, bool enable)
{
    int window = -1;
    {
        QMutexLocker lock(&m_lock);
        window = m_window;
    }
    WithChannel(window, [&](CDecodeChannel& channel) {
        if (channel.IsOpened())
            channel.SetDisplayRegion(0, v1, v2, v3, v4, v5, v6, enable ? 1 : 0);
    });
}

bool CPlaybackSession::OpenSound()
{
    int window = -1;
    {
        QMutexLocker lock(&m_lock);
        window = m_window;
    }
    bool open = false;
    // Stays false when the pane belongs to another session, so that session's sound is not
    // touched.
    WithChannel(window, [&](CDecodeChannel& channel) { open = channel.IsOpened() && channel.OpenSound(0); });
    return open;
}

bool CPlaybackSession::CloseSound()
{
    int window = -1;
    {
        QMutexLocker lock(&m_lock);
        window = m_window;
    }
    bool closed = false;
    WithChannel(window, [&](CDecodeChannel& channel) { closed = channel.IsOpened() && channel.CloseSound(0); });
    return closed;
}

// Called by the adapter, possibly before the start has returned. A done of -1 marks the end and
// gives 1000. Other counts stop at 999, so 1000 always means finished: 50 of 200 gives 250, and
// 200 of 200 still gives 999. A total of 0 is dropped, as it would divide by zero.
void CPlaybackSession::OnProgress(int32_t, int32_t total, int32_t done, void* user)
{
    auto* self = static_cast<CPlaybackSession*>(user);
    if (!self || !self->m_listener || total == 0)
        return;
    unsigned value = 0;
    bool download = false;
    {
        QMutexLocker lock(&self->m_lock);
        const bool startPending = self->m_mode == kDownloadTime && self->m_handle == 0;
        self->m_lastReport = Now();
        self->m_progressSeen = true;
        self->m_total = total;
        self->m_done = done;
        download = self->m_download;
        if (done == -1) {
            value = 1000;
            self->m_done = total;
            // Ends the count of silence, or a finished download would be found stalled 30 seconds
            // later.
            self->m_lastReport = 0;
        } else {
            // Hostile totals (negative, or done beyond total) stay within 0 to 1000.
            const int64_t v = int64_t(done) * 1000 / total;
            value = unsigned(std::clamp<int64_t>(v, 0, 999));
        }
        if (startPending) {
            self->m_heldProgress = int(value);
            return;
        }
    }
    // The rename comes before the report, so a listener that reads FilePath() sees the final name.
    // Both run after m_lock is released, because TakeWholeName and the getters take it themselves.
    if (download && value == 1000)
        self->TakeWholeName();
    self->m_listener->OnPlaybackNotify(download ? IPlaybackListener::kDownloadProgress : IPlaybackListener::kPosition,
                                       self, value);
}

// Feeds the device's frames to the decoder. The window is copied and m_lock released before
// WithChannel takes the gate. A frame that arrives after the pane has gone to another session is
// dropped there.
void CPlaybackSession::OnStreamData(int32_t, int32_t dataKind, const uint8_t* data, int32_t length, intptr_t user)
{
    auto* self = reinterpret_cast<CPlaybackSession*>(user);
    if (!self)
        return;
    int window = -1;
    {
        QMutexLocker lock(&self->m_lock);
        if (self->m_download)
            return;
        window = self->m_window;
    }
    self->WithChannel(window, [&](CDecodeChannel& channel) {
        if (channel.IsOpened())
            channel.InputData(0, data, length, dataKind, 0, 0, 0);
    });
}

int32_t CPlaybackSession::PollLoop(intptr_t user)
{
    auto* self = reinterpret_cast<CPlaybackSession*>(user);
    for (;;) {
        {
            std::unique_lock lock(g_pollMutex);
            // The predicate keeps another session's stop from cutting this sleep short. The mutex
            // is released before PollOnce runs, so a slow poll holds up no other session.
            g_pollWake.wait_for(lock, kPollInterval, [self] { return self->m_pollStop.load(); });
        }
        if (self->m_pollStop)
            break;
        self->PollOnce();
    }
    return 0;
}

// One round of the poller. A download is watched for silence only, and a playback by time gets its
// position from the decoder's clock. Device calls and listener calls are made without m_lock, so
// what was read before them is checked again where it matters.
void CPlaybackSession::PollOnce()
{
    if (!m_listener || !Running())
        return;
    const uint32_t now = Now();
    int window = -1;
    bool download = false;
    bool silent = false;
    int32_t handle = 0;
    int64_t total = 0, done = 0;
    {
        QMutexLocker lock(&m_lock);
        // The loop wakes about twice a second, and this lets one position through per second of
        // the clock.
        if (now - m_lastPoll < 1)
            return;
        silent = m_lastReport != 0 && now - m_lastReport >= kStallSeconds && m_download;
        handle = m_handle;
        total = m_total;
        done = m_done;
        window = m_window;
        download = m_download;
    }
    if (silent) {
        // A download the device stopped feeding is stalled, however far it got; only a
        // file that arrived whole counts as finished. The library's report is 32 bits
        // and stands still at 2 GiB, so the adapter's own counts decide where it keeps them.
        Kalvo_DeviceInfo device;
        if (ISocketInterFace* adapter = Lookup(device) ? GetSocketInterFace(device.DeviceType, device.Vendor) : nullptr)
            adapter->DownloadBytes(handle, total, done);
        int event = IPlaybackListener::kDownloadProgress;
        unsigned value = 1000;
        bool announce = false;
        {
            QMutexLocker lock(&m_lock);
            // The adapter was asked without the lock, and meanwhile the download may have been
            // stopped, restarted under another handle, or fed again.
            if (m_handle != handle || m_lastReport == 0 || Now() - m_lastReport < kStallSeconds)
                return;  // stopped, ended or fed again meanwhile
            // An unknown total counts as stalled too. With 100 expected, 99 received is a stall
            // and 100 is a finished file.
            if (total <= 0 || done < total) {
                event = IPlaybackListener::kDownloadStalled;
                value = 0;
                announce = !m_progressSeen;
                m_progressSeen = true;
            }
        }
        if (event == IPlaybackListener::kDownloadProgress)
            TakeWholeName();
        // A download the device never fed has told the caller nothing yet: its id (and
        // with it a way to stop it) comes with a first progress of 0.
        if (announce)
            m_listener->OnPlaybackNotify(IPlaybackListener::kDownloadProgress, this, 0);
        m_listener->OnPlaybackNotify(event, this, value);
        return;
    }
    if (download)
        return;
    bool paused = false;
    uint32_t spanStart = 0, spanEnd = 0;
    {
        QMutexLocker lock(&m_lock);
        paused = m_paused;
        spanStart = m_spanStart;
        spanEnd = m_spanEnd;
        // Moved along while paused, so that the pause does not count towards the 30 seconds
        // without movement below.
        if (paused)
            m_stallSince = now;
    }
    if (paused)
        return;
    if (spanStart == 0 || spanEnd <= spanStart)
        return;
    int32_t played[6] = {};
    bool queried = false;
    WithChannel(window, [&](CDecodeChannel& channel) {
        int needed = 0;
        queried = channel.IsOpened() && channel.QueryPlayTime(0, 1, played, sizeof played, &needed);
    });
    if (!queried)
        return;
    // A year up to 1970 or a zero month or day is taken as the decoder having no play time yet,
    // and this round reports nothing.
    if (played[0] <= 1970 || played[1] == 0 || played[2] == 0)
        return;
    const uint32_t t = uint32_t(QDateTime(QDate(played[0], played[1], played[2]),
                                          QTime(played[3], played[4], played[5])).toSecsSinceEpoch());
    // The edges are tested first, since the unsigned subtraction would wrap for a time before the
    // span. For a span of 1000 to 5000, a time of 2000 gives 250. The product is taken in 64 bits
    // because spans above about 49 days would overflow 32.
    uint32_t position = t <= spanStart ? 0 : t >= spanEnd ? 1000 : uint32_t(uint64_t(t - spanStart) * 1000 / (spanEnd - spanStart));
    {
        QMutexLocker lock(&m_lock);
        // Footage may end before the asked span does, and the position would then stand short of
        // 1000 for good. A value above 900 that has not moved for more than 30 seconds is
        // therefore reported as 1000, for instance a standing 950. The latch lets this happen once
        // until Reset, so the end is not announced again and again.
        if (position == m_stallValue && position > 900 && !m_stallLatched) {
            if (now - m_stallSince > kStallSeconds) {
                position = 1000;
                m_stallValue = m_stallSince = 0;
                m_stallLatched = true;
            }
        } else {
            m_stallValue = position;
            m_stallSince = now;
        }
        // Set only after a play time was read, so a round in which the decoder had none is tried
        // again at the next wake.
        m_lastPoll = now;
    }
    m_listener->OnPlaybackNotify(IPlaybackListener::kPosition, this, position);
}
