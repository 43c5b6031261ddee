#pragma once

// What the map's tests share: a drag dropped on a widget as the window system
// delivers it (an enter first, which makes the widget the drag's target).
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

// True when the widget took the drag's entry.
inline bool DropOn(QWidget* target, const QPoint& at, const QMimeData* data)
{
    QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

#include "skincolortable.h"

// A page as the main window shows it: over the window's page colour.
inline QImage PagePicture(QWidget* page)
{
    QApplication::processEvents();
    QString key = QStringLiteral("#PageBack");
    SkinColorTable::applyToStyleSheet(key);
    QColor back(Qt::white);
    SkinColorTable::parseColor(key, back);
    QImage image(page->size(), QImage::Format_RGB32);
    image.fill(back);
    page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
