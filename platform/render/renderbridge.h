#pragma once

// The render bridge: the registry from a pane's native window handle to the sink that
// shows its pictures. Players push decoded pictures, already at the sink's size, from
// their own threads; no picture passes through the client library's logic. One shared
// library, so that the client library and the program see the same registry.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

#if defined(KALVO_RENDER_BUILD)
#define KALVO_RENDER_API __attribute__((visibility("default")))
#else
#define KALVO_RENDER_API
#endif

// A pane that shows video. Its functions are called from player threads and must not
// block for long.
class KALVO_RENDER_API IRenderSink
{
public:
    virtual ~IRenderSink();
    // Size in device pixels that pictures should have; empty when any size will do.
    virtual QSize TargetSize() const = 0;
    // A new picture; the sink keeps only the newest one and shows it 1:1.
    virtual void PresentFrame(const QImage& frame) = 0;
    // The player stopped: show no picture.
    virtual void ClearFrame() = 0;
};

class KALVO_RENDER_API CRenderBridge
{
public:
    // False for a null window or sink, or a window another sink holds.
    static bool Register(void* window, IRenderSink* sink);
    // Returns once no call into the window's sink is running; none starts afterwards.
    static void Unregister(void* window);
    static bool IsRegistered(void* window);

    // One-off calls; a player that pushes pictures holds a CRenderTarget instead.
    // Empty size when the window has no sink.
    static QSize TargetSize(void* window);
    // False when the window has no sink.
    static bool Present(void* window, const QImage& frame);
    static void Clear(void* window);
};

struct SRenderEntry;

// A player's hold on one window. It finds the window's sink once and then calls it
// through that entry, so a picture takes no lock of the registry; it looks again only
// after some window was registered or unregistered. Used by one thread at a time.
class KALVO_RENDER_API CRenderTarget
{
public:
    CRenderTarget();
    ~CRenderTarget();
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    void Bind(void* window);
    void* Window() const { return m_window; }

    // False when the window has no sink: then no picture needs converting.
    bool TargetSize(QSize* size);
    // False when the window has no sink.
    bool Present(const QImage& frame);
    void Clear();

private:
    // The entry of the bound window's live sink, entered; null when it has none.
    SRenderEntry* Enter();

    void* m_window = nullptr;
    std::shared_ptr<SRenderEntry> m_entry;
    uint64_t m_generation = 0;  // of the registry when m_entry was looked up
};
