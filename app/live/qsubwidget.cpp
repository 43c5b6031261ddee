/*
 * Lays out one pane, a video frame below a tool bar strip, and turns mouse input on it into
 * signals. A left drag in region mode runs through pressed, moved and released: moved just records
 * the point, a timer reports the growing rectangle, and released sends the final one. Mouse
 * positions are kept in the pane's coordinates and changed to the frame's by toFrame when sent.
 * The playing state decides whether the bar shows, and changes of size or proportion end in
 * fitFrame.
 */
#include "qsubwidget.h"

#include <QMouseEvent>

#include <cmath>

#include "cvideoframe.h"

QSubWidget::QSubWidget(QWidget* parent, int paneNumber, int kind)
    : QFrame(parent), m_paneNumber(paneNumber), m_kind(kind == 5 ? 5 : 0)
{
    setObjectName(QStringLiteral("CSubWidget"));
    setCursor(Qt::PointingHandCursor);
    // Right and bottom of -1 make a rectangle of width and height 0, so no zoom is set at the
    // start.
    m_zoom = QRect(QPoint(0, 0), QPoint(-1, -1));
    m_frame = new CVideoFrame(this);
    m_frame->setShowIdle(m_kind != 5);
    m_frame->installEventFilter(this);
    m_handle = m_frame->WindowHandle();
    m_bar = new QWidget(this);
    m_bar->setStyleSheet(QStringLiteral("QToolButton{background:transparent;}"));
    m_bar->setFixedHeight(kBarHeight);
    m_bar->setCursor(Qt::ArrowCursor);
    m_bar->hide();
    // Connected by name, so the parent's class must have a slot slot_dbVideoWidget(); Qt checks
    // this at run time only. The slot drops the pane number.
    if (parent)
        connect(this, SIGNAL(DoubleClickVideoWidget(int)), parent, SLOT(slot_dbVideoWidget()));
    connect(m_frame, &CVideoFrame::setWndStatus, this, &QSubWidget::SetWndStatus);
    fitFrame();
}

void QSubWidget::SetWndStatus(int status)
{
    // Any status but 0 counts as playing.
    m_playing = status != 0;
    m_bar->setVisible(m_playing);
    m_frame->setPlaying(m_playing);
    if (m_playing)
        m_bar->raise();
}

void QSubWidget::setActive(bool active, bool)
{
    m_active = active;
    // Visibility follows playing, not active: an inactive pane that plays keeps its bar.
    m_bar->setVisible(m_playing);
    if (active)
        m_bar->raise();
}

void QSubWidget::setMouseMode(int mode)
{
    // The two modes exclude each other, and a mode other than 1 or 2 clears both. Leaving region
    // mode also removes the band from the frame.
    m_regionMode = mode == 2;
    m_otherMode = mode == 1;
    if (!m_regionMode)
        m_frame->setBand(QRect());
}

void QSubWidget::resetMouseModes()
{
    m_regionMode = false;
    m_otherMode = false;
    m_frame->setBand(QRect());
    update();
    m_frame->update();
}

void QSubWidget::setOverlayText(const QString& text)
{
    m_overlay = text;
    m_frame->setOverlayText(text);
    update();
}

void QSubWidget::setZoomRect(int left, int top, int right, int bottom)
{
    // The corners are inclusive: 0, 0, 99, 49 is a rectangle of 100 by 50.
    m_zoom = QRect(QPoint(left, top), QPoint(right, bottom));
}

void QSubWidget::setKeepAspect(bool on)
{
    if (on == m_keepAspect)
        return;
    m_keepAspect = on;
    fitFrame();
}

void QSubWidget::setProportion(double proportion)
{
    m_proportion = proportion;
    fitFrame();
}

void QSubWidget::setKeepNativeProportion(bool on)
{
    m_keepNative = on;
    // Switching off keeps the proportion last used until setProportion gives another.
    if (on) {
        m_proportion = m_nativeProportion;
        fitFrame();
    }
}

void QSubWidget::setNativeProportion(double proportion)
{
    if (m_keepNative) {
        m_proportion = proportion;
        fitFrame();
    }
    // Stored even while not in use, so that setKeepNativeProportion can take it up later.
    m_nativeProportion = proportion;
}

void QSubWidget::fitFrame()
{
    // The bar's strip is left free even while the bar is hidden, so the frame does not jump when
    // playing starts. A proportion of 0 fills the rest of the pane.
    const int W = width(), H = height(), B = kBarHeight;
    if (m_keepAspect && m_proportion != 0) {
        const int w = int(std::lround(m_proportion * (H - B)));
        if (w > W) {
            const int h = int(std::lround(W / m_proportion));
            m_frame->setGeometry(0, B + (H - h) / 2, W, qMax(0, h - B));
        } else {
            // The proportion is width to height. With a bar of 20, a pane of 800 by 320 and a
            // proportion of 4/3, w is 400 and the frame lies at 200, 20 with 400 by 300.
            m_frame->setGeometry((W - w) / 2, B, w, qMax(0, H - B));
        }
    } else {
        m_frame->setGeometry(0, B, W, qMax(0, H - B));
    }
}

void QSubWidget::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    m_halfWidth = width() / 2;
    m_halfHeight = height() / 2;
    fitFrame();
}

void QSubWidget::moveEvent(QMoveEvent* e)
{
    QFrame::moveEvent(e);
    if (m_active && m_playing)
        m_bar->show();
}

QPoint QSubWidget::toFrame(QPoint surface) const
{
    // Not clamped: a point left of the frame or in the bar's strip comes out negative.
    return surface - m_frame->pos();
}

bool QSubWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The frame's mouse events reach the surface as its parent: the frame ignores them.
    return QFrame::eventFilter(watched, event);
}

void QSubWidget::mousePressEvent(QMouseEvent* e)
{
    // QFrame's handler ignores the event, which then goes on to the parent, so the pane does its
    // own work first.
    pressed(e, e->position().toPoint());
    QFrame::mousePressEvent(e);
}

void QSubWidget::mouseMoveEvent(QMouseEvent* e)
{
    moved(e->position().toPoint());
    QFrame::mouseMoveEvent(e);
}

void QSubWidget::mouseReleaseEvent(QMouseEvent* e)
{
    released(e);
    QFrame::mouseReleaseEvent(e);
}

void QSubWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    // QFrame's handler passes a double click on to mousePressEvent, so pressed runs for it as
    // well.
    if (e->button() == Qt::LeftButton)
        emit DoubleClickVideoWidget(m_paneNumber);
    QFrame::mouseDoubleClickEvent(e);
}

void QSubWidget::pressed(QMouseEvent* e, QPoint at)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        emit action(this);
        if (m_regionMode) {
            m_start = at;
            // The point 0, 0 marks a drag that has not moved yet; released sends no region for it.
            m_current = QPoint(0, 0);
            if (m_timer == 0)
                m_timer = startTimer(10);
        }
    } else if (e->button() == Qt::RightButton) {
        emit sig_rightBtnClick();
    }
}

void QSubWidget::moved(QPoint at)
{
    if (!m_pressed || !m_regionMode)
        return;
    // Keeps the point inside the pane when the mouse leaves it during a drag. The halves are
    // rounded down, so a width of 101 gives a limit of 100.
    m_current = QPoint(qBound(0, at.x(), 2 * m_halfWidth), qBound(0, at.y(), 2 * m_halfHeight));
}

void QSubWidget::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timer) {
        QFrame::timerEvent(e);
        return;
    }
    // Repeats about every 10 ms while the button is down, even if the mouse rests.
    if (m_pressed && m_current.x() >= 1 && m_current.y() >= 1)
        emit sig_RectanglePoint(m_handle, toFrame(m_start), toFrame(m_current));
}

void QSubWidget::released(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The press and the timer end before the early returns below, so a drag that yields no region
    // leaves no timer running.
    m_pressed = false;
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
    if (!m_regionMode || m_current == QPoint(0, 0))
        return;
    const QPoint a = toFrame(m_start), b = toFrame(m_current);
    // Less than 5 pixels both ways is taken as a click: 4 by 4 is dropped, 3 by 40 is sent.
    if (std::abs(a.x() - b.x()) < 5 && std::abs(a.y() - b.y()) < 5)
        return;
    // The points are in the frame's coordinates, but the size is that of the whole pane, bar strip
    // included.
    emit sig_selectRegion(m_handle, a, b, width(), height());
    m_start = m_current = QPoint(0, 0);
    const QPoint p = toFrame(QPoint(0, 0));
    // Two equal corners make the rectangle empty once the region has been sent.
    emit sig_RectanglePoint(m_handle, p, p);
}
