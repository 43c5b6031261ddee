#pragma once

// A page as it shows inside the main window: over the window's page colour, which
// the page itself leaves unpainted.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "skincolortable.h"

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
