#pragma once

#include <QMutex>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "localrecordfileinfo.h"

// Position callback of a playback: (window, position, time low, time high, user).
using PlaybackPosCallback = void (*)(int32_t window, int32_t position, int32_t timeLow, int32_t timeHigh,
                                     void* user);

// One playback or download of a list of record files.
struct PlaybackFileTask
{
    int32_t key = 0;       // playback: the window number; download: its id
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t window = 0;    // -1 for a download
    intptr_t windowHandle = 0;
    int64_t seekTime = 0;  // seconds since 1970; 0 from the beginning
    int32_t currentFile = 0;
    int32_t provider = 0;
    std::vector<LocalRecordFileInfo> files;
    uint8_t flags[2] = {};
    PlaybackPosCallback callback = nullptr;
    void* user = nullptr;

    bool HasCurrentFile() const { return currentFile >= 0 && size_t(currentFile) < files.size(); }
};

// One download of a channel's time span.
struct DownloadByTimeTask
{
    int32_t id = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t reserved = 0;
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t window = -1;
    int32_t reserved2 = 0;
    PlaybackPosCallback callback = nullptr;
    void* user = nullptr;
};

// The search results the playback module keeps, with the array it owns.
struct RecordResultEntry
{
    int32_t count = 0;
    int32_t count2 = 0;
    int32_t deviceId = 0;
    uint8_t* records = nullptr;  // count raw search records (new[]), freed with the entry
    int32_t reserved[2] = {};
};

// Where playbacks, downloads and kept search results live while the modules and the
// event thread work on them. Each table has its own lock; tasks leave only as copies,
// and a stored task is changed by key under its lock, so a playback that replaces a
// task never frees one somebody else still reads.
class CRecordFileStore
{
public:
    static CRecordFileStore* GetInstance();

    // Stores the entry under the lowest free id and returns that id; the store owns
    // the records from then on. Two reports at once never share an id.
    int32_t AddResult(const RecordResultEntry& entry);
    int SetResultInfo(int32_t id, const RecordResultEntry& entry);
    int GetResultInfo(int32_t id, RecordResultEntry& out) const;
    int RemoveResult(int32_t id);
    // Frees every kept result.
    void RemoveAllResults();
    int GetQueryRecord(int32_t deviceId, void* out) const;

    int AddPlaybackTask(int32_t key, const PlaybackFileTask& task);
    bool FindPlaybackTask(int32_t key, PlaybackFileTask& out) const;
    // Runs change on the stored task under the lock; false when there is none.
    bool UpdatePlaybackTask(int32_t key, const std::function<void(PlaybackFileTask&)>& change);
    int AddDownloadTask(int32_t id, const DownloadByTimeTask& task);
    bool FindDownloadTask(int32_t id, DownloadByTimeTask& out) const;

private:
    CRecordFileStore() = default;
    static void FreeRecords(RecordResultEntry& entry);

    mutable QMutex m_resultLock;
    std::map<int32_t, RecordResultEntry> m_results;
    mutable QMutex m_fileTaskLock;
    std::map<int32_t, PlaybackFileTask> m_fileTasks;
    mutable QMutex m_downloadTaskLock;
    std::map<int32_t, DownloadByTimeTask> m_downloadTasks;
};
