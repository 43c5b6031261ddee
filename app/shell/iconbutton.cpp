/*
 * Draws a button's icon at the opacity in m_fader, which starts at 0, so the icon is unseen until
 * animateShow drives setFader through the fader property.
 */
#include "iconbutton.h"

#include <QPainter>
#include <QPropertyAnimation>

IconButton::IconButton(QWidget* parent)
    : QToolButton(parent)
{
    // Without a cursor of its own it would take its parent's, the text cursor in a line edit.
    setCursor(Qt::ArrowCursor);
}

void IconButton::setFader(float value)
{
    m_fader = value;
    update();
}

void IconButton::animateShow(bool visible)
{
    auto* animation = new QPropertyAnimation(this, "fader", this);
    animation->setDuration(160);
    // Starting from the present value keeps a fade reversed halfway from jumping.
    animation->setStartValue(m_fader);
    animation->setEndValue(visible ? 1.0f : 0.0f);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (isDown() ? QIcon::Selected : QIcon::Normal);
    const QPixmap pixmap = icon().pixmap(QSize(16, 16), mode, QIcon::Off);
    QRect target(QPoint(0, 0), pixmap.deviceIndependentSize().toSize());
    target.moveCenter(rect().center());
    p.setOpacity(m_fader);
    p.drawPixmap(target, pixmap);
}
