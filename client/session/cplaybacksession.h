#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <functional>

#include "crecordfilestore.h"

class CDecodeChannel;
class CMyThread;
class CPlaybackSession;
struct Kalvo_DeviceInfo;

// Who hears of a session's progress: the playback module.
class IPlaybackListener
{
public:
    enum Event : int { kPosition = 3, kDownloadProgress = 4, kDownloadStalled = 9 };
    virtual ~IPlaybackListener() = default;
    virtual int OnPlaybackNotify(int event, CPlaybackSession* session, unsigned value) = 0;
};

// One device-side playback or download of recordings for one device, channel and mode.
// Starts, stops and controls run on the strand of the session's device; the device
// library's callbacks and the session's poller read the same fields, so every field is
// read and written under the session's lock, and no device call is made while holding it.
// A pane's channel is shared by the sessions of every device that plays into it, each on
// its own strand: the session that opened it last owns it, and only the owner touches it
// (under the pane's gate), so a device that answers late never closes or feeds a channel
// another device's playback has opened since. The pane's opened and closed reports go out
// in the order of those changes.
class CPlaybackSession
{
public:
    enum Mode : int { kPlayFile = 0, kPlayTime = 1, kDownloadFile = 2, kDownloadTime = 3 };
    enum DownloadState : int { kDownloading = 4, kFinished = 5 };
    // Seconds since 1970; tests replace it to drive the stall rules.
    using Clock = uint32_t (*)();
    static void SetClock(Clock clock);
    static uint32_t Now();

    explicit CPlaybackSession(IPlaybackListener* listener);
    ~CPlaybackSession();
    CPlaybackSession(const CPlaybackSession&) = delete;
    CPlaybackSession& operator=(const CPlaybackSession&) = delete;

    // The device handle (> 0) or 0 when nothing started; -1 for an unknown device. A
    // playback asked at `asked` (AskPane, 0: now) fails, its pane untouched, when the pane
    // was taken since for a request asked later.
    int32_t StartByFile(bool download, const PlaybackFileTask& task, const char* folder, uint64_t asked = 0);
    int32_t StartByTime(bool download, const DownloadByTimeTask& task, const char* folder, const char* name,
                        uint64_t asked = 0);
    // When a playback start is asked, in the order of every pane's requests.
    static uint64_t AskPane();
    bool Stop();
    bool StopTimeDownload();
    bool TogglePause();
    bool ChangeSpeed(int direction);  // 1 slower, 2 faster
    bool NextFrame();
    bool PrevFrame();
    bool SeekByFile(int32_t position, const PlaybackFileTask& task);
    void SetDisplayRegion(intptr_t windowHandle, int v1, int v2, int v3, int v4, int v5, int v6, bool enable);
    bool OpenSound();
    bool CloseSound();

    // Only a handle above 0 is a running device session.
    bool Running() const;
    int Mode() const;
    int32_t TaskId() const;
    int32_t DeviceId() const;
    int32_t Channel() const;
    int DownloadState() const;
    void SetDownloadState(int state);
    QByteArray NameText() const;
    QByteArray FilePath() const;

    // Device library callbacks; user is the session.
    static void OnProgress(int32_t handle, int32_t total, int32_t done, void* user);
    static void OnStreamData(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length, intptr_t user);

    // A playback of this computer's files is about to open the pane's channel: the pane is
    // taken from the device session that owns it (its channel closed, its close told if its
    // opening was), and left to none, so that what that device answers later touches nothing.
    static void TakePaneForLocal(int window);

    // Refused download names: not one plain file name, or a path that would not fit.
    // The path is the one the download takes once whole; until then it is written under
    // that path with kPartialSuffix, and neither is there yet.
    static bool BuildDownloadPath(const QByteArray& folder, const QByteArray& deviceName, int32_t channel,
                                  QByteArray& path);
    // What marks a download's file that is not whole (yet, or ever: cut short).
    static constexpr const char* kPartialSuffix = ".part";

private:
    static int32_t PollLoop(intptr_t session);
    void PollOnce();
    void StartPoller();
    void CountStallFromStart();  // under m_lock
    void StopPoller();
    void Reset();
    CDecodeChannel* Channel(int window) const;
    // Takes the pane for this session: what another session left in it is closed (and its
    // close told), the channel opened for the device's stream. False, the pane left to
    // nobody, when the channel cannot open; claim identifies this taking. False, the pane
    // untouched, when it was taken since for a request asked after `asked`.
    bool ClaimPane(int window, void* wnd, int kind, uint64_t asked, uint64_t& claim);
    // The pane was not taken since `claim`: the playback shows there, and it is told so.
    bool ShowOnPane(int window, uint64_t claim, int32_t deviceId, int32_t channel);
    // Gives the pane up, its channel closed when asked, if this session owns it; the count
    // of openings told in the pane then, 0 when its own opening was not told.
    uint64_t ReleasePane(int window, bool closeChannel);
    // Tells the pane's close unless a later playback's opening was told since `opening`.
    void TellClosed(int window, uint64_t opening, int32_t deviceId, int32_t channel);
    // Runs use under the pane's gate while this session owns the pane; false when it does not.
    bool WithChannel(int window, const std::function<void(CDecodeChannel&)>& use) const;
    bool Lookup(Kalvo_DeviceInfo& device) const;
    bool StepFrame(bool forward);
    // The download is whole: its file takes its own name, once. Not under m_lock.
    void TakeWholeName();
    // A download by time's file, named by the adapter in the staging folder, goes to the
    // download folder under a partial name; false when it cannot.
    bool StagePartial(const QByteArray& folder, const QByteArray& staging, const QByteArray& chosen);

    IPlaybackListener* m_listener;
    mutable QMutex m_lock;
    int m_mode = 0;
    int32_t m_taskId = 0;
    int32_t m_handle = 0;
    bool m_download = false;
    int32_t m_deviceId = 0;
    int32_t m_channel = 0;
    int32_t m_window = -1;
    bool m_paused = false;
    int32_t m_total = 0;
    int32_t m_done = 0;
    QByteArray m_nameText;
    QByteArray m_filePath;
    // The running download's file while it is not whole, the path it takes when it is,
    // and the name reported from then on (the path, or a by-time download's file name);
    // the first is empty when nothing is to be renamed.
    QByteArray m_partialPath;
    QByteArray m_wholePath;
    QByteArray m_wholeName;
    int m_downloadState = 0;
    int m_speedDirection = 0;
    int m_speedSteps = 0;
    uint32_t m_spanStart = 0;
    uint32_t m_spanEnd = 0;
    uint32_t m_lastReport = 0;
    uint32_t m_lastPoll = 0;
    uint32_t m_stallValue = 0;
    uint32_t m_stallSince = 0;
    bool m_stallLatched = false;
    bool m_progressSeen = false;  // the running download reported progress (or was announced)
    // A download by time reports under the name the adapter chooses when its start
    // returns; what it reports before that is held until then.
    int m_heldProgress = -1;

    CMyThread* m_poller;
    std::atomic<bool> m_pollStop{false};
};
