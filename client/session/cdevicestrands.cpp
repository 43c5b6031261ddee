#include "cdevicestrands.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

// A wait of "no limit" stays a wait: the deadline must not overflow the clock.
std::chrono::steady_clock::time_point DeadlineIn(unsigned long ms)
{
    constexpr unsigned long kLongestMs = 24ul * 3600 * 1000;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(ms, kLongestMs));
}

std::atomic<int> g_failStarts{0};

bool StartFailsForTest()
{
    int left = g_failStarts.load();
    while (left > 0 && !g_failStarts.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

}  // namespace

CDeviceStrands::CDeviceStrands(int maxWorkers, unsigned long idleMs)
    : m_maxWorkers(size_t(std::max(1, maxWorkers)))
    , m_idle(std::chrono::milliseconds(std::max(1ul, idleMs)))
{
}

CDeviceStrands::~CDeviceStrands()
{
    Shutdown();
}

void CDeviceStrands::Post(int64_t key, Task run, Task drop)
{
    // No join here: an ended worker's thread-locals may take a lock the caller holds
    // (the store's connections). The next worker to end idle, or Shutdown, joins it.
    bool queued = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_stopped) {
            queued = true;
            Strand& strand = m_strands[key];
            strand.queue.push_back({std::move(run), std::move(drop)});
            if (!strand.active && strand.queue.size() == 1) {
                m_readyKeys.push_back(key);
                m_ready.notify_one();
            }
            // Also for a strand that became ready earlier while no worker could start.
            StartWorkers();
        }
    }
    if (!queued && drop)
        drop();
}

void CDeviceStrands::StartWorkers()
{
    // Each ready strand needs a free worker, or it would wait for another device's task
    // to end.
    while (!m_stopped && m_readyKeys.size() > size_t(m_waiting + m_starting) && m_workers.size() < m_maxWorkers) {
        try {
            if (StartFailsForTest())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            // The worker takes the lock before it looks itself up: it is in the map by then.
            std::thread worker([this] { Work(); });
            const std::thread::id id = worker.get_id();
            m_workers.emplace(id, std::move(worker));
            ++m_starting;
        } catch (const std::system_error&) {
            // Out of threads: the strand waits for a worker that is free, or for the next
            // Post, task's end or Kick to start one.
            return;
        }
    }
}

void CDeviceStrands::Kick()
{
    std::lock_guard lock(m_lock);
    StartWorkers();
}

void CDeviceStrands::Join(std::vector<std::thread>& gone)
{
    for (std::thread& worker : gone)
        worker.join();
    gone.clear();
}

void CDeviceStrands::Work()
{
    std::unique_lock lock(m_lock);
    --m_starting;
    for (;;) {
        ++m_waiting;
        // A strand left without a worker when one could not start gets one now.
        StartWorkers();
        const bool woken =
            m_ready.wait_for(lock, m_idle, [this] { return m_ending || (!m_stopped && !m_readyKeys.empty()); });
        --m_waiting;
        if (m_ending)
            return;
        if (!woken) {
            // Idle: this worker goes. It joins those that went before it, so that at most
            // one ended worker waits for its join (its stack kept meanwhile).
            std::vector<std::thread> gone;
            gone.swap(m_gone);
            auto self = m_workers.find(std::this_thread::get_id());
            m_gone.push_back(std::move(self->second));
            m_workers.erase(self);
            ++m_ended;
            lock.unlock();
            Join(gone);
            return;
        }
        const int64_t key = m_readyKeys.front();
        m_readyKeys.pop_front();
        auto it = m_strands.find(key);
        Item item = std::move(it->second.queue.front());
        it->second.queue.pop_front();
        it->second.active = true;
        ++m_running;
        lock.unlock();
        item.run();
        item = {};  // what the task holds is freed before its strand goes on
        lock.lock();
        --m_running;
        // An active strand stays in the map, so the iterator still names it.
        it->second.active = false;
        if (it->second.queue.empty())
            m_strands.erase(it);
        else
            m_readyKeys.push_back(key);  // behind the strands that waited meanwhile
        m_done.notify_all();
    }
}

void CDeviceStrands::Stop()
{
    std::vector<Item> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_readyKeys.clear();
        for (auto it = m_strands.begin(); it != m_strands.end();) {
            for (Item& item : it->second.queue)
                dropped.push_back(std::move(item));
            it->second.queue.clear();
            it = it->second.active ? std::next(it) : m_strands.erase(it);
        }
        m_done.notify_all();
    }
    for (Item& item : dropped) {
        if (item.drop)
            item.drop();
    }
}

void CDeviceStrands::Resume()
{
    std::lock_guard lock(m_lock);
    if (!m_ending)
        m_stopped = false;
}

bool CDeviceStrands::WaitRunning(unsigned long ms)
{
    std::unique_lock lock(m_lock);
    return m_done.wait_until(lock, DeadlineIn(ms), [this] { return m_running == 0; });
}

bool CDeviceStrands::WaitIdle(unsigned long ms)
{
    std::unique_lock lock(m_lock);
    return m_done.wait_until(lock, DeadlineIn(ms), [this] { return m_strands.empty(); });
}

bool CDeviceStrands::StopWithin(unsigned long waitMs, const std::function<bool(unsigned long)>& stopThread)
{
    const auto deadline = DeadlineIn(waitMs);
    Stop();
    if (!stopThread(waitMs))
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return WaitRunning((unsigned long)std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void CDeviceStrands::Shutdown()
{
    Stop();
    std::vector<std::thread> workers;
    {
        std::unique_lock lock(m_lock);
        m_done.wait(lock, [this] { return m_running == 0; });
        m_ending = true;
        m_ready.notify_all();
        for (auto& [id, worker] : m_workers)
            workers.push_back(std::move(worker));
        m_workers.clear();
        for (std::thread& worker : m_gone)
            workers.push_back(std::move(worker));
        m_gone.clear();
    }
    Join(workers);
}

int CDeviceStrands::Running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

int CDeviceStrands::Workers() const
{
    std::lock_guard lock(m_lock);
    return int(m_workers.size());
}

int64_t CDeviceStrands::WorkersEnded() const
{
    std::lock_guard lock(m_lock);
    return m_ended;
}

void CDeviceStrands::FailThreadStartsForTest(int count)
{
    g_failStarts.store(std::max(0, count));
}
