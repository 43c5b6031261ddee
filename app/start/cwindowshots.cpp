/*
 * An event filter on the whole application turns each show of a top-level widget into a delayed
 * grab, saved as a PNG.
 */
#include "cwindowshots.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

CWindowShots::CWindowShots(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
    QDir().mkpath(folder);
    qApp->installEventFilter(this);
}

bool CWindowShots::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) {
            // Once laid out and painted.
            QPointer<QWidget> guard(w);
            // The window may be hidden or deleted within the 800 ms, so both are checked again
            // before the grab.
            QTimer::singleShot(800, this, [this, guard] {
                if (guard && guard->isVisible())
                    grab(guard);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void CWindowShots::grab(QWidget* window)
{
    const QString base = QString::fromLatin1(window->metaObject()->className());
    QString name = base;
    // Showing the same window again also takes a new number: three shows of a QMessageBox give
    // QMessageBox, QMessageBox-2 and QMessageBox-3.
    for (int n = 2; m_taken.contains(name); ++n)
        name = base + QStringLiteral("-%1").arg(n);
    m_taken.insert(name);
    window->grab().save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
