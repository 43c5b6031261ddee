/*
 * Keeps search results, file tasks and download tasks in three maps, and each method that touches
 * a map holds that map's mutex throughout. Tasks are copied in and out whole, while a search
 * result carries a raw array that the store frees once its entry is removed or given another
 * array.
 */
#include "crecordfilestore.h"

CRecordFileStore* CRecordFileStore::GetInstance()
{
    static CRecordFileStore* store = new CRecordFileStore;
    return store;
}

// Callers hold m_resultLock; an entry without records is fine, as deleting null does nothing.
void CRecordFileStore::FreeRecords(RecordResultEntry& entry)
{
    delete[] entry.records;
    entry.records = nullptr;
}

int32_t CRecordFileStore::AddResult(const RecordResultEntry& entry)
{
    QMutexLocker lock(&m_resultLock);
    int32_t id = 0;
    // Keys come in ascending order, so the first mismatch is a gap: 0, 1, 3 gives 2, and 0, 1, 2
    // gives 3.
    for (const auto& [key, value] : m_results) {
        if (key != id)
            break;
        ++id;
    }
    m_results[id] = entry;
    return id;
}

int CRecordFileStore::SetResultInfo(int32_t id, const RecordResultEntry& entry)
{
    QMutexLocker lock(&m_resultLock);
    auto it = m_results.find(id);
    // An entry read, changed and stored again brings the same array back, which must survive; an
    // unknown id is simply added.
    if (it != m_results.end() && it->second.records != entry.records)
        FreeRecords(it->second);
    m_results[id] = entry;
    return 0;
}

int CRecordFileStore::GetResultInfo(int32_t id, RecordResultEntry& out) const
{
    QMutexLocker lock(&m_resultLock);
    auto it = m_results.find(id);
    if (it == m_results.end())
        return -1;
    // Only the pointer is copied: the array still belongs to the store and must not be used after
    // its entry goes.
    out = it->second;
    return 0;
}

int CRecordFileStore::RemoveResult(int32_t id)
{
    QMutexLocker lock(&m_resultLock);
    auto it = m_results.find(id);
    if (it == m_results.end())
        return -1;
    FreeRecords(it->second);
    m_results.erase(it);
    return 0;
}

void CRecordFileStore::RemoveAllResults()
{
    QMutexLocker lock(&m_resultLock);
    for (auto& [id, entry] : m_results)
        FreeRecords(entry);
    m_results.clear();
}

int CRecordFileStore::GetQueryRecord(int32_t, void*) const
{
    return -1;
}

int CRecordFileStore::AddPlaybackTask(int32_t key, const PlaybackFileTask& task)
{
    QMutexLocker lock(&m_fileTaskLock);
    m_fileTasks[key] = task;
    return 0;
}

bool CRecordFileStore::FindPlaybackTask(int32_t key, PlaybackFileTask& out) const
{
    QMutexLocker lock(&m_fileTaskLock);
    auto it = m_fileTasks.find(key);
    if (it == m_fileTasks.end())
        return false;
    out = it->second;
    return true;
}

bool CRecordFileStore::UpdatePlaybackTask(int32_t key, const std::function<void(PlaybackFileTask&)>& change)
{
    QMutexLocker lock(&m_fileTaskLock);
    auto it = m_fileTasks.find(key);
    if (it == m_fileTasks.end())
        return false;
    // Runs with the non-recursive lock held, so change must not call the playback task methods, or
    // it would deadlock.
    change(it->second);
    return true;
}

int CRecordFileStore::AddDownloadTask(int32_t id, const DownloadByTimeTask& task)
{
    QMutexLocker lock(&m_downloadTaskLock);
    // A task already stored under this id is replaced.
    m_downloadTasks[id] = task;
    return 0;
}

bool CRecordFileStore::FindDownloadTask(int32_t id, DownloadByTimeTask& out) const
{
    QMutexLocker lock(&m_downloadTaskLock);
    auto it = m_downloadTasks.find(id);
    if (it == m_downloadTasks.end())
        return false;
    out = it->second;
    return true;
}
