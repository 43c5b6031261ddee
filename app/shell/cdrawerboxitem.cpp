/*
 * Paints a drawer header by hand and turns a left press into a signal that carries the header
 * itself, leaving the checked state to whoever receives it.
 */
#include "cdrawerboxitem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CDrawerBoxItem::CDrawerBoxItem(const QString& text, QWidget* page)
    : CMyToolButton(text, nullptr)
{
    setBuddy(page);
    setAttribute(Qt::WA_Hover);
    // setChecked() has no effect on a button that is not checkable, and the drawer marks its open
    // header with it.
    setCheckable(true);
    setFixedHeight(25);
    setObjectName(QStringLiteral("DrawerBoxItem"));
    setStyleSheet(QStringLiteral("border-radius:0px;"));
}

void CDrawerBoxItem::setTextAlignment(int alignment)
{
    m_alignment = alignment;
    update();
}

// The base handler is not called, since it would put the button down.
void CDrawerBoxItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CDrawerBoxItem::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    option.initFrom(this);
    option.state &= ~QStyle::State_HasFocus;

    const QBrush button = palette().brush(QPalette::Button);
    // A gradient or texture brush has no single colour to shade, so a light grey is used.
    const QColor base = button.style() == Qt::SolidPattern ? button.color() : QColor(230, 230, 230);
    const QRect r = option.rect;

    QPainter p(this);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0.0, base.lighter(102));
    gradient.setColorAt(1.0, base.darker(106));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRect(r);
    p.setPen(base.lighter(130));
    p.drawLine(r.topLeft(), r.topRight());
    p.setPen(base.darker(150));
    p.drawLine(r.bottomLeft(), r.bottomRight());

    p.setPen(palette().color(QPalette::ButtonText));
    // Leaves 18 px free at the left and 4 at the right: a header 200 px wide gives the text 178.
    const QRect textRect(r.left() + 18, r.top(), r.width() - 22, r.height());
    style()->drawItemText(&p, textRect, m_alignment, palette(), isEnabled(), text());
}
