/*
 * Shows or hides the buddy widget as the button's checked state changes. The toggled handler also
 * covers changes made in code, while clicked is connected to the buddy directly.
 */
#include "cmytoolbutton.h"

CMyToolButton::CMyToolButton(const QString& text, QWidget* parent)
    : QToolButton(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (m_buddy)
            m_buddy->setVisible(checked);
    });
}

void CMyToolButton::setBuddy(QWidget* buddy)
{
    // The toggled handler looks up m_buddy when it runs, so only the clicked connection must be
    // cut from the old buddy.
    if (m_buddy)
        disconnect(this, &QAbstractButton::clicked, m_buddy, &QWidget::setVisible);
    m_buddy = buddy;
    if (m_buddy)
        connect(this, &QAbstractButton::clicked, m_buddy, &QWidget::setVisible);
}

void CMyToolButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    update();
}

void CMyToolButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    update();
}

void CMyToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    QToolButton::mouseReleaseEvent(event);
    update();
}
