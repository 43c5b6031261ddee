#include "ccommandbutton.h"

#include <QMouseEvent>

CCommandButton::CCommandButton(QWidget* parent)
    : QToolButton(parent)
{
    setStyleSheet(QStringLiteral("border-radius:0px;"));
}

void CCommandButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    // A second button while the first is held starts nothing new; a press whose
    // button is no longer held lost its release (the button was hidden) and is over.
    if (m_pressedBy != Qt::NoButton && (event->buttons() & m_pressedBy))
        return;
    m_pressedBy = event->button();
    emit clicked(m_code, 1);
}

void CCommandButton::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
    if (event->button() != m_pressedBy)
        return;
    m_pressedBy = Qt::NoButton;
    emit clicked(m_code, isCheckable() ? int(isChecked()) : 0);
}
