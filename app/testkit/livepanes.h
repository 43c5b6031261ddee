#pragma once

// What the page flows over a pane grid share: a pane by its place, and a wait until it
// shows the simulator's picture.
#include <QElapsedTimer>
#include <QTest>

#include "cvideoframe.h"
#include "cvideownd.h"
#include "cvideowidget.h"
#include "liveflowkit.h"
#include "qsubwidget.h"

namespace livepanes {

inline CVideoWidget* Pane(const CVideoWnd* grid, int index)
{
    return grid->videoWidget(grid->wndHandle(index));
}

inline bool ShowsVideo(const CVideoWnd* grid, int index, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        CVideoWidget* p = Pane(grid, index);
        if (p && p->isPlaying() && liveflow::LooksLikePattern(p->surface()->frame()->grab().toImage()))
            return true;
        QTest::qWait(20);
    }
    return false;
}

}  // namespace livepanes
