#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Tasks by device on a bounded pool of workers. The tasks of one key form its strand:
// they run one at a time, in the order they were posted, on whichever worker is free;
// the strands of different keys run side by side. A worker is started when a task is
// ready and no worker is free, up to the bound, and goes after idleMs with nothing to do,
// so that a bound as large as the number of keys costs threads only while they work.
class CDeviceStrands
{
public:
    using Task = std::function<void()>;
    static constexpr unsigned long kIdleMs = 10000;

    explicit CDeviceStrands(int maxWorkers, unsigned long idleMs = kIdleMs);
    ~CDeviceStrands();
    CDeviceStrands(const CDeviceStrands&) = delete;
    CDeviceStrands& operator=(const CDeviceStrands&) = delete;

    // Queues run on the key's strand. A task that will never run (posted while stopped,
    // or still queued at a stop) has its drop called instead, so that it frees what it owns.
    void Post(int64_t key, Task run, Task drop = {});
    // From here on no queued task starts: each one's drop runs, on the caller's thread.
    // Tasks already running go on.
    void Stop();
    // Takes tasks again after a Stop.
    void Resume();
    // Waits at most ms until no task runs; true when none runs.
    bool WaitRunning(unsigned long ms);
    // Waits at most ms until no task is queued or runs; true when so.
    bool WaitIdle(unsigned long ms);
    // A module's bounded stop: Stop, then stopThread(waitMs) ends the module's own
    // thread, and what is left of waitMs goes to the tasks still running (none when the
    // thread did not end). True when the thread ended and no task runs.
    bool StopWithin(unsigned long waitMs, const std::function<bool(unsigned long)>& stopThread);
    // Stop, then waits without limit for the running tasks and ends the workers. Never
    // called from a task.
    void Shutdown();

    // Starts workers for ready strands that have none, as when a worker could not be
    // started (out of threads). Each Post and each task's end does so too; a module with
    // a timer of its own calls it there, so that a task posted while no worker could
    // start still runs without a later Post.
    void Kick();

    int Running() const;
    // Workers alive now, idle ones included.
    int Workers() const;
    // How many workers ended idle since the start.
    int64_t WorkersEnded() const;

    // Tests: the next count worker starts fail, in every pool of the process.
    static void FailThreadStartsForTest(int count);

private:
    struct Item
    {
        Task run;
        Task drop;
    };
    struct Strand
    {
        std::deque<Item> queue;
        bool active = false;  // a worker runs one of its tasks
    };

    void Work();
    // With m_lock held: a worker for each ready strand no waiting worker will take, up to the bound.
    void StartWorkers();
    // Joins the workers that went idle and ended; called under no lock.
    static void Join(std::vector<std::thread>& gone);

    const size_t m_maxWorkers;
    const std::chrono::milliseconds m_idle;
    mutable std::mutex m_lock;
    std::condition_variable m_ready;  // a strand became ready, or the workers end
    std::condition_variable m_done;   // a task ended
    std::map<int64_t, Strand> m_strands;  // keys with a task queued or running
    std::deque<int64_t> m_readyKeys;      // strands with a task queued and none running
    std::map<std::thread::id, std::thread> m_workers;
    std::vector<std::thread> m_gone;  // workers that ended idle, not joined yet
    int m_waiting = 0;  // workers waiting for a ready strand
    int m_running = 0;
    int64_t m_ended = 0;  // workers that ended idle
    int m_starting = 0;   // workers started that have not waited for a task yet
    bool m_stopped = false;
    bool m_ending = false;
};
