#pragma once

// What the configuration page benches share: the median of their rounds, a wait
// that runs the event loop itself, since qWaitFor sleeps in 10 ms steps, which would
// swamp a figure of a few milliseconds, and the page's read-to-shown figure.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Pred>
bool Until(Pred done, int timeoutMs = 10000)
{
    QTimer tick;  // wakes the loop so that the deadline is seen
    tick.start(20);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Milliseconds from showing a page until it has filled itself from its read: -1 when
// the read did not start (the figure would measure nothing), -2 when it never ended.
inline double ReadToShown(QWidget* page)
{
    page->hide();
    QElapsedTimer t;
    t.start();
    page->show();
    if (page->isEnabled())
        return -1;
    if (!Until([&] { return page->isEnabled(); }))
        return -2;
    return double(t.nsecsElapsed()) / 1e6;
}
