#include "renderbridge.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

struct Entry
{
    IRenderSink* sink = nullptr;
    int running = 0;  // calls into the sink now
};

struct Registry
{
    std::mutex lock;
    std::condition_variable idle;  // a call into some sink ended
    // An entry lives until Unregister has waited out its running calls.
    std::map<void*, Entry*> windows;
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

// Holds the window's entry busy for the duration of one call into its sink, so that
// Unregister can wait for it. Empty when the window has no sink.
class CallGuard
{
public:
    explicit CallGuard(void* window)
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> l(r.lock);
        auto it = r.windows.find(window);
        if (it != r.windows.end()) {
            m_entry = it->second;
            ++m_entry->running;
        }
    }
    ~CallGuard()
    {
        if (!m_entry)
            return;
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> l(r.lock);
        if (--m_entry->running == 0)
            r.idle.notify_all();
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    IRenderSink* Sink() const { return m_entry ? m_entry->sink : nullptr; }

private:
    Entry* m_entry = nullptr;
};

}  // namespace

IRenderSink::~IRenderSink() = default;

bool CRenderBridge::Register(void* window, IRenderSink* sink)
{
    if (window == nullptr || sink == nullptr)
        return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> l(r.lock);
    auto it = r.windows.find(window);
    if (it != r.windows.end())
        return it->second->sink == sink;
    r.windows.emplace(window, new Entry{sink, 0});
    return true;
}

void CRenderBridge::Unregister(void* window)
{
    Registry& r = TheRegistry();
    std::unique_lock<std::mutex> l(r.lock);
    auto it = r.windows.find(window);
    if (it == r.windows.end())
        return;
    // Out of the map first: no new call finds the sink; then wait for those running.
    // A sink must therefore not unregister its own window from inside a call.
    Entry* entry = it->second;
    r.windows.erase(it);
    r.idle.wait(l, [&] { return entry->running == 0; });
    delete entry;
}

bool CRenderBridge::IsRegistered(void* window)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> l(r.lock);
    return r.windows.count(window) != 0;
}

QSize CRenderBridge::TargetSize(void* window)
{
    CallGuard call(window);
    return call.Sink() ? call.Sink()->TargetSize() : QSize();
}

bool CRenderBridge::Present(void* window, const QImage& frame)
{
    CallGuard call(window);
    if (!call.Sink())
        return false;
    call.Sink()->PresentFrame(frame);
    return true;
}

void CRenderBridge::Clear(void* window)
{
    CallGuard call(window);
    if (call.Sink())
        call.Sink()->ClearFrame();
}
