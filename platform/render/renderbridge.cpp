#include "renderbridge.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

// One registered window. Its own lock guards the calls into the sink, so that players
// of different panes never meet on a lock.
struct SRenderEntry
{
    explicit SRenderEntry(IRenderSink* s) : sink(s) {}

    IRenderSink* const sink;
    std::mutex lock;
    std::condition_variable idle;  // the last running call ended
    int running = 0;               // calls into the sink now
    bool live = true;              // false once unregistered: no new call starts
};

namespace {

struct Registry
{
    std::mutex lock;
    std::map<void*, std::shared_ptr<SRenderEntry>> windows;
    // Counts registrations and removals, so that a target looks again only after one.
    std::atomic<uint64_t> generation{1};
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

bool EnterEntry(SRenderEntry& entry)
{
    std::lock_guard<std::mutex> l(entry.lock);
    if (!entry.live)
        return false;
    ++entry.running;
    return true;
}

void LeaveEntry(SRenderEntry& entry)
{
    std::lock_guard<std::mutex> l(entry.lock);
    if (--entry.running == 0 && !entry.live)
        entry.idle.notify_all();
}

std::shared_ptr<SRenderEntry> FindEntry(void* window, uint64_t* generation)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> l(r.lock);
    if (generation != nullptr)
        *generation = r.generation.load(std::memory_order_relaxed);
    auto it = r.windows.find(window);
    return it != r.windows.end() ? it->second : nullptr;
}

// Holds the window's entry busy for the duration of one call into its sink, so that
// Unregister can wait for it. Empty when the window has no sink.
class CallGuard
{
public:
    explicit CallGuard(void* window) : m_entry(FindEntry(window, nullptr))
    {
        if (m_entry && !EnterEntry(*m_entry))
            m_entry.reset();
    }
    ~CallGuard()
    {
        if (m_entry)
            LeaveEntry(*m_entry);
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    IRenderSink* Sink() const { return m_entry ? m_entry->sink : nullptr; }

private:
    std::shared_ptr<SRenderEntry> m_entry;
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
    r.windows.emplace(window, std::make_shared<SRenderEntry>(sink));
    r.generation.fetch_add(1, std::memory_order_release);
    return true;
}

void CRenderBridge::Unregister(void* window)
{
    std::shared_ptr<SRenderEntry> entry;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> l(r.lock);
        auto it = r.windows.find(window);
        if (it == r.windows.end())
            return;
        entry = std::move(it->second);
        r.windows.erase(it);
        r.generation.fetch_add(1, std::memory_order_release);
    }
    // Out of the map first: no lookup finds the sink; then no held entry enters it,
    // and the calls running are waited for. A sink must therefore not unregister its
    // own window from inside a call.
    std::unique_lock<std::mutex> l(entry->lock);
    entry->live = false;
    entry->idle.wait(l, [&] { return entry->running == 0; });
}

bool CRenderBridge::IsRegistered(void* window)
{
    return FindEntry(window, nullptr) != nullptr;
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

CRenderTarget::CRenderTarget() = default;
CRenderTarget::~CRenderTarget() = default;

void CRenderTarget::Bind(void* window)
{
    if (window == m_window)
        return;
    m_window = window;
    m_entry.reset();
    m_generation = 0;
}

SRenderEntry* CRenderTarget::Enter()
{
    if (m_window == nullptr)
        return nullptr;
    if (m_entry) {
        if (EnterEntry(*m_entry))
            return m_entry.get();
        m_entry.reset();  // unregistered since; the registry has moved on
    }
    if (TheRegistry().generation.load(std::memory_order_acquire) == m_generation)
        return nullptr;  // nothing changed since the window was found without a sink
    m_entry = FindEntry(m_window, &m_generation);
    if (m_entry && EnterEntry(*m_entry))
        return m_entry.get();
    m_entry.reset();
    return nullptr;
}

bool CRenderTarget::TargetSize(QSize* size)
{
    SRenderEntry* entry = Enter();
    if (entry == nullptr)
        return false;
    *size = entry->sink->TargetSize();
    LeaveEntry(*entry);
    return true;
}

bool CRenderTarget::Present(const QImage& frame)
{
    SRenderEntry* entry = Enter();
    if (entry == nullptr)
        return false;
    entry->sink->PresentFrame(frame);
    LeaveEntry(*entry);
    return true;
}

void CRenderTarget::Clear()
{
    if (SRenderEntry* entry = Enter()) {
        entry->sink->ClearFrame();
        LeaveEntry(*entry);
    }
}
