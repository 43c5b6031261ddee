#pragma once

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstdint>

#include "renderbridge.h"

class CRenderPacer;

// A pane that shows the newest picture a player pushed to its native window, 1:1. It
// is registered with the render bridge while it is shown, and leaves it before any part
// of it is destroyed: the bridge calls a sink member, never the widget's own virtual
// functions, so a derived pane's destructor cannot race a picture still arriving.
class CRenderWidget : public QWidget, public IRenderSink
{
    Q_OBJECT
public:
    explicit CRenderWidget(QWidget* parent = nullptr);
    ~CRenderWidget() override;

    // The handle players are given for this pane (GUI thread).
    void* WindowHandle() const;
    QImage LatestFrame() const;
    // Pictures presented since the pane was made; any thread.
    uint64_t FramesPresented() const { return m_presented.load(std::memory_order_relaxed); }

    QSize TargetSize() const final;
    void PresentFrame(const QImage& frame) final;
    void ClearFrame() final;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class CRenderPacer;

    // What the bridge holds for this pane. A member, so its vtable stays while the
    // widget's own destructors run, up to the unregistration in ~CRenderWidget.
    class CSink : public IRenderSink
    {
    public:
        explicit CSink(CRenderWidget& pane) : m_pane(pane) {}
        // Qualified: no look at the widget's vtable, which its destructors rewrite.
        QSize TargetSize() const override { return m_pane.CRenderWidget::TargetSize(); }
        void PresentFrame(const QImage& frame) override { m_pane.CRenderWidget::PresentFrame(frame); }
        void ClearFrame() override { m_pane.CRenderWidget::ClearFrame(); }

    private:
        CRenderWidget& m_pane;
    };

    void Attach();
    void Detach();
    void UpdateTargetSize();
    void Keep(QImage frame);
    // GUI thread: schedules a repaint when a picture came since the last one.
    void RepaintIfNew();

    void* m_registered = nullptr;  // handle held at the bridge, GUI thread only
    CRenderPacer* const m_pacer;   // lives while any pane does
    CSink m_sink{*this};
    std::atomic<uint64_t> m_presented{0};

    mutable QMutex m_lock;  // guards the members below; players call in from their threads
    QImage m_frame;
    QSize m_targetSize;
    bool m_repaintPending = false;
};
