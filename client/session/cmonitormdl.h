#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "cdevicestrands.h"
#include "cprocessbase.h"

class CMyThread;
class CSideBySide;
class CRealSession;

// Worker module for live view: one live session per device channel, local recording
// of live streams, snapshots, sound, colour, volume, zoom and render switching. The
// module's thread does the local work (decoding channels, windows, recording files, the
// session table); what asks a device (a stream's start and stop, a snapshot, a key
// frame) runs on the device's strand, so that a device that keeps its answer holds no
// other device's pane.
class CMonitorMdl : public CProcessBase
{
public:
    explicit CMonitorMdl(CProcessBase* parent);
    // Waits for the device calls still running, without limit.
    ~CMonitorMdl() override;

    void StartThread(QThread::Priority priority) override;
    // Stops the module's thread, starts no queued device call any more and waits at most
    // waitMs (ULONG_MAX: 5000 ms) for those still running. True when the thread has
    // ended and no device call runs.
    bool StopThread(unsigned long waitMs = ULONG_MAX) override;
    // Waits at most ms until no device call is queued or runs; true when so.
    bool WaitForDeviceCalls(unsigned long ms) { return m_strands.WaitIdle(ms); }

    // The library's end, once the module's thread has ended: recordings end and their
    // files close, housekeeping stops, and each live stream's stop goes to its device
    // on a thread of `gang`. The sessions are freed with the module.
    void StopStreams(CSideBySide& gang);

    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;
    int OnResponse(ModuleMessage& response, ModuleMessage& request) override;

    // The user's device list is gone: opens and snapshots asked before, still queued or
    // waiting for a login of its devices, fail and never run, since the next user's
    // devices take the same ids.
    void ForgetDevices();

    // 1 while the module writes a plan recording of the device channel. Never waits
    // for the session lock.
    int IsRecording(int32_t deviceId, int32_t channel) const;

    // One housekeeping pass at `now` (seconds since 1970).
    void RotateRecordings(qint64 now);
    bool HousekeeperRunning() const;

    // Tests: the session of a key, and how many there are (sessions whose stream still
    // stops not counted). Use under no other lock.
    CRealSession* FindSession(const QByteArray& key) const;
    size_t SessionCount() const;
    // Tests: the session lock itself.
    QMutex* SessionLock() const { return m_sessionLock; }

private:
    static int32_t HousekeepingLoop(intptr_t user);

    CRealSession* Find(const QByteArray& key) const;  // with m_sessionLock held

    // On the device's strand: the stream of an open, then its answer when the pane still
    // wants it.
    void ConnectLive(CRealSession* session, uint64_t ticket, void* windowHandle);
    // A session out of the table (m_sessionLock held): its stream stops on its device's
    // strand, and then it is freed. Its open under way, if any, is never answered.
    void Retire(CRealSession* session);
    // The local half of a close (m_sessionLock held): recordings reported, the decoding
    // channel stopped, the session out of the table and retired.
    void CloseLocally(const QByteArray& key, CRealSession* session, bool manual = true);
    // The opens under way in the window, except `keep`'s, end unanswered: a close or
    // another open of the window is its one answer (m_sessionLock held). How many.
    int CancelOpensInWindow(int32_t window, const CRealSession* keep);
    // On the device's strand: the snapshot, of the pane's picture or of a stream of its own.
    void TakeSnapshot(const ModuleMessage& message, const QByteArray& path, uint64_t deviceList);
    // A file begun asks its device for a key frame, on the device's strand.
    void AskKeyFrameLater(int32_t deviceId, const QByteArray& key);
    // The end has begun: a snapshot's picture wait ends.
    void WakeSnapshots();
    // Keeps the lock-free recording view in step with a session (m_sessionLock held).
    void UpdateRecordingState(const QByteArray& key, const CRealSession* session);
    void StartHousekeeper();
    // Ends the plan recordings and tells the housekeeping thread to end, once; does not
    // wait for it.
    void EndHousekeeping();
    // The same, and waits for the thread.
    void StopHousekeeper();

    // deviceList: the one the open came from (m_deviceList when it came now).
    void HandleOpenVideo(ModuleMessage& message, uint64_t deviceList);
    int HandleCloseVideoByWndNo(ModuleMessage& message);
    int HandleCloseVideoByCamera(ModuleMessage& message);
    int HandleCloseVideoByDevID(ModuleMessage& message);
    void HandleDeviceOffline(ModuleMessage& message);
    int HandleStartManualRecord(ModuleMessage& message);
    int HandleStopManualRecord(ModuleMessage& message);
    int HandleStartPlanRecord(ModuleMessage& message);
    int HandleStopPlanRecord(ModuleMessage& message);
    int StopAllRecord();
    // deviceList: as for HandleOpenVideo.
    int HandleCapture(ModuleMessage& message, uint64_t deviceList);
    void HandleOpenSound(ModuleMessage& message);
    void HandleCloseSound(ModuleMessage& message);
    void HandleSetColor(ModuleMessage& message);
    void HandleSetVolume(ModuleMessage& message);
    void HandleGetVolume(ModuleMessage& message);
    void HandleDisplayRegion(ModuleMessage& message);
    void HandleSetRenderStatus(ModuleMessage& message);
    void HandleAttachWindow(ModuleMessage& message);

    // Parks a waiting open or snapshot and asks the login module for its device.
    void RequestLogin(const ModuleMessage& message, uint64_t deviceList);
    // A waiting open or snapshot is parked with the device list it came from; false, and
    // its asker told, when that list is gone (ForgetDevices).
    bool ParkWaiting(const ModuleMessage& message, uint64_t deviceList, int* key = nullptr);
    struct Parked
    {
        ModuleMessage message;
        uint64_t deviceList;
    };
    std::vector<Parked> TakeParked(const std::function<bool(const ModuleMessage&)>& which);
    std::vector<Parked> TakeParkedOpens(const std::function<bool(const ModuleMessage&)>& which);
    // A waiting open's window, or a waiting snapshot's asker, hears that it failed.
    void TellListGone(const ModuleMessage& message);
    // Drops the opens parked for a login that `which` accepts, for a close or a new open
    // of their window: the login's answer must not open a stream in a pane closed since,
    // or one that shows another channel now. The close's or the new open's answer is
    // the only one the window gets. How many were dropped.
    int DropParkedOpens(const std::function<bool(const ModuleMessage&)>& which);
    // The device logged in (the login module tells of every login): the opens parked for
    // it run, in the order they came.
    void ResumeOpens(int32_t deviceId);
    void Answer(const ModuleMessage& request, int result);
    void SendOpenAnswer(int32_t result, int32_t stream, int32_t window, int32_t channel, int32_t device);
    void NotifyLoginDone(int32_t device);
    void NotifyRecordFile(const CRealSession& session, bool manual, bool cut);
    void NotifyVolume(int32_t device, int32_t channel, int32_t volume);
    void NotifySoundState(int32_t device, int32_t channel, bool on);
    void NotifyColorSet(int32_t device, int32_t channel);
    // Stops and reports what the session records, its manual recording only when
    // `manual` (m_sessionLock held).
    void ReportRecordings(const QByteArray& key, CRealSession& session, bool manual = true);
    // Code 154 announces each closed session (callbacks, open-channel map) and ends the
    // opens under way too; a device that went offline closes the playing ones silently.
    // Called with the session lock held.
    void CloseSessionsOfDevice(int32_t deviceId, bool announce);

    // One more at each ForgetDevices: the device list a waiting open or snapshot came from.
    std::atomic<uint64_t> m_deviceList{0};
    // The list the opens and snapshots now coming off the queue were asked with (the
    // module's thread only): a switch's turn in the queue moves it on.
    uint64_t m_askedList = 0;

    std::map<QByteArray, CRealSession*> m_sessions;
    // Under the session lock, as the table: the opens under way, by session.
    struct PendingOpen
    {
        uint64_t ticket;
        uint64_t deviceList;
        int32_t stream;
        int32_t window;
        // One for each open of the stream into the window asked meanwhile: each is
        // answered, as when they ran one after another.
        int answers;
        QList<QByteArray> capturePaths;  // the pictures asked for after the open
    };
    std::map<CRealSession*, PendingOpen> m_opening;
    uint64_t m_openSeq = 0;
    // Out of the table, their streams still to stop on their strands; the end stops
    // them and the module frees them.
    std::set<CRealSession*> m_retired;
    bool m_ending = false;  // StopStreams has begun: no strand frees a session any more
    QMutex* m_sessionLock;
    CMyThread* m_housekeeper;
    std::atomic<bool> m_housekeeperStop{false};

    // Wakes the housekeeping loop out of its pause when it has to end.
    std::mutex m_pauseLock;
    std::condition_variable m_pauseWake;
    // Plan recording starts asked for while no record disk is set: the housekeeping
    // thread refuses each once its pause is over, and the queue goes on meanwhile.
    struct WaitingStart
    {
        std::chrono::steady_clock::time_point due;
        ModuleMessage request;
    };
    std::vector<WaitingStart> m_waitingStarts;  // under m_pauseLock
    void AnswerWaitingStarts(std::chrono::steady_clock::time_point now);

    // Keys whose plan recording runs, readable without the session lock.
    mutable QMutex m_recordingLock;
    std::set<QByteArray> m_recordingKeys;

    // The hidden snapshot channel serves one snapshot at a time: held from the picture
    // wait to the channel's stop, never across a device call.
    std::mutex m_snapshotLock;
    // Cuts a snapshot's picture wait short at the end.
    std::mutex m_stopWakeLock;
    std::condition_variable m_stopWake;
    std::atomic<bool> m_stopping{false};

    // Last member: its workers end before the rest goes.
    CDeviceStrands m_strands;
};
