#include "crenderwidget.h"

#include <QMetaObject>
#include <QPainter>

CRenderWidget::CRenderWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    // Every pixel is painted each time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    UpdateTargetSize();
}

CRenderWidget::~CRenderWidget()
{
    // Before the members go: waits for player calls that are still running.
    Detach();
}

void* CRenderWidget::WindowHandle() const
{
    // The native window is made on first use, once the pane has found its parent.
    return reinterpret_cast<void*>(const_cast<CRenderWidget*>(this)->winId());
}

QImage CRenderWidget::LatestFrame() const
{
    QMutexLocker l(&m_lock);
    return m_frame;
}

QSize CRenderWidget::TargetSize() const
{
    QMutexLocker l(&m_lock);
    return m_targetSize;
}

void CRenderWidget::PresentFrame(const QImage& frame)
{
    Keep(frame);
}

void CRenderWidget::ClearFrame()
{
    Keep(QImage());
}

void CRenderWidget::Keep(QImage frame)
{
    bool post = false;
    {
        QMutexLocker l(&m_lock);
        m_frame.swap(frame);
        post = !m_repaintPending;
        m_repaintPending = true;
    }
    // Outside the pane's lock: posting takes the application's event lock, and the
    // replaced picture may be the last reference to its memory.
    if (post)
        PostRepaint();
}

void CRenderWidget::PostRepaint()
{
    // Queued even on the GUI thread: pictures come faster than panes repaint.
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker l(&m_lock);
                m_repaintPending = false;
            }
            update();
        },
        Qt::QueuedConnection);
}

void CRenderWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    UpdateTargetSize();
    Attach();
}

void CRenderWidget::hideEvent(QHideEvent* e)
{
    Detach();
    QWidget::hideEvent(e);
}

void CRenderWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdateTargetSize();
}

void CRenderWidget::paintEvent(QPaintEvent*)
{
    const QImage frame = LatestFrame();
    QPainter p(this);
    if (frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Pictures come at the pane's size in device pixels and are painted 1:1; one of an
    // older size (the pane was just resized) stays unscaled in the corner until the
    // next arrives.
    const qreal ratio = devicePixelRatioF();
    const QRectF picture(0, 0, frame.width() / ratio, frame.height() / ratio);
    if (ratio == 1.0)
        p.drawImage(QPoint(0, 0), frame);
    else
        p.drawImage(picture, frame);
    if (picture.width() < width())
        p.fillRect(QRectF(picture.width(), 0, width() - picture.width(), height()), Qt::black);
    if (picture.height() < height())
        p.fillRect(QRectF(0, picture.height(), qMin<qreal>(picture.width(), width()), height() - picture.height()),
                   Qt::black);
}

void CRenderWidget::Attach()
{
    if (m_registered != nullptr)
        return;
    void* handle = WindowHandle();
    if (CRenderBridge::Register(handle, this))
        m_registered = handle;
}

void CRenderWidget::Detach()
{
    if (m_registered == nullptr)
        return;
    CRenderBridge::Unregister(m_registered);
    m_registered = nullptr;
}

void CRenderWidget::UpdateTargetSize()
{
    const qreal ratio = devicePixelRatioF();
    const QSize target(qRound(width() * ratio), qRound(height() * ratio));
    QMutexLocker l(&m_lock);
    m_targetSize = target;
}
