#pragma once

// What the other makers' player tests share: a pane of the render bridge that counts
// the pictures pushed to it.
#include "renderbridge.h"

#include <QImage>
#include <QMutex>

#include <atomic>

class CCountingSink : public IRenderSink
{
public:
    explicit CCountingSink(QSize size) : m_size(size) { CRenderBridge::Register(Window(), this); }
    ~CCountingSink() override { CRenderBridge::Unregister(Window()); }

    void* Window() { return &m_window; }
    QSize TargetSize() const override { return m_size; }
    void PresentFrame(const QImage& frame) override
    {
        if (stopped)
            ++late;
        QMutexLocker g(&m_lock);
        m_last = frame;
        ++pictures;
    }
    void ClearFrame() override {}
    QImage Last() const
    {
        QMutexLocker g(&m_lock);
        return m_last;
    }

    std::atomic<int> pictures{0};
    std::atomic<int> late{0};
    std::atomic<bool> stopped{false};

private:
    QSize m_size;
    char m_window = 0;
    mutable QMutex m_lock;
    QImage m_last;
};
