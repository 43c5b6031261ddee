#pragma once

// Pictures of windows as an operator sees them, saved for viewing after a test run.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

inline QString GalleryFolder()
{
    const QString folder = QStringLiteral(TORVIK_GALLERY_DIR);
    QDir().mkpath(folder);
    return folder;
}

// What a top-level window shows, masked parts transparent.
inline QImage Picture(QWidget* w)
{
    QApplication::processEvents();  // pending layouts, as the screen would show them
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image);
    return image;
}

inline bool Save(const QImage& image, const QString& name)
{
    return image.save(GalleryFolder() + "/" + name + ".png");
}
