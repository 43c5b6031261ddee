#include "crenderwidget.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

#include "callevent.h"
#include "sharedpicture.h"

// Repaints every pane that holds a new picture in one pass of the GUI thread, at most
// once a display refresh. Many playing panes then wake the GUI thread about 60 times a
// second, not once for each picture of each pane (64 panes: 1,600 times), and a pass
// paints them together. A picture waits at most one refresh.
class CRenderPacer : public QObject
{
public:
    // GUI thread: the pacer the panes share, made for the first and gone with the last.
    static CRenderPacer* Join(CRenderWidget* pane)
    {
        if (s_pacer == nullptr)
            s_pacer = new CRenderPacer;
        s_pacer->m_panes.push_back(pane);
        return s_pacer;
    }
    static void Leave(CRenderWidget* pane)
    {
        auto& panes = s_pacer->m_panes;
        panes.erase(std::remove(panes.begin(), panes.end(), pane), panes.end());
        if (panes.empty()) {
            delete s_pacer;
            s_pacer = nullptr;
        }
    }

    // Any thread: a pane got a picture.
    void Request()
    {
        if (!m_requested.exchange(true))
            PostCall(this, [this] { Due(); });
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (!CCallEvent::Run(event))
            QObject::customEvent(event);
    }

private:
    static constexpr int kRefreshMs = 16;

    CRenderPacer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Pass(); });
    }

    void Due()
    {
        const qint64 wait = m_sincePass.isValid() ? kRefreshMs - m_sincePass.elapsed() : 0;
        if (wait > 0)
            m_timer.start(int(wait));
        else
            Pass();
    }

    void Pass()
    {
        // Cleared before the panes are looked at: a picture that comes during the pass
        // asks again.
        m_requested.store(false);
        m_sincePass.start();
        for (CRenderWidget* pane : m_panes)
            pane->RepaintIfNew();
    }

    static inline CRenderPacer* s_pacer = nullptr;  // GUI thread

    std::atomic<bool> m_requested{false};
    QElapsedTimer m_sincePass;
    QTimer m_timer;
    std::vector<CRenderWidget*> m_panes;
};

CRenderWidget::CRenderWidget(QWidget* parent) : QWidget(parent), m_pacer(CRenderPacer::Join(this))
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
    CRenderPacer::Leave(this);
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
    m_presented.fetch_add(1, std::memory_order_relaxed);
    Keep(frame);
}

void CRenderWidget::ClearFrame()
{
    Keep(QImage());
}

void CRenderWidget::Keep(QImage frame)
{
    bool request = false;
    {
        QMutexLocker l(&m_lock);
        m_frame.swap(frame);
        request = !m_repaintPending;
        m_repaintPending = true;
    }
    // Outside the pane's lock: posting takes the application's event lock, and the
    // replaced picture may be the last reference to its memory.
    if (request)
        m_pacer->Request();
}

void CRenderWidget::RepaintIfNew()
{
    {
        QMutexLocker l(&m_lock);
        if (!m_repaintPending)
            return;
        m_repaintPending = false;
    }
    update();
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
    p.end();
    // The decoder fills this picture again once our copy is gone.
    sharedpicture::Dropping(frame);
}

void CRenderWidget::Attach()
{
    if (m_registered != nullptr)
        return;
    void* handle = WindowHandle();
    if (CRenderBridge::Register(handle, &m_sink))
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
