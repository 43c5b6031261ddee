#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Calls that may each wait on a device run side by side, one thread each, so that the
// slowest one, not their sum, sets how long they take. The waits are bounded; the
// threads are always joined before this goes.
class CSideBySide
{
public:
    CSideBySide() = default;
    ~CSideBySide() { Wait(); }
    CSideBySide(const CSideBySide&) = delete;
    CSideBySide& operator=(const CSideBySide&) = delete;

    void Run(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_lock);
            ++m_running;
        }
        m_threads.emplace_back([this, job = std::move(job)] {
            job();
            std::lock_guard lock(m_lock);
            if (--m_running == 0)
                m_done.notify_all();
        });
    }

    // true when every job has returned within the time given.
    bool WaitFor(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_lock);
        return m_done.wait_for(lock, bound, [this] { return m_running == 0; });
    }

    void Wait()
    {
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
        m_threads.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_running = 0;
    std::vector<std::thread> m_threads;
};
