/*
 * Runs the preview tour: each look compares a steady clock with the end of the current stay and,
 * once that has passed, takes the next project from the tour store and puts it into the page's
 * windows through the preview handle. The switch time and the index shown last are plain members,
 * so StartTour waits for the old thread to end before it resets them.
 */
#include "cmonitorprocess.h"

#include <chrono>

#include "ccallbackcenter.h"
#include "cmonitorhandle.h"
#include "ctourinfomanager.h"
#include "tourprojectinfo.h"

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<CMonitorProcess::Clock> g_clock{&SteadyMs};

constexpr int32_t kNoneShown = std::numeric_limits<int32_t>::min();

}  // namespace

CMonitorProcess::CMonitorProcess(CMonitorHandle* handle, QObject* parent)
    : CSeenThread(parent)
    , m_handle(handle)
{
}

CMonitorProcess::~CMonitorProcess()
{
    StopTour();
}

void CMonitorProcess::SetClockForTest(Clock clock)
{
    g_clock.store(clock ? clock : &SteadyMs);
}

void CMonitorProcess::StartTour()
{
    StopTour();
    // A new tour shows its first project now, not when the last tour's stay ends.
    m_shownIndex = kNoneShown;
    // The smallest time makes the first look pass the clock test at once.
    m_nextSwitchMs = std::numeric_limits<qint64>::min();
    m_running.store(true);
    start(QThread::InheritPriority);
}

void CMonitorProcess::StopTour()
{
    // The flag must fall before wait(), or the loop would never end.
    m_running.store(false);
    wait();
}

void CMonitorProcess::Run()
{
    while (m_running.load()) {
        TourCycle();
        QThread::msleep(kLookIntervalMs);
    }
}

void CMonitorProcess::TourCycle()
{
    const qint64 now = g_clock.load()();
    if (now < m_nextSwitchMs)
        return;
    // Copies, by index: the store's first/next cursor belongs to the callers.
    CTourInfoManager* store = CTourInfoManager::GetInstance();
    TourProjectInfo project;
    // After the last project the second lookup starts over from the lowest index; when that finds
    // nothing either, the next look tries again.
    if (!store->GetTourProjectAfter(m_shownIndex, &project) && !store->GetTourProjectAfter(kNoneShown, &project))
        return;
    Show(project);
    m_shownIndex = project.TourIndex;
    // Seconds to milliseconds, widened first: a stay of 20 at 5000 ends at 25000.
    m_nextSwitchMs = now + qint64(project.StayTime) * 1000;
}

void CMonitorProcess::Show(const TourProjectInfo& project)
{
    const int32_t first = m_firstWindow.load();
    for (int i = 0; i < kPageWindows; ++i) {
        if (!project.Windows[i].Valid)
            m_handle->StopPreviewByWnd(first + i, 0);
    }
    // The main program switches the page to the project's layout.
    CCallbackCenter::GetInstance()->FireCallback(cb::kTourStep, 0, 0, project.WindowMode);
    for (int i = 0; i < kPageWindows; ++i) {
        const Kalvo_ProjectWindow& w = project.Windows[i];
        if (w.Valid)
            m_handle->StartPreview(w.DeviceID, w.Channel, first + i, w.Stream, 1, 1, true);
    }
}
