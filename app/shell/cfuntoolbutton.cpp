/*
 * Swaps the icon as the mouse enters, leaves or presses, and turns a left-button release into
 * btnClicked with the stored id.
 */
#include "cfuntoolbutton.h"

#include <QMouseEvent>

CFunToolButton::CFunToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setAcceptDrops(false);
}

void CFunToolButton::setStateIcons(const QString& normal, const QString& hover, const QString& pressed, bool enabled)
{
    m_normal = normal;
    m_hover = hover;
    m_pressed = pressed;
    m_statePictures = enabled;
}

void CFunToolButton::enterEvent(QEnterEvent*)
{
    if (statePictures())
        setIcon(QIcon(m_hover));
}

void CFunToolButton::leaveEvent(QEvent*)
{
    if (statePictures())
        setIcon(QIcon(m_normal));
}

void CFunToolButton::mousePressEvent(QMouseEvent* event)
{
    if (statePictures() && event->button() == Qt::LeftButton)
        setIcon(QIcon(m_pressed));
}

// Neither this nor the press handler calls the base class, so the mouse never raises clicked(). A
// negative id, such as the initial -1, sends nothing.
void CFunToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_id >= 0 && event->button() == Qt::LeftButton)
        emit btnClicked(m_id);
}
