#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "cprocessbase.h"

class CMyThread;

// Housekeeping of PC recordings: picks the record folder with room, stops local
// recording when no folder has any, recycles the oldest recordings when allowed and
// applies the window record plans. It takes no messages; its work runs on threads
// of its own, which stopRecordThread ends.
class CRecordMdl : public CProcessBase
{
public:
    // What the watch does to the recordings. The library's preview handle gives the
    // requests (they pass its window records); tests replace them. One left empty
    // does nothing, except recycle, which then deletes through the storage store.
    struct Actions
    {
        // Ends every local recording as its own stop would; how many it ended.
        std::function<int()> stopAllRecord;
        std::function<void()> recycle;        // delete the oldest recordings
        std::function<void(int32_t window, const QByteArray& folder)> startPlanRecord;
        std::function<void(int32_t window)> stopPlanRecord;
    };

    // What the operator is told when recordings end for want of room.
    static constexpr char kDiskFullText[] = "Local recording stopped: the record disk is full";

    explicit CRecordMdl(CProcessBase* parent, Actions actions = {});
    ~CRecordMdl() override;

    void stopRecordThread();
    void startRecordThread();

    // Free MiB of the disk of a record folder beyond the reserve; a disk that cannot
    // be measured counts as empty of room.
    static qint64 DiskRoom(const QByteArray& disk, qint64 reserve);

    // The record folder that takes the recordings: the first with more than 1024 MiB
    // beyond the reserve (roomy), else the last with some room. Without either, disk is
    // empty and room is 0 or less.
    struct DiskChoice
    {
        QByteArray disk;
        qint64 room = 0;
        bool roomy = false;
    };
    static DiskChoice ChooseDisk(const QList<QByteArray>& disks, qint64 reserve);

    // The disk watch measures again now, not after its pause (the settings changed).
    void MeasureSoon();

    // Passes of the disk watch so far.
    int Passes() const { return m_passes.load(); }

    // Tests: the pauses of the disk watch (1000 ms, 5000 ms without disks) and of the
    // plan pass (5000 ms); 0 keeps a pause as it is.
    static void SetPeriodsForTest(int passMs, int noDiskMs, int planMs);

private:
    static constexpr qint64 kRoomMiB = 1024;  // room below which space runs short

    static int32_t DiskLoop(intptr_t user);
    static int32_t PlanLoop(intptr_t user);
    static int32_t RecycleOnce(intptr_t user);
    // Starts or stops each window's plan recording for the time now.
    void ApplyPlans();
    // One pass of the disk watch; returns how long to wait before the next.
    int DiskPass();
    void NotifyNoRoom();
    // Waits up to ms, or until *wake is set (then cleared); false when the module is stopping.
    bool Pause(int ms, bool* wake = nullptr);

    CMyThread* planThread;
    std::atomic<bool> stopFlag{false};
    CMyThread* diskThread;
    CMyThread* recycleThread;

    Actions m_actions;
    bool m_lookedAtDisks = false;  // the disk thread's own
    bool m_toldNoRoom = false;     // the disk thread's own: until some room is back
    std::atomic<int> m_passes{0};
    std::mutex m_pauseLock;
    bool m_passWanted = false;  // under m_pauseLock
    std::condition_variable m_pauseWake;
};
