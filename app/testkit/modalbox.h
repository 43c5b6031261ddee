#pragma once

// Acts on a modal window once it is up, from inside its own event loop.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "cmessagebox.h"

// The first modal window of class T that is visible and, if asked, ready.
template <typename T>
void WhenModalShows(std::function<void(T*)> act, std::function<bool(T*)> ready = {})
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ready] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible() || (ready && !ready(modal)))
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// The message box animates its panel in; its buttons answer only once the panel shows.
inline void WhenBoxShows(std::function<void(CMessageBox*)> act)
{
    WhenModalShows<CMessageBox>(std::move(act), [](CMessageBox* box) { return box->panel()->isVisible(); });
}
