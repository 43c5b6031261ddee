#pragma once

// Top-level windows of a whole run of the program: the one of a class that shows,
// and an action run once it shows (a modal dialog's own loop included).
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace toplevel {

template <class T>
T* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Runs act once, when a visible top-level window of class T is there.
template <class T>
void WhenShown(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* w = Shown<T>();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

}  // namespace toplevel
