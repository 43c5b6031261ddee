/*
 * Picks the window a notice should belong to, and ties one top-level window to another through the
 * transient parent of their QWindow handles.
 */
#include "windowstacking.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace windowstacking {

QWidget* OwnerWindow(const QWidget* except)
{
    if (QWidget* active = QApplication::activeWindow(); active && active != except)
        return active;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QWidget* w = *it;
        if (w != except && w->isVisible() && !w->isMinimized()
            && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            return w;
    }
    return nullptr;
}

void KeepAbove(QWidget* w, QWidget* owner)
{
    if (!w || !owner)
        return;
    QWidget* ownerWindow = owner->window();
    if (ownerWindow == w)
        return;
    (void)w->winId();
    (void)ownerWindow->winId();
    // The handles exist only once the native windows do, which the winId() calls above force.
    QWindow* own = w->windowHandle();
    QWindow* parent = ownerWindow->windowHandle();
    // An existing relation ends it here, which spares a visible window a needless hide and show.
    if (!own || !parent || own->transientParent() == parent)
        return;
    const bool shown = w->isVisible();
    if (shown)
        w->hide();
    own->setTransientParent(parent);
    if (shown)
        w->show();
}

}  // namespace windowstacking
