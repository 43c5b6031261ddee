#pragma once

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QWidget>

#include "renderbridge.h"

class CRenderPacer;

// A pane that shows the newest picture a player pushed to its native window, 1:1. It
// is registered with the render bridge while it is shown.
class CRenderWidget : public QWidget, public IRenderSink
{
    Q_OBJECT
public:
    explicit CRenderWidget(QWidget* parent = nullptr);
    ~CRenderWidget() override;

    // The handle players are given for this pane (GUI thread).
    void* WindowHandle() const;
    QImage LatestFrame() const;

    QSize TargetSize() const override;
    void PresentFrame(const QImage& frame) override;
    void ClearFrame() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class CRenderPacer;

    void Attach();
    void Detach();
    void UpdateTargetSize();
    void Keep(QImage frame);
    // GUI thread: schedules a repaint when a picture came since the last one.
    void RepaintIfNew();

    void* m_registered = nullptr;  // handle held at the bridge, GUI thread only
    CRenderPacer* const m_pacer;   // lives while any pane does

    mutable QMutex m_lock;  // guards the members below; players call in from their threads
    QImage m_frame;
    QSize m_targetSize;
    bool m_repaintPending = false;
};
