#pragma once

// Mouse events with explicit buttons and screen positions, sent straight to a
// widget: the widgets under test read both, and offscreen windows have no pointer.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

inline bool SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
                      QPoint global = QPoint(-1, -1))
{
    if (global == QPoint(-1, -1))
        global = w->mapToGlobal(local);
    QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

// A gesture on one widget: screen positions stay those of the widget where the
// gesture began, as a real pointer's do while the window moves under it.
class Gesture
{
public:
    explicit Gesture(QWidget* w) : m_w(w), m_origin(w->mapToGlobal(QPoint(0, 0))) {}
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, p, b, b | m_held); }
    void move(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, m_held); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonRelease, p, b, m_held & ~b); }
    void doubleClick(QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonDblClick, p, b, b); }

private:
    void send(QEvent::Type t, QPoint local, Qt::MouseButton b, Qt::MouseButtons held)
    {
        m_held = held;
        // Local positions follow the widget, which may have moved since the gesture began.
        const QPoint global = m_origin + local;
        SendMouse(m_w, t, m_w->mapFromGlobal(global), b, held, global);
    }
    QWidget* m_w;
    QPoint m_origin;
    Qt::MouseButtons m_held;
};

// A drag dropped on a widget as the window system delivers it: an enter first, which
// makes the widget the drag's target, and the drop only when the enter was taken.
// True when the widget took the drag's entry.
inline bool DropOn(QWidget* target, const QPoint& at, const QMimeData* data, Qt::DropAction action = Qt::MoveAction)
{
    QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}
