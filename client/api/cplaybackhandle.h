#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "clientmessage.h"
#include "crecordfilestore.h"
#include "kalvo_client.h"

class CMyThread;
class PlayWndInfo;

// Playback windows and downloads: turns the exports into requests for the playback
// module, plays this computer's record files through the window's decoding channel,
// and turns progress back into callbacks. One object for all windows; a file's end is
// handled on a thread of its own, which needs no Qt event loop in the caller's process.
class CPlaybackHandle
{
public:
    static CPlaybackHandle* GetInstance();
    static void DestroyInstance();
    // Tests: the watcher's period (1000 ms normally).
    static void SetWatchIntervalForTest(int milliseconds);
    // Tests: how long a local start waits for a device playback's stop (5000 ms normally).
    static void SetStopWaitForTest(int milliseconds);

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);
    void OnPlaybackProgress(const ClientMessage& message);

    // The task's entry of a record; false when its name does not end within its field.
    static bool FileEntry(const Kalvo_RecordInfo& record, LocalRecordFileInfo& out);
    // The export: a list of records into a window.
    int32_t PlayByFile(int32_t window, const Kalvo_RecordInfo* records, int32_t count, int64_t seekTime,
                       PlaybackPosCallback callback, void* user);
    bool PlayDeviceFiles(const PlaybackFileTask& task);
    bool PlayLocalFiles(PlaybackFileTask task, bool wait);
    // The id of the stop request posted for a device playback, 0 when none was.
    int32_t StopPlayback(int32_t window);
    int32_t Pause(int32_t window);
    int32_t Seek(int32_t window, int32_t position);
    int32_t Fast(int32_t window);
    int32_t Slow(int32_t window);
    int32_t NextFrame(int32_t window);
    int32_t PrevFrame(int32_t window);

    int32_t StartDownloadFile(PlaybackFileTask task, const QByteArray& folder);
    void StopDownloadFile(int32_t id);
    int32_t StartDownloadByTime(DownloadByTimeTask task, const QByteArray& folder, const QByteArray& name);
    void StopDownloadByTime(int32_t id);

    // 1 done; the conversion's own outcome.
    static int32_t ConvertToAvi(const QByteArray& source, const QByteArray& target);
    // Seconds since 1970 of the "yyyyMMddhhmmss" a record file's name begins with;
    // 4294967295 when it does not parse.
    static int64_t StartTimeFromFileName(const QString& path);
    static void OnFileEndCallback(int32_t window, void* user);

    // Sound of a playback window (open flag 1): a local file through its decoding
    // channel, a device playback through the worker. True when done.
    bool OpenSound(PlayWndInfo& record);
    bool CloseSound(PlayWndInfo& record);
    // Digital zoom of a playback window: 1 done, 0 no such window or no channel.
    int32_t DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable);

private:
    CPlaybackHandle();
    ~CPlaybackHandle();

    static int32_t ServeFileEnds(intptr_t self);
    void HandleFileEnd(int32_t window);

    static int32_t WatchPositions(intptr_t self);
    void WatchOnce();
    bool AdvanceFile(int32_t id, bool last, int32_t next, int32_t* stopRequest = nullptr);
    bool WaitForAnswer(int32_t requestId, int milliseconds);
    void AddPosition(int32_t window);
    void RemovePosition(int32_t window);
    void ResetRecord(PlayWndInfo& record);

    CMyThread* m_fileEndThread = nullptr;
    std::mutex m_fileEndMutex;
    std::condition_variable m_fileEndWake;
    std::deque<int32_t> m_fileEnds;  // windows whose file ended, oldest first
    bool m_stopFileEnds = false;
    CMyThread* m_watcher = nullptr;
    std::atomic<bool> m_stopWatcher{false};
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;

    QMutex m_listLock;
    QSet<int32_t> m_localWindows;
    QMutex m_positionLock;
    std::map<int32_t, int32_t> m_positions;

    // Answers a local start waits for, by request id.
    std::mutex m_answerMutex;
    std::condition_variable m_answered;
    std::set<int32_t> m_answeredIds;

    std::mutex m_stopMutex;  // one local stop per window at a time

    QMutex m_stallLock;
    QSet<int32_t> m_stalledDownloads;  // reported once until progress resumes
};
