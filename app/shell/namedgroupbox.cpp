/*
 * Names a group box, then polishes it again and sends a style change so that its frame is
 * recomputed.
 */
#include "namedgroupbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>

QGroupBox* NamedGroupBox(const QString& name, QWidget* parent)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    box->style()->unpolish(box);
    box->style()->polish(box);
    QEvent restyled(QEvent::StyleChange);
    QCoreApplication::sendEvent(box, &restyled);
    return box;
}
