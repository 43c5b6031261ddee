/*
 * Passes device alarms from the event thread to a worker thread and back to the hub as reports.
 * PostAlarm copies each alarm into a bounded queue under m_queueLock, and Run takes them out one
 * per pass and hands them to ForwardAlarm outside the lock. The queue has no wake-up, so an idle
 * worker polls it. Drops are counted where alarms are posted and logged by the worker.
 */
#include "calarmhandle.h"

#include "ccallbackcenter.h"
#include "cwritelogthread.h"
#include "messagenames.h"

namespace {
constexpr unsigned long kIdleSleepMs = 10;
std::atomic<CAlarmHandle*> g_instance{nullptr};
}  // namespace

CAlarmHandle* CAlarmHandle::GetInstance()
{
    CAlarmHandle* handle = g_instance.load();
    if (!handle) {
        handle = new CAlarmHandle;
        g_instance.store(handle);
        handle->StartThread(QThread::InheritPriority);
    }
    return handle;
}

bool CAlarmHandle::Exists()
{
    return g_instance.load() != nullptr;
}

// The pointer is cleared before the delete, so Exists() is already false while the destructor
// waits for the thread. With no handle, this deletes null and does nothing.
void CAlarmHandle::Shutdown()
{
    // Only the event thread makes a handle, and it has stopped by now.
    delete g_instance.exchange(nullptr);
}

// The thread must have ended before the members go, since Run uses the queue and its lock. The
// last clear takes alarms posted after StopThread emptied the queue.
CAlarmHandle::~CAlarmHandle()
{
    StopThread(ULONG_MAX);
    wait();
    QMutexLocker lock(&m_queueLock);
    m_queue.clear();
}

void CAlarmHandle::StartThread(QThread::Priority priority)
{
    // A handle stopped before runs again.
    if (isRunning())
        return;
    // Must come before start: a flag left set by StopThread would end Run at once.
    m_stop.store(false);
    start(priority);
}

bool CAlarmHandle::StopThread(unsigned long ms)
{
    {
        // The lock is let go before the wait below; Run needs it to finish its pass, and holding
        // it would block both threads.
        QMutexLocker lock(&m_queueLock);
        m_queue.clear();
    }
    m_stop.store(true);
    return wait(ms == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(ms)));
}

void CAlarmHandle::PostAlarm(const ClientMessage& message)
{
    QMutexLocker lock(&m_queueLock);
    // At 10000 queued alarms the oldest goes and the new one takes its place, so the size stays
    // 10000. Run resets the first counter when it logs; the second keeps the total.
    if (m_queue.size() >= kQueueLimit) {
        m_queue.pop_front();
        ++m_droppedUnlogged;
        ++m_droppedTotal;
    }
    m_queue.push_back(message);
}

size_t CAlarmHandle::QueuedCount() const
{
    QMutexLocker lock(&m_queueLock);
    return m_queue.size();
}

void CAlarmHandle::ForwardAlarm(const ClientMessage& alarm)
{
    ClientMessage report;
    report.w[msgword::kCode] = msgcode::kAlarmReport;
    report.w[msgword::kKind] = kKindNotify;
    report.w[msgword::kChannel] = alarm.w[msgword::kChannel];
    report.w[alarmreport::kAlarmKind] = alarm.w[devicealarm::kAlarmKind];
    report.w[msgword::kDevice] = alarm.w[msgword::kDevice];
    report.w[alarmreport::kTime] = alarm.w[devicealarm::kTime];
    report.w[alarmreport::kStatus] = alarm.w[devicealarm::kStatus];
    // After the library's tear-down there is no hub to report to; do not create one.
    if (CCallbackCenter::Exists())
        CCallbackCenter::GetInstance()->PushEvent(report);
}

void CAlarmHandle::Run()
{
    while (!m_stop.load()) {
        ClientMessage message;
        bool taken = false;
        int64_t dropped = 0;
        {
            QMutexLocker lock(&m_queueLock);
            // Reads and zeroes the count under the lock that PostAlarm holds to raise it, so no
            // drop is lost between the two.
            std::swap(dropped, m_droppedUnlogged);
            if (!m_queue.empty()) {
                message = m_queue.front();
                m_queue.pop_front();
                taken = true;
            }
        }
        // One line per pass, however many went: a flood must not flood the log too.
        if (dropped > 0)
            CWriteLogThread::GetInstance()->AppendLog(
                QStringLiteral("Alarm queue full: %1 oldest alarms dropped").arg(dropped));
        // Sleeps only when the queue was empty, so a backlog is worked off without pauses.
        if (!taken) {
            QThread::msleep(kIdleSleepMs);
            continue;
        }
        if (message.Code() == msgcode::kDeviceAlarm)
            ForwardAlarm(message);
    }
}
