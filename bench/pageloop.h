#pragma once

// What the configuration page benches share: the median of their rounds and a wait
// that runs the event loop itself, since qWaitFor sleeps in 10 ms steps, which would
// swamp a figure of a few milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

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
