/*
 * Implements the white text box that is dragged over a picture, and the mask rectangle placed by
 * its corners. The box has to be given its final size before setOsdBounds, which fits the font and
 * works out how far the box may move. A press then records the starting point, moves place the box
 * relative to it within those limits, and the release ends the drag.
 */
#include "coverplayosdwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>

namespace {

void WhiteBackground(QWidget* w)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    // The colour is set for the inactive and disabled groups too, so the box stays white when its
    // window loses focus or it is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Window, QColor(255, 255, 255, 255));
    w->setPalette(p);
}

QFont OsdFont()
{
    QFont f(QString::fromUtf8("宋体"), 12);
    f.setWeight(QFont::DemiBold);  // the old scale's 60
    f.setItalic(false);
    return f;
}

}  // namespace

COverplayOSDWidget::COverplayOSDWidget(QWidget* parent, int kind) : QWidget(parent), m_kind(kind)
{
    WhiteBackground(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_label = new QLabel(this);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_label->setStyleSheet(QStringLiteral("color:black;background:white;"));
    grid->addWidget(m_label, 0, 0);
    if (kind == 0)
        m_label->setFont(OsdFont());
}

void COverplayOSDWidget::setOsdBounds(int x, int y, int w, int h, const QString& text)
{
    // The box is 8 pixels a byte, as wide as the device's own font draws: where this
    // machine lacks that font, a smaller size keeps the whole text readable.
    QFont font = OsdFont();
    // The size goes down from 12 one point at a time and stops at 6, even if the text is still
    // wider than the box.
    while (font.pointSize() > 6 && QFontMetrics(font).horizontalAdvance(text) > width())
        font.setPointSize(font.pointSize() - 1);
    m_label->setFont(font);
    m_width = w;
    m_height = h;
    m_minX = x;
    m_minY = y;
    // The limits apply to the top left corner, so the box's own size is taken off. With x = 10, w
    // = 400 and a box 100 wide, m_maxX is 310; resizing the box later would leave this value out
    // of date.
    m_maxX = x + w - width();
    m_maxY = y + h - height();
    m_text = text;
    m_label->setText(text);
    m_startGeometry = geometry();
}

void COverplayOSDWidget::mousePressEvent(QMouseEvent* event)
{
    // A second button pressed during a drag must not reset the starting point, or the box would
    // lose its relation to the cursor.
    if (m_dragging)
        return;
    m_dragging = true;
    m_pressPoint = event->globalPosition().toPoint();
    m_startGeometry = geometry();
}

void COverplayOSDWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Global coordinates are needed because the box moves under the cursor; local ones would shift
    // with each move() and make the box jump.
    const QPoint d = event->globalPosition().toPoint() - m_pressPoint;
    int x = m_startGeometry.left() + d.x();
    int y = m_startGeometry.top() + d.y();
    if (x < m_minX)
        x = m_minX;
    if (x > m_maxX)
        x = m_maxX;
    if (y < m_minY)
        y = m_minY;
    if (y > m_maxY)
        y = m_maxY;
    move(x, y);
}

void COverplayOSDWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    m_startGeometry = geometry();
}

void COverplayOSDWidget::enterEvent(QEnterEvent*)
{
    setCursor(Qt::SizeAllCursor);
}

void COverplayOSDWidget::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

// Nothing is drawn here: the automatic background fill supplies the white and the child label
// paints the text.
void COverplayOSDWidget::paintEvent(QPaintEvent*) {}

CRegionalCoverageWidget::CRegionalCoverageWidget(QRect bounds, QWidget* parent)
    : CFramelessWidget(bounds, parent, true)
{
    WhiteBackground(this);
}

void CRegionalCoverageWidget::setRect(int left, int top, int right, int bottom)
{
    // A QRect built from two points includes both corners, so left 10 and right 19 give a width of
    // 10.
    setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
}
