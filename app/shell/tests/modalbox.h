#pragma once

// Acts on the modal box once it is up, from inside its own event loop.
#include <QApplication>
#include <QTimer>

#include <functional>

#include "cmessagebox.h"

inline void WhenBoxShows(std::function<void(CMessageBox*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* box = qobject_cast<CMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->panel()->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}
