#pragma once

// Acts on a modal window once it is up, from inside its own event loop.
#include <QApplication>
#include <QByteArray>
#include <QTest>
#include <QTimer>

#include <functional>

#include "cmessagebox.h"

// The test case (function and data row) running now; empty outside one.
inline QByteArray RunningCase()
{
    const char* function = QTest::currentTestFunction();
    if (!function)
        return {};
    return QByteArray(function) + '/' + QByteArray(QTest::currentDataTag());
}

// The first modal window of class T that is visible and, if asked, ready, while the
// case that asked still runs: a window that never came in its own case must not be
// answered in the next one, and its act may hold references into the ended case.
template <typename T>
void WhenModalShows(std::function<void(T*)> act, std::function<bool(T*)> ready = {})
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ready, asking = RunningCase()] {
        if (!asking.isEmpty() && RunningCase() != asking) {
            timer->stop();
            timer->deleteLater();
            return;
        }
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
