/*
 * Moves and resizes a child rectangle by the mouse within m_bounds. Outside a drag, each mouse
 * move runs hitTest(), which stores the region and the cursor under the pointer. A press saves the
 * geometry and the pointer position, and later moves apply the distance from there: moveBy() if
 * the stored cursor is the move cursor, otherwise resizeBy() on the edges of the stored region.
 */
#include "cframelesswidget.h"

#include <QMouseEvent>
#include <QToolButton>

#include "cglobaldata.h"

CFramelessWidget::CFramelessWidget(const QRect& bounds, QWidget* parent, bool withCloseButton)
    : QWidget(parent)
    , m_bounds(bounds)
{
    // Without tracking, moves arrive only while a button is down, and no hover would run hitTest()
    // before a press.
    setMouseTracking(true);
    if (withCloseButton) {
        m_closeButton = new QToolButton(this);
        m_closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_closeButton->setFixedSize(20, 20);
        m_closeButton->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;border-image:url(%1/buttons/sys_cls.png)}").arg(getSkinPath()));
        connect(m_closeButton, &QToolButton::clicked, this, &CFramelessWidget::onClose);
    }
    setGeometry(QRect(bounds.topLeft(), QSize(100, 100)));
}

CFramelessWidget::~CFramelessWidget()
{
    delete m_closeButton;
}

void CFramelessWidget::onClose()
{
    close();
}

// Edges are tested before corners. In a widget of 100 by 80 with the 3 px border, (2, 40) is the
// left edge, while (98, 78) fails both edge tests, lying beyond 97 and 77, and becomes the
// bottom-right corner.
int CFramelessWidget::hitTest(const QPoint& pos)
{
    const int x = pos.x();
    const int y = pos.y();
    const int w = width();
    const int h = height();
    const int b = kBorder;
    if ((x <= b || x >= w - b) && y >= b && y <= h - b) {
        m_region = x <= b ? Left : Right;
        m_hitCursor = Qt::SizeHorCursor;
    } else if ((y <= b || y >= h - b) && x >= b && x <= w - b) {
        m_region = y <= b ? Top : Bottom;
        m_hitCursor = Qt::SizeVerCursor;
    } else if (x >= w - b && y >= h - b) {
        m_region = BottomRight;
        m_hitCursor = Qt::SizeFDiagCursor;
    } else if (x <= b && y >= h - b) {
        m_region = BottomLeft;
        m_hitCursor = Qt::SizeBDiagCursor;
    } else if (x >= w - b && y <= b) {
        m_region = TopRight;
        m_hitCursor = Qt::SizeBDiagCursor;
    } else {
        // The inside and the top-left corner both end here and move the widget.
        m_region = Move;
        m_hitCursor = Qt::SizeAllCursor;
    }
    return m_region;
}

void CFramelessWidget::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_pressed = true;
    m_pressPos = pos();
    m_pressPoint = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
    QWidget::mousePressEvent(event);
}

void CFramelessWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        hitTest(event->position().toPoint());
        setCursor(m_hitCursor);
    } else if (m_hitCursor == Qt::SizeAllCursor) {
        moveBy(event->globalPosition().toPoint() - m_pressPoint);
    } else {
        resizeBy(event->globalPosition().toPoint() - m_pressPoint);
    }
    QWidget::mouseMoveEvent(event);
}

void CFramelessWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    setCursor(Qt::ArrowCursor);
    // Value 0 is the arrow; the next move over the widget sets region and cursor afresh.
    m_hitCursor = Qt::CursorShape(0);
    m_pressGeometry = geometry();
    QWidget::mouseReleaseEvent(event);
}

void CFramelessWidget::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void CFramelessWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_closeButton)
        m_closeButton->move(0, 0);
}

// Bounds are inclusive rectangles; a widget whose far edge passes the bound's far
// coordinate is pulled back to it.
void CFramelessWidget::moveBy(const QPoint& d)
{
    QPoint p = m_pressPos + d;
    p.setX(qMax(p.x(), m_bounds.left()));
    p.setY(qMax(p.y(), m_bounds.top()));
    if (p.x() + width() > m_bounds.right())
        p.setX(m_bounds.right() - width());
    if (p.y() + height() > m_bounds.bottom())
        p.setY(m_bounds.bottom() - height());
    move(p);
}

void CFramelessWidget::resizeBy(const QPoint& d)
{
    const QRect g = m_pressGeometry;
    int left = g.x();
    int top = g.y();
    int right = g.x() + g.width();   // exclusive edges
    int bottom = g.y() + g.height();

    const bool leftEdge = m_region == Left || m_region == BottomLeft;
    const bool rightEdge = m_region == Right || m_region == BottomRight || m_region == TopRight;
    const bool topEdge = m_region == Top || m_region == TopRight;
    const bool bottomEdge = m_region == Bottom || m_region == BottomLeft || m_region == BottomRight;

    if (rightEdge) {
        // The minimum wins over the bounds. With x 10, width 100 and a right bound of 199, d.x()
        // of 150 gives 189 and d.x() of -90 gives 25.
        const int w = qMax(qMin(g.width() + d.x(), m_bounds.right() - g.x()), kMinimumSize);
        right = left + w;
    }
    if (bottomEdge) {
        const int h = qMax(qMin(g.height() + d.y(), m_bounds.bottom() - g.y()), kMinimumSize);
        bottom = top + h;
    }
    // The opposite edge stays put, so the limit is set from it: with left 10 and right 110, a drag
    // of 90 stops at 85, a width of 25.
    if (leftEdge)
        left = qMin(qMax(g.x() + d.x(), m_bounds.left()), right - kMinimumSize);
    if (topEdge)
        top = qMin(qMax(g.y() + d.y(), m_bounds.top()), bottom - kMinimumSize);
    setGeometry(QRect(left, top, right - left, bottom - top));
}
