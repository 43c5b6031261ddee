#pragma once

#include <QByteArray>
#include <QMutex>

#include <functional>
#include <map>
#include <set>

#include "cdevicestrands.h"
#include "cplaybacksession.h"
#include "cprocessbase.h"
#include "isocketinterface.h"

class CSideBySide;

// Worker module for record search, playback and download: owns the sessions, keyed by
// device, channel and mode, and turns their progress into notifications upwards. The
// module's thread reads each request's task and hands it to the strand of its device,
// where searches, starts, stops and controls ask the device (a maker's library may answer
// only once the device has), one after another in the order they came; so a silent device
// holds no other device's request. A device's sessions are used on its strand only, and at
// the end once its strand is idle.
class CPlayBackMdl : public CProcessBase, public IPlaybackListener
{
public:
    explicit CPlayBackMdl(CProcessBase* parent);
    // Waits for the searches still asking their devices, without limit.
    ~CPlayBackMdl() override;

    void StartThread(QThread::Priority priority) override;
    // Stops the module's thread, starts no queued request any more (dropped unanswered)
    // and waits at most waitMs (ULONG_MAX: 5000 ms) for the requests still asking.
    bool StopThread(unsigned long waitMs = ULONG_MAX) override;

    // The library's end, once the module's thread has ended: each playback's and
    // download's stop goes to its device on a thread of `gang`; a download's file is
    // closed whole. A device whose request still runs (woken by the device libraries'
    // shut-down, waited for a little) keeps its sessions until the module goes. The
    // sessions are freed with the module.
    void StopTransfers(CSideBySide& gang);

    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;
    int OnResponse(ModuleMessage& response, ModuleMessage& request) override;
    int OnPlaybackNotify(int event, CPlaybackSession* session, unsigned value) override;

    // Adapters report search pages here, on their own threads. user holds the query id
    // (high half) and the device id (low half), as SearchUser packs them.
    static void SearchResultCallback(int32_t loginHandle, RecordFileInfo* files, int32_t count, intptr_t user);
    static intptr_t SearchUser(int32_t deviceId, int32_t queryId);

    static QByteArray SessionKey(int32_t deviceId, int32_t channel, int32_t mode);
    // Tests: whether a session exists under the key, and whether it runs.
    bool HasSession(int32_t deviceId, int32_t channel, int32_t mode, bool* running = nullptr);

private:
    // Runs on the device's strand; marks the device busy meanwhile.
    void PostForDevice(int32_t deviceId, std::function<void()> run);
    // Runs a request's handler on the device's strand and answers its result there
    // unless the handler has (0).
    void Serve(int32_t deviceId, const ModuleMessage& m, std::function<int()> handler);
    int OnSearch(const ModuleMessage& m);
    // On the device's strand: the device's adapter is asked for the records.
    int AskForRecords(const ModuleMessage& m, RecordQuery query, int32_t queryId);
    void OnSearchResult(int32_t deviceId, int32_t queryId, const RecordFileInfo* files, int32_t count);
    // On the module's thread: the task as the request finds it, then to the device's strand.
    int OnStartByFile(const ModuleMessage& m);
    int OnStartByTime(const ModuleMessage& m);
    int OnStopByFile(const ModuleMessage& m);
    int OnStopByTime(const ModuleMessage& m);
    int OnPause(const ModuleMessage& m);
    int OnSeek(const ModuleMessage& m);
    int OnStep(const ModuleMessage& m);
    // On the device's strand.
    // asked: when the module's thread took the start (CPlaybackSession::AskPane).
    int StartByFile(const ModuleMessage& m, const PlaybackFileTask& task, uint64_t asked);
    int StartByTime(const ModuleMessage& m, const DownloadByTimeTask& task, uint64_t asked);
    int StopByFile(const ModuleMessage& m, const PlaybackFileTask& task, int32_t deviceId, int32_t channel);
    int StopByTime(const ModuleMessage& m, const DownloadByTimeTask& task);
    int Pause(const ModuleMessage& m, int32_t deviceId, int32_t channel);
    int Seek(const ModuleMessage& m, const PlaybackFileTask& task);
    int Step(const ModuleMessage& m, const PlaybackFileTask& task);
    void ApplyNotify(const ModuleMessage& m);
    int Answer(const ModuleMessage& request, int result);

    CPlaybackSession* FindSession(const QByteArray& key);
    CPlaybackSession* FindOrCreateSession(const QByteArray& key);
    void RemoveSession(const QByteArray& key);

    QMutex m_sessionLock;
    std::map<QByteArray, CPlaybackSession*> m_sessions;
    std::set<int32_t> m_busy;  // devices whose strand runs a task, under m_sessionLock
    bool m_transfersStopped = false;  // under m_sessionLock
    // Guards the query id and, with it, the results' clear and each page's store (a leaf:
    // no device call runs under it).
    QMutex m_resultLock;
    int32_t m_queryId = -1;
    // Last member: its workers end before the rest of the module goes.
    CDeviceStrands m_strands;
};
