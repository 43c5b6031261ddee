#pragma once

#include <QMutex>

#include <atomic>
#include <deque>

#include "clientmessage.h"
#include "seenthread.h"

// Relays device alarm notifications to the user callback: the event thread hands each
// one over and this thread posts an alarm report back onto the hub's event queue, so
// the callback still runs on the event thread, in the order the alarms arrived.
class CAlarmHandle : public CSeenThread
{
public:
    // The first call creates the handle and starts its thread. Event thread only.
    static CAlarmHandle* GetInstance();
    static bool Exists();
    // The library stops: the thread ends and the handle goes; the next alarm makes a new one.
    static void Shutdown();

    // Alarms a device floods in beyond this are dropped, the oldest first.
    static constexpr size_t kQueueLimit = 10000;

    void PostAlarm(const ClientMessage& message);
    void ForwardAlarm(const ClientMessage& alarm);
    virtual void StartThread(QThread::Priority priority);
    // Drops what is queued, then waits at most ms for the thread; whether it ended.
    virtual bool StopThread(unsigned long ms);

    size_t QueuedCount() const;
    // Alarms dropped because the queue was full, since the handle was made.
    int64_t DroppedCount() const { return m_droppedTotal.load(); }

protected:
    void Run() override;

private:
    CAlarmHandle() = default;
    ~CAlarmHandle() override;

    std::atomic<bool> m_stop{false};
    mutable QMutex m_queueLock;
    std::deque<ClientMessage> m_queue;
    int64_t m_droppedUnlogged = 0;  // under the queue lock
    std::atomic<int64_t> m_droppedTotal{0};
};
