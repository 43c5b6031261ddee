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
    QMutexLocker l(&m_lock);
    m_frame = frame;
    ScheduleRepaint();
}

void CRenderWidget::ClearFrame()
{
    QMutexLocker l(&m_lock);
    m_frame = QImage();
    ScheduleRepaint();
}

void CRenderWidget::ScheduleRepaint()
{
    if (m_repaintPending)
        return;
    m_repaintPending = true;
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
    if (frame.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), frame);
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
