#pragma once

// What the configuration page benches share: the median of their rounds, a wait
// that runs the event loop itself, since qWaitFor sleeps in 10 ms steps, which would
// swamp a figure of a few milliseconds, and the page's read-to-shown figure.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cgloballogic.h"
#include "configflow.h"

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

// The simulated site up with the host bound to the first device's channel; says why not.
inline bool StartBoundSite(ConfigFlow& flow, int channel)
{
    if (flow.start() && flow.bind(0, channel))
        return true;
    std::fprintf(stderr, "no simulated site\n");
    return false;
}

// Milliseconds the library takes to answer a read of the record through the facade,
// the page's bare counterpart; -1 when no answer came.
inline double BareReadMs(long device, int channel, int32_t type, const std::shared_ptr<char[]>& buffer, int size,
                         int wait)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    QSignalSpy got(logic, &CGlobalLogic::deviceConfigUpdated);
    QElapsedTimer t;
    t.start();
    logic->getDeviceConfig(int32_t(device), channel, type, buffer, size, wait);
    if (!got.wait(10000))
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}
