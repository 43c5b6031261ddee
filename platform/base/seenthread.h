#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

// A thread whose end the race detector sees. QThread::wait answers for a thread it
// finds finished from inside Qt, under a lock the detector cannot see, so what the
// thread did would look unordered with what its owner does after the wait. Subclasses
// put their work in Run() (the default runs an event loop); owners wait through this
// class, whose wait() hides QThread's.
class CSeenThread : public QThread
{
public:
    using QThread::QThread;

    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        if (!QThread::wait(deadline))
            return false;
        m_ended.load(std::memory_order_acquire);
        return true;
    }
    bool wait(unsigned long ms) { return wait(QDeadlineTimer(qint64(ms))); }

protected:
    virtual void Run() { QThread::run(); }
    // What a destructor reads of the thread's state after its own check that the
    // thread has ended.
    void SeenEnded() const { m_ended.load(std::memory_order_acquire); }

private:
    void run() final
    {
        Run();
        // A thread may be started again: the exchange takes up the earlier run's end,
        // so a wait on the last run also orders what the earlier runs did.
        m_ended.exchange(true, std::memory_order_acq_rel);
    }

    std::atomic<bool> m_ended{false};
};
