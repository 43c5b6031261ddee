/*
 * Takes over the painting of tool buttons: the event filter catches a button's paint event,
 * buildOption turns the button's current properties into a style option, and the button's own
 * style draws from that option. The option is built afresh for each paint, so nothing is cached
 * and one shared object can serve many buttons. A button is affected only once instance() has been
 * installed on it as an event filter.
 */
#include "ctoolbuttonpainter.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

CToolButtonPainter* CToolButtonPainter::instance()
{
    static CToolButtonPainter* painter = new CToolButtonPainter;
    return painter;
}

QStyleOptionToolButton CToolButtonPainter::buildOption(const QToolButton* button)
{
    QStyleOptionToolButton option;
    option.initFrom(button);
    option.iconSize = button->iconSize();
    option.text = button->text();
    option.icon = button->icon();
    option.arrowType = button->arrowType();

    if (button->isDown())
        option.state |= QStyle::State_Sunken | QStyle::State_AutoRaise;
    if (button->isChecked())
        option.state |= QStyle::State_On | QStyle::State_Selected;
    if (button->autoRaise())
        option.state |= QStyle::State_AutoRaise;
    if (!button->isChecked() && !button->isDown())
        option.state |= QStyle::State_Raised;

    option.subControls = QStyle::SC_ToolButton;
    option.activeSubControls = QStyle::SC_None;
    option.features = QStyleOptionToolButton::None;
    if (!button->isDown()) {
        option.state |= QStyle::State_Sunken;
        option.activeSubControls |= QStyle::SC_ToolButton;
    }
    if (button->popupMode() == QToolButton::MenuButtonPopup) {
        option.subControls |= QStyle::SC_ToolButtonMenu;
        option.features |= QStyleOptionToolButton::MenuButtonPopup;
    }
    if (button->arrowType() != Qt::NoArrow)
        option.features |= QStyleOptionToolButton::Arrow;
    if (button->popupMode() == QToolButton::DelayedPopup)
        option.features |= QStyleOptionToolButton::PopupDelay;

    // The order of the next three steps matters, as each may override the one before. With icon,
    // text and TextBesideIcon, a low-priority default action reduces the button to IconOnly; if
    // the icon is null and there is no arrow, the last step turns that into TextOnly, so the text
    // still shows.
    Qt::ToolButtonStyle style = button->toolButtonStyle();
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(button->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, button));
    if (style == Qt::ToolButtonTextBesideIcon && button->defaultAction()
        && button->defaultAction()->priority() < QAction::NormalPriority)
        style = Qt::ToolButtonIconOnly;
    if (button->icon().isNull() && button->arrowType() == Qt::NoArrow) {
        if (!button->text().isEmpty())
            style = Qt::ToolButtonTextOnly;
        else if (style != Qt::ToolButtonTextOnly)
            style = Qt::ToolButtonIconOnly;
    }
    option.toolButtonStyle = style;
    option.pos = button->pos();
    option.font = button->font();
    return option;
}

bool CToolButtonPainter::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    // Returning true ends the event here, so the button's own paintEvent does not run and draw
    // over this result.
    if (button && event->type() == QEvent::Paint) {
        QPainter p(button);
        const QStyleOptionToolButton option = buildOption(button);
        button->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, button);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
