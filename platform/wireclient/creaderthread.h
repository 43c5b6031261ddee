#pragma once

// The reader thread of one link. Its start and its end may come from different threads:
// a library's cleanup closes a login's link while the login starts its reader, or while
// another close ends it; and the reader may end its own link.

#include <atomic>
#include <mutex>
#include <thread>

class CReaderThread
{
public:
    CReaderThread() = default;
    // The reader holds its link while it runs, so only one that ended (or one that ends
    // its link from its own thread) is left here.
    ~CReaderThread()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }
    CReaderThread(const CReaderThread&) = delete;
    CReaderThread& operator=(const CReaderThread&) = delete;

    // Runs body on the reader thread unless closed() holds, asked under the lock that End
    // takes: a link closed meanwhile gets no reader.
    template <typename Closed, typename Body>
    void Start(Closed closed, Body body)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (closed())
            return;
        m_thread = std::thread([this, body = std::move(body)]() mutable {
            m_id = std::this_thread::get_id();
            body();
        });
    }
    bool OnIt() const { return std::this_thread::get_id() == m_id.load(); }
    // Joins the reader; from the reader itself, lets it run out. Taken out under the
    // lock and joined outside it, so that a second End does not wait for the first.
    void End()
    {
        std::thread reader;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            reader = std::move(m_thread);
        }
        if (!reader.joinable())
            return;
        if (OnIt())
            reader.detach();
        else
            reader.join();
    }

private:
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<std::thread::id> m_id{};
};
