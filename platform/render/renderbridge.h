#pragma once

// The render bridge: the registry from a pane's native window handle to the sink that
// shows its pictures. Players push decoded pictures, already at the sink's size, from
// their own threads; no picture passes through the client library's logic. One shared
// library, so that the client library and the program see the same registry.

#include <QImage>
#include <QSize>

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
    // A new picture; the sink keeps only the newest one.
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

    // Empty size when the window has no sink.
    static QSize TargetSize(void* window);
    // False when the window has no sink.
    static bool Present(void* window, const QImage& frame);
    static void Clear(void* window);
};
